#pragma once

#include <cstddef>
#include <memory>

#include "types/guid.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::dcps_bridge {

// The process-wide list of the RTPS participants of all live bridges, held weakly: a bridge
// adds its participant when it is made and takes it out at shut-down. Thread-safe.
class LiveParticipants {
 public:
  static void add(const std::shared_ptr<entities::participant::RtpsParticipant>& participant);
  // Drops the entry of `participant` and every entry whose participant is gone.
  static void remove(const types::Guid& participant);
  // Whether a live participant with that GUID is listed.
  static bool contains(const types::Guid& participant);
};

}  // namespace zorvane::rtps::dcps_bridge
