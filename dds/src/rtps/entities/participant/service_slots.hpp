#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "rtps/entities/participant/set_once.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::participant {

// The services a participant lends its writers and their history caches: its timer service,
// its sending task and its liveliness and user-traffic logics. An object apart from the
// participant, made before the builtin endpoints so that they get it at construction too. The
// participant alone holds it; writers and caches hold it weakly, so that once the participant
// is gone they find nothing, and nothing is looked up by prefix.
//
// The timer service is the participant's from its creation; the logic slots keep their first
// value; the sending handler is held weakly (the process-wide registry of handlers owns it) and the
// last one set counts.
// Read and set without locks from any thread.
class ServiceSlots final : public writer::WriterHistoryOwner {
 public:
  explicit ServiceSlots(std::shared_ptr<utils::timer::TimerHandler> timers)
      : timers_(std::move(timers)) {}

  // ParticipantServices
  std::shared_ptr<utils::timer::TimerHandler> timer_service() override { return timers_; }
  std::shared_ptr<ports::SendCommandQueue> sending_handler() override {
    return sending_handler_.load().lock();
  }
  std::shared_ptr<ports::WlpLogic> wlp_logic() override { return wlp_logic_.get(); }
  // WriterHistoryOwner
  std::shared_ptr<ports::UserLogic> user_logic() override { return user_logic_.get(); }

  void set_sending_handler(std::weak_ptr<ports::SendCommandQueue> handler) {
    sending_handler_.store(std::move(handler));
  }
  bool set_user_logic(std::shared_ptr<ports::UserLogic> logic) {
    return user_logic_.set(std::move(logic));
  }
  bool set_wlp_logic(std::shared_ptr<ports::WlpLogic> logic) {
    return wlp_logic_.set(std::move(logic));
  }

 private:
  const std::shared_ptr<utils::timer::TimerHandler> timers_;
  std::atomic<std::weak_ptr<ports::SendCommandQueue>> sending_handler_;
  SetOnce<ports::UserLogic> user_logic_;
  SetOnce<ports::WlpLogic> wlp_logic_;
};

}  // namespace zorvane::rtps::entities::participant
