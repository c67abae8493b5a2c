#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane::serialize::cdr {

// How a type may evolve; selects the headers its body carries in XCDR2 and the
// representation identifier of a payload.
enum class ExtensibilityKind : std::uint8_t { Final = 0, Appendable = 1, Mutable = 2 };

// "Final", "Appendable" or "Mutable".
constexpr std::string_view to_string(ExtensibilityKind kind) {
  switch (kind) {
    case ExtensibilityKind::Appendable:
      return "Appendable";
    case ExtensibilityKind::Mutable:
      return "Mutable";
    default:
      return "Final";
  }
}

}  // namespace zorvane::serialize::cdr
