#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace zorvane::xtypes {

// The first 14 bytes of the MD5 digest of a type object's canonical form.
using EquivalenceHash = std::array<std::uint8_t, 14>;

enum class EquivalenceKind : std::uint8_t { Minimal = 0xF1, Complete = 0xF2, Both = 0xF3 };

// Names a data type. This form knows the empty identifier and the two hashed kinds; the
// primitive, string and plain-collection kinds join when type objects are modelled in full.
class TypeIdentifier {
 public:
  enum class Kind : std::uint8_t { None = 0x00, MinimalTypeId = 0xF1, CompleteTypeId = 0xF2 };

  // The empty identifier (no type).
  TypeIdentifier() = default;
  static TypeIdentifier minimal(const EquivalenceHash& hash) {
    return TypeIdentifier(Kind::MinimalTypeId, hash);
  }
  static TypeIdentifier complete(const EquivalenceHash& hash) {
    return TypeIdentifier(Kind::CompleteTypeId, hash);
  }

  Kind kind() const { return kind_; }
  bool is_hashed() const { return kind_ != Kind::None; }
  // The hash of a hashed identifier; all zero for the empty one.
  const EquivalenceHash& hash() const { return hash_; }

  // Appends the compact byte form: the discriminator byte, then the 14 hash bytes for the
  // hashed kinds. Cannot fail.
  void serialize(std::vector<std::uint8_t>& out) const;

  // Reads one identifier from the start of the bytes; answers it and the bytes consumed, or a
  // failure text. Bytes after the identifier are left to the caller.
  static tl::expected<std::pair<TypeIdentifier, std::size_t>, std::string> deserialize(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const TypeIdentifier&, const TypeIdentifier&) = default;

 private:
  TypeIdentifier(Kind kind, const EquivalenceHash& hash) : kind_(kind), hash_(hash) {}

  Kind kind_ = Kind::None;
  EquivalenceHash hash_{};
};

}  // namespace zorvane::xtypes
