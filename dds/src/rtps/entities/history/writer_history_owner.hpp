#pragma once

#include <memory>

#include "rtps/logic/user_logic.hpp"
#include "rtps/task/sending_command.hpp"

namespace zorvane::rtps::entities::history {

// The participant as its writers' history caches see it. The caches hold it weakly: a cache
// whose participant is gone only stores changes.
class WriterHistoryOwner {
 public:
  virtual ~WriterHistoryOwner() = default;

  // The participant's user logic; null while it is not set up or not in place.
  virtual std::shared_ptr<logic::UserLogic> user_logic() = 0;
  // The sending task registered for the participant's GUID; null when none is registered.
  virtual std::shared_ptr<task::SendingCommandQueue> sending_handler() = 0;
};

}  // namespace zorvane::rtps::entities::history
