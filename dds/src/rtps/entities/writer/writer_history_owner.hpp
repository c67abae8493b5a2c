#pragma once

#include <memory>

#include "rtps/entities/ports/participant_services.hpp"
#include "rtps/entities/ports/user_logic.hpp"

namespace zorvane::rtps::entities::writer {

// The participant as its writers and their history caches see it: its services and its user
// logic. Both hold it weakly: a writer whose participant is gone starts no timer and sends
// nothing, and its cache only stores changes.
class WriterHistoryOwner : public ports::ParticipantServices {
 public:
  // The participant's user logic; null while it is not set up or not in place.
  virtual std::shared_ptr<ports::UserLogic> user_logic() = 0;
};

}  // namespace zorvane::rtps::entities::writer
