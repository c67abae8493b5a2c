/*
 * Renders the three kinds of state mask as diagnostic text. Each overload passes its bits and its
 * own name table to the shared `flags_text` and wraps the result in the type's name. The tables
 * repeat the bit values of the header's constants, so a constant changed there must be changed
 * here too.
 */
#include "infrastructure/sample_state.hpp"

#include <array>

namespace zorvane::infrastructure {

namespace {

// ANY_INSTANCE_STATE stands before NOT_ALIVE_INSTANCE_STATE: the order decides which names
// the text of a full mask shows.
constexpr std::array<FlagName, 5> kInstanceStateNames = {{
    {"ALIVE_INSTANCE_STATE", 0x1},
    {"NOT_ALIVE_DISPOSED_INSTANCE_STATE", 0x2},
    {"NOT_ALIVE_NO_WRITERS_INSTANCE_STATE", 0x4},
    {"ANY_INSTANCE_STATE", 0xffff},
    {"NOT_ALIVE_INSTANCE_STATE", 0x6},
}};

constexpr std::array<FlagName, 3> kSampleStateNames = {{
    {"READ_SAMPLE_STATE", 0x1},
    {"NOT_READ_SAMPLE_STATE", 0x2},
    {"ANY_SAMPLE_STATE", 0xffff},
}};

// The catch-all 0xffff stands after the two single bits it contains.
constexpr std::array<FlagName, 3> kViewStateNames = {{
    {"NEW_VIEW_STATE", 0x1},
    {"NOT_NEW_VIEW_STATE", 0x2},
    {"ANY_VIEW_STATE", 0xffff},
}};

}  // namespace

std::string debug_string(InstanceStateKind kind) {
  return "InstanceStateKind(" + flags_text(kind.bits, kInstanceStateNames) + ")";
}

std::string debug_string(SampleStateKind kind) {
  return "SampleStateKind(" + flags_text(kind.bits, kSampleStateNames) + ")";
}

std::string debug_string(ViewStateKind kind) {
  return "ViewStateKind(" + flags_text(kind.bits, kViewStateNames) + ")";
}

}  // namespace zorvane::infrastructure
