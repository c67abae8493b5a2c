#pragma once

#include <cstdint>

#include "rtps/common/sequence_number.hpp"

namespace zorvane::rtps::messages::creation {

// A HEARTBEAT sent behind a DATA or DATA_FRAG, to the same reader from the same writer.
struct PiggybackHeartbeat {
  std::int32_t count = 0;
  common::SequenceNumber first_sn;
  common::SequenceNumber last_sn;
  bool final = false;
  bool liveliness = false;

  friend bool operator==(const PiggybackHeartbeat&, const PiggybackHeartbeat&) = default;
};

}  // namespace zorvane::rtps::messages::creation
