#pragma once

#include <cstdint>

#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// A HEARTBEAT sent behind a DATA or DATA_FRAG, to the same reader from the same writer.
struct PiggybackHeartbeat {
  std::int32_t count = 0;
  types::SequenceNumber first_sn;
  types::SequenceNumber last_sn;
  bool final = false;
  bool liveliness = false;

  friend bool operator==(const PiggybackHeartbeat&, const PiggybackHeartbeat&) = default;
};

}  // namespace zorvane::rtps::messages::creation
