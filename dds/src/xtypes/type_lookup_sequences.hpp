#pragma once

#include <span>
#include <vector>

// Declares the reader and writer classes as well.
#include "xtypes/type_information.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

// An element of a type-lookup `complete_to_minimal` list: the complete identifier of a type,
// then its minimal one.
struct TypeIdentifierPair {
  TypeIdentifier type_identifier1;
  TypeIdentifier type_identifier2;
  friend bool operator==(const TypeIdentifierPair&, const TypeIdentifierPair&) = default;
};

// An element of a type-lookup `types` list: an identifier and the type object it names.
struct TypeIdentifierTypeObjectPair {
  TypeIdentifier type_identifier;
  TypeObject type_object;
  friend bool operator==(const TypeIdentifierTypeObjectPair&,
                         const TypeIdentifierTypeObjectPair&) = default;
};

// The list values of type-lookup requests and replies. Each aligns to 4, writes a DHEADER and
// the element count (the list's length), then the elements, and fills the DHEADER; so each can
// be a member value behind an EMHEADER of length code 5. Identifiers and type objects keep
// their own little-endian forms in writers of either byte order. None of them can fail.

// Each identifier's compact form, back to back.
void write_type_identifier_seq(serialize::cdr::Xcdr2Writer& w,
                               std::span<const TypeIdentifier> list);
// Each element in its XCDR2 form, which carries its own DHEADER.
void write_type_identifier_with_size_seq(serialize::cdr::Xcdr2Writer& w,
                                         std::span<const TypeIdentifierWithSize> list);
// Each identifier, zero bytes to a multiple of 4, then the object's canonical XCDR2 form.
void write_type_identifier_type_object_pair_seq(serialize::cdr::Xcdr2Writer& w,
                                                std::span<const TypeIdentifierTypeObjectPair> list);
// Each pair's two identifiers back to back.
void write_type_identifier_pair_seq(serialize::cdr::Xcdr2Writer& w,
                                    std::span<const TypeIdentifierPair> list);

// The readers of the same forms, in the reader's byte order. The DHEADER is read and not used
// as a bound. A count never reserves more elements than the remaining bytes could hold; the
// elements are read one by one until the count is reached or one fails. An identifier or type
// object that cannot be parsed gives `DeserializationError` with the parser's text; a position
// past the data gives `InsufficientData`.
serialize::SerializeResult<std::vector<TypeIdentifier>> read_type_identifier_seq(
    serialize::cdr::Xcdr2Reader& r);
serialize::SerializeResult<std::vector<TypeIdentifierWithSize>> read_type_identifier_with_size_seq(
    serialize::cdr::Xcdr2Reader& r);
serialize::SerializeResult<std::vector<TypeIdentifierTypeObjectPair>>
read_type_identifier_type_object_pair_seq(serialize::cdr::Xcdr2Reader& r);
serialize::SerializeResult<std::vector<TypeIdentifierPair>> read_type_identifier_pair_seq(
    serialize::cdr::Xcdr2Reader& r);

}  // namespace zorvane::xtypes
