#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// A minimal or complete type object, held opaquely as its own byte form (the equivalence-kind
// byte, then the body) until type objects are modelled in full.
class TypeObject {
 public:
  // `bytes` begins with 0xF1 (minimal) or 0xF2 (complete).
  static tl::expected<TypeObject, std::string> from_bytes(std::vector<std::uint8_t> bytes);

  EquivalenceKind equivalence_kind() const { return static_cast<EquivalenceKind>(bytes_[0]); }

  // The object's own byte form, starting with the equivalence-kind byte.
  std::vector<std::uint8_t> serialize() const { return bytes_; }
  // The same behind the 4 bytes 00 01 00 00, the form of the type-object parameter.
  std::vector<std::uint8_t> serialize_with_prefix() const;

  // Reads a type object from the start of the bytes; answers it and the bytes used. Held
  // opaquely, the object takes every byte given.
  static tl::expected<std::pair<TypeObject, std::size_t>, std::string> deserialize(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const TypeObject&, const TypeObject&) = default;

 private:
  explicit TypeObject(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::vector<std::uint8_t> bytes_;
};

}  // namespace zorvane::xtypes
