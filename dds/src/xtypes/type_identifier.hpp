#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/error.hpp"

namespace zorvane::xtypes {

// The first 14 bytes of the MD5 digest of a type object's canonical form.
using EquivalenceHash = std::array<std::uint8_t, 14>;

// `Both` marks an identifier that depends on no type object.
enum class EquivalenceKind : std::uint8_t { Minimal = 0xF1, Complete = 0xF2, Both = 0xF3 };

// The equivalence kind of a collection header byte; unknown bytes are read as minimal.
constexpr EquivalenceKind lenient_equivalence_kind(std::uint8_t b) {
  if (b == 0xF3) return EquivalenceKind::Both;
  if (b == 0xF2) return EquivalenceKind::Complete;
  return EquivalenceKind::Minimal;
}

// The element (or key) flags of a plain collection, held in the system's own convention:
// bits 0-1 the try-construct rule counted from 0, bit 2 external.
struct CollectionElementFlag {
  std::uint8_t value = 0;
  friend bool operator==(const CollectionElementFlag&, const CollectionElementFlag&) = default;
};

struct PlainCollectionHeader {
  EquivalenceKind equiv_kind = EquivalenceKind::Both;
  CollectionElementFlag element_flags;
  friend bool operator==(const PlainCollectionHeader&, const PlainCollectionHeader&) = default;
};

// Nesting deeper than this is refused by every reader of identifiers and type objects.
inline constexpr int kMaxTypeNesting = 64;

// Names a data type: primitives, strings and plain collections completely, every other type
// by the hash of its minimal or complete type object. An immutable value: copies share the
// nested parts of a collection.
class TypeIdentifier {
 public:
  // The values are the discriminator bytes of the byte forms.
  enum class Kind : std::uint8_t {
    None = 0x00,
    Boolean = 0x01,
    Byte = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Int64 = 0x05,
    Uint16 = 0x06,
    Uint32 = 0x07,
    Uint64 = 0x08,
    Float32 = 0x09,
    Float64 = 0x0A,
    Float128 = 0x0B,
    Int8 = 0x0C,
    Uint8 = 0x0D,
    Char8 = 0x10,
    Char16 = 0x11,
    String8 = 0x20,
    String16 = 0x21,
    String8Small = 0x70,
    String8Large = 0x71,
    String16Small = 0x72,
    String16Large = 0x73,
    PlainSequenceSmall = 0x80,
    PlainSequenceLarge = 0x81,
    PlainArraySmall = 0x90,
    PlainArrayLarge = 0x91,
    PlainMapSmall = 0xA0,
    PlainMapLarge = 0xA1,
    MinimalTypeId = 0xF1,
    CompleteTypeId = 0xF2,
  };

  // The empty identifier (no type).
  TypeIdentifier() = default;
  // An identifier without payload: `None`, a primitive, `String8` or `String16`. Any other kind
  // is a programming error and ends the process.
  explicit TypeIdentifier(Kind kind);

  static TypeIdentifier string8_small(std::uint8_t bound);
  static TypeIdentifier string8_large(std::uint32_t bound);
  static TypeIdentifier string16_small(std::uint8_t bound);
  static TypeIdentifier string16_large(std::uint32_t bound);
  static TypeIdentifier plain_sequence_small(PlainCollectionHeader header, std::uint8_t bound,
                                             TypeIdentifier element);
  static TypeIdentifier plain_sequence_large(PlainCollectionHeader header, std::uint32_t bound,
                                             TypeIdentifier element);
  static TypeIdentifier plain_array_small(PlainCollectionHeader header,
                                          std::vector<std::uint8_t> dimensions,
                                          TypeIdentifier element);
  static TypeIdentifier plain_array_large(PlainCollectionHeader header,
                                          std::vector<std::uint32_t> dimensions,
                                          TypeIdentifier element);
  static TypeIdentifier plain_map_small(PlainCollectionHeader header, std::uint8_t bound,
                                        TypeIdentifier element, CollectionElementFlag key_flags,
                                        TypeIdentifier key);
  static TypeIdentifier plain_map_large(PlainCollectionHeader header, std::uint32_t bound,
                                        TypeIdentifier element, CollectionElementFlag key_flags,
                                        TypeIdentifier key);
  static TypeIdentifier minimal(const EquivalenceHash& hash) {
    return TypeIdentifier(Kind::MinimalTypeId, hash);
  }
  static TypeIdentifier complete(const EquivalenceHash& hash) {
    return TypeIdentifier(Kind::CompleteTypeId, hash);
  }

