#pragma once

#include <cstdint>
#include <string>

#include "infrastructure/flag_set.hpp"

namespace zorvane::infrastructure {

// A set of communication statuses; a single status is a set with one bit. Bits 0x8 and 0x10
// are the type-incompatibility statuses, every other bit has its standard DDS value.
struct StatusKind : FlagSet<StatusKind> {
  using FlagSet::FlagSet;

  static const StatusKind INCONSISTENT_TOPIC;
  static const StatusKind OFFERED_DEADLINE_MISSED;
  static const StatusKind REQUESTED_DEADLINE_MISSED;
  static const StatusKind OFFERED_INCOMPATIBLE_TYPE;
  static const StatusKind REQUESTED_INCOMPATIBLE_TYPE;
  static const StatusKind OFFERED_INCOMPATIBLE_QOS;
  static const StatusKind REQUESTED_INCOMPATIBLE_QOS;
  static const StatusKind SAMPLE_LOST;
  static const StatusKind SAMPLE_REJECTED;
  static const StatusKind DATA_ON_READERS;
  static const StatusKind DATA_AVAILABLE;
  static const StatusKind LIVELINESS_LOST;
  static const StatusKind LIVELINESS_CHANGED;
  static const StatusKind PUBLICATION_MATCHED;
  static const StatusKind SUBSCRIPTION_MATCHED;
};

inline constexpr StatusKind StatusKind::INCONSISTENT_TOPIC{0x1};
inline constexpr StatusKind StatusKind::OFFERED_DEADLINE_MISSED{0x2};
inline constexpr StatusKind StatusKind::REQUESTED_DEADLINE_MISSED{0x4};
inline constexpr StatusKind StatusKind::OFFERED_INCOMPATIBLE_TYPE{0x8};
inline constexpr StatusKind StatusKind::REQUESTED_INCOMPATIBLE_TYPE{0x10};
inline constexpr StatusKind StatusKind::OFFERED_INCOMPATIBLE_QOS{0x20};
inline constexpr StatusKind StatusKind::REQUESTED_INCOMPATIBLE_QOS{0x40};
inline constexpr StatusKind StatusKind::SAMPLE_LOST{0x80};
inline constexpr StatusKind StatusKind::SAMPLE_REJECTED{0x100};
inline constexpr StatusKind StatusKind::DATA_ON_READERS{0x200};
inline constexpr StatusKind StatusKind::DATA_AVAILABLE{0x400};
inline constexpr StatusKind StatusKind::LIVELINESS_LOST{0x800};
inline constexpr StatusKind StatusKind::LIVELINESS_CHANGED{0x1000};
inline constexpr StatusKind StatusKind::PUBLICATION_MATCHED{0x2000};
inline constexpr StatusKind StatusKind::SUBSCRIPTION_MATCHED{0x4000};

// The same representation used as a mask: listener masks, enabled and changed statuses.
using StatusMask = StatusKind;

inline constexpr StatusMask STATUS_MASK_NONE{0};
// The union of the fifteen defined bits.
inline constexpr StatusMask STATUS_MASK_ALL{0x7fff};

// Diagnostic form: "StatusKind(INCONSISTENT_TOPIC | OFFERED_INCOMPATIBLE_QOS)", by
// `flags_text` over the table above.
std::string debug_string(StatusKind kind);

}  // namespace zorvane::infrastructure
