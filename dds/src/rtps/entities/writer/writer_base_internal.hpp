#pragma once

#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// The number after `sn`: the low word + 1, carrying into the high word after 0xffffffff.
constexpr types::SequenceNumber next_change_number(types::SequenceNumber sn) { return sn + 1; }

}  // namespace zorvane::rtps::entities::writer
