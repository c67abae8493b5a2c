#pragma once

#include <cstdint>
#include <string_view>

namespace zorvane::rtps::entities::history {

// What a change does to its instance.
enum class ChangeKind : std::uint8_t {
  Alive = 0,
  AliveFiltered = 1,  // alive, but filtered out for the receiving reader
  NotAliveDisposed = 2,
  NotAliveUnregistered = 3,
  NotAliveDisposedUnregistered = 4,
};

// The name, also the diagnostic form ("NotAliveDisposed").
std::string_view debug_string(ChangeKind kind);

}  // namespace zorvane::rtps::entities::history
