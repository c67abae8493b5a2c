#pragma once

#include <memory>

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::rtps::entities::ports {

class SendCommandQueue;
class WlpLogic;

// What a participant lends its endpoints: its timer service, its sending task and its
// writer-liveliness logic. Endpoints get it at construction and hold it weakly, so an endpoint
// never keeps its participant's services alive, and nothing is looked up by prefix: once the
// participant is gone the endpoint finds nothing and does without. Each answer is null while
// that service is not there. Thread-safe.
class ParticipantServices {
 public:
  virtual ~ParticipantServices() = default;

  virtual std::shared_ptr<utils::timer::TimerHandler> timer_service() = 0;
  // The command queue of the participant's sending task.
  virtual std::shared_ptr<SendCommandQueue> sending_handler() = 0;
  virtual std::shared_ptr<WlpLogic> wlp_logic() = 0;
};

}  // namespace zorvane::rtps::entities::ports
