#pragma once

// A wired participant with its sending handler, and the waits the sending tests need.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/clock.hpp"
#include "rtps/participant/participant_test_util.hpp"
#include "rtps/task/sending_handler.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::task::test_support {

using namespace entities::ports;
using entities::participant::RtpsParticipant;
using zorvane::builtin::topic::kAutomaticLivelinessUpdate;
using zorvane::builtin::topic::kManualLivelinessUpdate;
using zorvane::builtin::topic::ParticipantMessageData;
using zorvane::builtin::topic::ParticipantMessageDataKind;

// This participant's periodic liveliness command of message kind `kind`.
inline LivelinessMessage liveliness_of(const ParticipantMessageDataKind& kind,
                                       Duration interval = {}) {
  return {std::make_shared<const ParticipantMessageData>(ParticipantMessageData{{}, kind, {}}),
          std::nullopt, interval};
}

// Polls `done` until it holds or `limit` passed; answers the last poll.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// How many threads named "sending task thread" the participant's thread monitor lists.
inline std::size_t sending_threads(const types::GuidPrefix& prefix) {
  std::size_t n = 0;
  for (const auto& t : utils::threads::ThreadRegistry::threads(prefix)) {
    if (t.name == "sending task thread") ++n;
  }
  return n;
}

// The participant's handler is started by `start_handler` and shut down with the test as the
// DCPS bridge does: stop flag, stop, remove, then the timer service.
class SendingTest : public entities::participant::test_support::ParticipantTest {
 protected:
  static constexpr std::uint16_t kPort = 7410;

  void TearDown() override {
    participant->request_stop();
    if (auto handler = SendingHandler::lookup(participant->guid())) (void)handler->stop();
    SendingHandler::remove(participant->guid());
    ParticipantTest::TearDown();
  }

  std::shared_ptr<SendingHandler> start_handler() {
    return SendingHandler::get_or_create(participant, kPort);
  }
  utils::timer::TimerHandler& timers() { return *participant->services()->timer_service(); }
  // Makes the timer thread look at its deadlines again after the clock moved.
  void nudge_timers() { timers().remove(utils::timer::TimerKey::thread_monitor()); }
  std::size_t transport_sends() {
    std::lock_guard lock(transport->mutex);
    return transport->sent.size();
  }
};

}  // namespace zorvane::rtps::task::test_support
