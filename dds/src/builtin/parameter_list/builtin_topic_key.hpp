#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "types/guid.hpp"

namespace zorvane::builtin::parameter_list {

// The key of a builtin topic sample: three words taken from a GUID's prefix.
struct BuiltinTopicKey {
  std::array<std::uint32_t, 3> value{};

  // GUID bytes 0-3, 4-7 and 8-11, each read big-endian; the entity id takes no part.
  static BuiltinTopicKey from_guid(const types::Guid& guid);

  friend bool operator==(const BuiltinTopicKey&, const BuiltinTopicKey&) = default;
};

// Diagnostic form: "BuiltinTopicKey { value: [1, 2, 3] }".
std::string debug_string(const BuiltinTopicKey& key);

}  // namespace zorvane::builtin::parameter_list