  Kind kind() const { return kind_; }
  // Boolean to Uint8, Char8 and Char16: the kinds that are one value of a fixed size.
  static constexpr bool is_primitive_kind(Kind k) {
    const auto d = static_cast<std::uint8_t>(k);
    return (d >= 0x01 && d <= 0x0D) || k == Kind::Char8 || k == Kind::Char16;
  }
  bool is_primitive() const { return is_primitive_kind(kind_); }
  bool is_hashed() const { return kind_ == Kind::MinimalTypeId || kind_ == Kind::CompleteTypeId; }
  bool is_string() const;
  // Inline: every walk over identifiers asks these at each step.
  bool is_sequence() const {
    return kind_ == Kind::PlainSequenceSmall || kind_ == Kind::PlainSequenceLarge;
  }
  bool is_array() const { return kind_ == Kind::PlainArraySmall || kind_ == Kind::PlainArrayLarge; }
  bool is_map() const { return kind_ == Kind::PlainMapSmall || kind_ == Kind::PlainMapLarge; }
  bool is_collection() const { return collection_ != nullptr; }

  // The bound of a bounded string, sequence or map; 0 otherwise.
  std::uint32_t bound() const { return bound_; }
  // The hash of a hashed identifier; all zero otherwise.
  const EquivalenceHash& hash() const { return hash_; }
  // The parts of a plain collection; defaults for every other kind.
  const PlainCollectionHeader& header() const;
  // The dimensions of a plain array (bytes widened for the small form); empty otherwise.
  const std::vector<std::uint32_t>& array_bound_seq() const;
  // The element of a collection; the empty identifier otherwise.
  const TypeIdentifier& element() const;
  // The key flags and key of a map; defaults otherwise.
  CollectionElementFlag key_flags() const;
  const TypeIdentifier& key() const;

  // Through sequences and arrays to their elements; a map takes its key's kind, or its
  // element's when the key's is `Both`; hashed identifiers their own; the rest `Both`.
  EquivalenceKind equivalence_kind() const;

  // Appends the compact byte form (discriminator, then the payload; multi-byte numbers
  // little-endian, no alignment). Cannot fail.
  void serialize(std::vector<std::uint8_t>& out) const;

  // Reads one identifier in the compact form from the start of the bytes; answers it and the
  // bytes consumed, or one failure text. Bytes after the identifier are left to the caller.
  static serialize::SerializeResult<std::pair<TypeIdentifier, std::size_t>> deserialize(
      std::span<const std::uint8_t> bytes);

  friend bool operator==(const TypeIdentifier& a, const TypeIdentifier& b);

 private:
  struct Collection;

  TypeIdentifier(Kind kind, const EquivalenceHash& hash) : kind_(kind), hash_(hash) {}
  static TypeIdentifier make_collection(Kind kind, PlainCollectionHeader header,
                                        std::uint32_t bound, std::vector<std::uint32_t> dims,
                                        TypeIdentifier element, CollectionElementFlag key_flags,
                                        TypeIdentifier key);

  Kind kind_ = Kind::None;
  std::uint32_t bound_ = 0;
  EquivalenceHash hash_{};
  std::shared_ptr<const Collection> collection_;
};

// The diagnostic text of a hash: "EquivalenceHash(" + 28 lower-case hex digits + ")".
std::string debug_string(const EquivalenceHash& hash);

}  // namespace zorvane::xtypes
