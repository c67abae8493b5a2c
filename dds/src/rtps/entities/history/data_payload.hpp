#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::entities::history {

// The serialized bytes of a change: `Owned`, a growable buffer of the change that keeps its
// capacity when emptied (what makes pooled changes cheap), or `Shared`, a read-only
// reference-counted buffer (a received payload, a slice of its message) whose copies copy only
// the reference.
struct DataPayload {
  using Owned = std::vector<std::uint8_t>;
  using Shared = serialize::SharedBytes;

  std::variant<Owned, Shared> value;

  bool is_shared() const { return std::holds_alternative<Shared>(value); }
  std::span<const std::uint8_t> bytes() const;
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return size() == 0; }

  friend bool operator==(const DataPayload&, const DataPayload&) = default;
};

// Diagnostic form: the variant name and the bytes, "Owned([1, 2])", "Shared([])".
std::string debug_string(const DataPayload& payload);

}  // namespace zorvane::rtps::entities::history
