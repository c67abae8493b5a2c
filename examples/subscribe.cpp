/*
 * Runs the receiving end of the example. It opens a session, creates a subscriber and a reader on
 * the session's topic, then waits on the reader's status condition and drains the reader through
 * take_one. The loop ends when enough valid samples were printed, the time is up or a take fails,
 * and the session is closed after it. A set-up step that fails ends the run at once with its
 * report.
 */
#include "subscribe.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "endpoint_qos.hpp"
#include "infrastructure/status_kind.hpp"
#include "infrastructure/wait_set.hpp"
#include "msg_type.hpp"
#include "options.hpp"
#include "print_line.hpp"
#include "session.hpp"
#include "take_one.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace example {

namespace infra = zorvane::infrastructure;
namespace qos = zorvane::infrastructure::qos;
using Clock = std::chrono::steady_clock;

namespace {

// The longest single wait, so that the end of the run is noticed soon enough.
constexpr auto kWaitSlice = std::chrono::milliseconds(200);
// After a wake-up that found nothing to take (the sample that raised the condition was taken
// already), a short pause before waiting again.
constexpr auto kIdlePause = std::chrono::milliseconds(10);

// The time left until `end`, held between 0 and kWaitSlice: 350 ms left gives {0, 200000000}, 50
// ms gives {0, 50000000}, and a passed end gives {0, 0}. The slice must stay under one second,
// since the seconds part is fixed at 0.
infra::Duration slice_until(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  const auto wait = std::max(std::chrono::milliseconds(0), std::min(left, kWaitSlice));
  return {0, static_cast<std::uint32_t>(wait.count()) * 1'000'000u};
}

}  // namespace

int run_subscriber(const Options& options) {
  auto session = open_session(options);
  if (!session) return report_failure("participant", session.error());
  auto subscriber =
      session->participant->create_subscriber(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
  if (!subscriber) return report_failure("subscriber", subscriber.error());
  auto reader = (*subscriber)
                    ->create_datareader(session->topic, session->type_support,
                                        endpoint_qos<qos::DataReaderQos>(options), nullptr,
                                        infra::STATUS_MASK_NONE);
  if (!reader) return report_failure("reader", reader.error());

  // The reader's condition wakes the loop when samples arrive.
  auto condition = (*reader)->get_statuscondition();
  if (!condition) return report_failure("status condition", condition.error());
  if (auto enabled = condition->set_enabled_statuses(infra::StatusKind::DATA_AVAILABLE); !enabled) {
    return report_failure("status condition", enabled.error());
  }
  infra::WaitSet waitset;
  if (auto attached = waitset.attach_condition(*condition); !attached) {
    return report_failure("wait-set", attached.error());
  }

  int status = 0;
  std::int32_t received = 0;
  const auto end = Clock::now() + std::chrono::seconds(options.seconds);
  while (received < options.count && Clock::now() < end && status == 0) {
    (void)waitset.wait(slice_until(end));  // a time-out only means: look again
    bool took = false;
    // One wake-up can stand for several samples, so take until none is left. Testing the count
    // here too keeps samples beyond options.count from being taken.
    while (received < options.count) {
      auto taken = take_one(**reader);
      if (!taken) {
        status = report_failure("take", taken.error());
        break;
      }
      if (!*taken) break;
      took = true;
      // A notice is neither printed nor counted, but it has set `took`, so the pause below is
      // skipped.
      if (!(*taken)->valid_data) continue;
      print_line(msg_line("recv", (*taken)->msg));
      ++received;
    }
    if (!took) std::this_thread::sleep_for(kIdlePause);
  }
  // Running out of time is reported without changing the status, which stays 0 when no take
  // failed.
  if (received < options.count) {
    std::fprintf(stderr, "zorvane_example: received %d of %d samples in %d s\n", received,
                 options.count, options.seconds);
  }
  if (auto closed = close_session(*session); !closed) {
    return report_failure("close", closed.error());
  }
  return status;
}

}  // namespace example
