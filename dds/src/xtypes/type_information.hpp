#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/error.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::serialize::cdr {
class Xcdr2Reader;
class Xcdr2Writer;
}  // namespace zorvane::serialize::cdr

namespace zorvane::xtypes {

// An identifier with the byte length of the XCDR2 form of the type object it names.
struct TypeIdentifierWithSize {
  TypeIdentifier type_id;
  std::uint32_t typeobject_serialized_size = 0;

  // DHEADER, the identifier's own byte form, zero bytes to a multiple of 4, the size.
  void serialize_xcdr2(serialize::cdr::Xcdr2Writer& w) const;
  // The same form at the reader's position; the block's DHEADER decides where it ends. An
  // identifier that cannot be decoded gives `DeserializationError` "TypeIdentifier".
  static serialize::SerializeResult<TypeIdentifierWithSize> deserialize_xcdr2(
      serialize::cdr::Xcdr2Reader& r);
  // The plain form: the identifier's byte form directly followed by the size, little-endian.
  // Answers the value and the bytes used.
  static serialize::SerializeResult<std::pair<TypeIdentifierWithSize, std::size_t>>
  deserialize_plain(std::span<const std::uint8_t> bytes);

  friend bool operator==(const TypeIdentifierWithSize&, const TypeIdentifierWithSize&) = default;
};

// A type and the types it depends on. The wire's `dependent_typeid_count` is the list's length.
struct TypeIdentifierWithDependencies {
  TypeIdentifierWithSize typeid_with_size;
  std::vector<TypeIdentifierWithSize> dependent_typeids;

  void serialize_xcdr2(serialize::cdr::Xcdr2Writer& w) const;
  static serialize::SerializeResult<TypeIdentifierWithDependencies> deserialize_xcdr2(
      serialize::cdr::Xcdr2Reader& r);
  static serialize::SerializeResult<std::pair<TypeIdentifierWithDependencies, std::size_t>>
  deserialize_plain(std::span<const std::uint8_t> bytes);

  friend bool operator==(const TypeIdentifierWithDependencies&,
                         const TypeIdentifierWithDependencies&) = default;
};

// The summary of an endpoint's data type that endpoint discovery carries.
struct TypeInformation {
  TypeIdentifierWithDependencies minimal;
  TypeIdentifierWithDependencies complete;

  // The value of the type-information parameter: little-endian, no encapsulation header, a
  // DHEADER, then the mutable members 0x1001 (minimal) and 0x1002 (complete). Cannot fail.
  std::vector<std::uint8_t> serialize_xcdr2() const;
  // Reads that form, after an optional encapsulation header (whose id also gives the byte
  // order). A failure answers the read error itself (logged in its debug form, e.g.
  // "InsufficientData").
  static serialize::SerializeResult<TypeInformation> deserialize_xcdr2(
      std::span<const std::uint8_t> bytes);
  // Reads the plain form (minimal, then complete, no headers, no alignment); answers the value
  // and the bytes used, or one failure (a `DeserializationError` with the text).
  static serialize::SerializeResult<std::pair<TypeInformation, std::size_t>> deserialize_plain(
      std::span<const std::uint8_t> bytes);

  // The type information of an endpoint from its type support's list, the endpoint's own type
  // first. Dependents are listed once each, without those that serialize like the root; the
  // minimal part names the derived minimal forms, and is a copy of the complete part when the
  // root has none (a minimal or unhashed root). Nothing for an empty list.
  static std::optional<TypeInformation> from_type_objects(
      std::span<const std::pair<TypeIdentifier, TypeObject>> objects);

  friend bool operator==(const TypeInformation&, const TypeInformation&) = default;
};

// The minimal identifier and size of a hashed identifier whose bytes are a key of the table.
std::optional<TypeIdentifierWithSize> minimal_typeid_with_size(const MinimalFormTable& table,
                                                               const TypeIdentifier& id);

}  // namespace zorvane::xtypes
