#pragma once

#include <cstdint>
#include <string>

namespace zorvane::builtin::parameter_list {

// The flags of the status-info parameter of a DATA submessage's inline QoS.
struct StatusInfo {
  std::uint32_t value = 0;

  static constexpr std::uint32_t kDisposed = 0x1;
  static constexpr std::uint32_t kUnregistered = 0x2;

  friend bool operator==(const StatusInfo&, const StatusInfo&) = default;
};

// Diagnostic form: "StatusInfo(3)".
std::string debug_string(StatusInfo info);

}  // namespace zorvane::builtin::parameter_list
