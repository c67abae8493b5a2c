/*
 * Turns a status set into readable text through a table of bit names; the value 0x21 gives
 * "StatusKind(INCONSISTENT_TOPIC | OFFERED_INCOMPATIBLE_QOS)".
 */
#include "infrastructure/status_kind.hpp"

#include <array>

namespace zorvane::infrastructure {

namespace {

// Bits must equal the constants of the same names in status_kind.hpp; together the entries cover
// 0x7fff, the value of STATUS_MASK_ALL.
constexpr std::array<FlagName, 15> kStatusKindNames = {{
    {"INCONSISTENT_TOPIC", 0x1},
    {"OFFERED_DEADLINE_MISSED", 0x2},
    {"REQUESTED_DEADLINE_MISSED", 0x4},
    {"OFFERED_INCOMPATIBLE_TYPE", 0x8},
    {"REQUESTED_INCOMPATIBLE_TYPE", 0x10},
    {"OFFERED_INCOMPATIBLE_QOS", 0x20},
    {"REQUESTED_INCOMPATIBLE_QOS", 0x40},
    {"SAMPLE_LOST", 0x80},
    {"SAMPLE_REJECTED", 0x100},
    {"DATA_ON_READERS", 0x200},
    {"DATA_AVAILABLE", 0x400},
    {"LIVELINESS_LOST", 0x800},
    {"LIVELINESS_CHANGED", 0x1000},
    {"PUBLICATION_MATCHED", 0x2000},
    {"SUBSCRIPTION_MATCHED", 0x4000},
}};

}  // namespace

std::string debug_string(StatusKind kind) {
  return "StatusKind(" + flags_text(kind.bits, kStatusKindNames) + ")";
}

}  // namespace zorvane::infrastructure
