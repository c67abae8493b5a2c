#pragma once

#include "rtps/common/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// The number after `sn`: the low word + 1, carrying into the high word after 0xffffffff.
constexpr common::SequenceNumber next_change_number(common::SequenceNumber sn) { return sn + 1; }

}  // namespace zorvane::rtps::entities::writer
