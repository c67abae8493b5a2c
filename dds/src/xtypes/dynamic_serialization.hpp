#pragma once

// Dynamic data as bytes: the encapsulated payload of a `DynamicData` sample in XCDR1 or XCDR2,
// the layouts of the values it is made of, and the readers back to samples.
//
// Every operation is pure (samples and types are only read, each call builds its own result)
// and answers an error text on failure; a failed write leaves partial output in the writer,
// which the caller drops. Value trees and payloads nested more than `kMaxValueNesting` deep are
// refused, so neither a sample nor a peer's type and payload can exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::xtypes {

template <class T>
using TextResult = tl::expected<T, std::string>;
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Structures, unions and collections inside each other deeper than this are refused with
// "Value nesting exceeds 100 levels".
inline constexpr std::size_t kMaxValueNesting = 100;

// The format a data writer asks for.
struct SerializationFormat {
  static constexpr std::uint8_t kXcdr1 = 2;
  // 2: XCDR1; anything else: XCDR2.
  std::uint8_t kind = kXcdr1;
  // 0 final, 1 appendable, 2 mutable, as the type support reports it. The payload's header is
  // taken from the sample's type, so that it always names the form of the body.
  std::uint8_t extensibility = 0;

  bool is_xcdr1() const { return kind == kXcdr1; }
};

// The little-endian payload of a structure sample: the 4-byte encapsulation header, then the
// body. XCDR1 is CDR_LE (00 01) or, for a mutable type whose body is a parameter list, PL_CDR_LE
// (00 03); XCDR2 is CDR2_LE, D_CDR2_LE or PL_CDR2_LE (00 07, 00 09, 00 0B) by the type's
// extensibility. Alignment is counted from the first body byte. "Expected struct type" for a
// sample of another kind.
TextResult<SharedBytes> serialize_dynamic_data(const DynamicData& sample,
                                               SerializationFormat format);
// The same payload into `out`: on success it holds exactly the payload (its capacity reused),
// on failure it is unchanged.
TextResult<void> serialize_dynamic_data_into(const DynamicData& sample, SerializationFormat format,
                                             std::vector<std::uint8_t>& out);

// The XCDR1 body of a structure: final and appendable members one after another (optional
// ones behind parameter headers), mutable ones as a parameter list with its list end.
TextResult<void> serialize_struct_xcdr1(serialize::cdr::Xcdr1Writer& w, const DynamicData& sample);

// The XCDR2 body of a structure: final members alone, appendable behind a DHEADER, mutable
// behind a DHEADER with an EMHEADER per member.
TextResult<void> serialize_struct_xcdr2(serialize::cdr::Xcdr2Writer& w, const DynamicData& sample);

// The XCDR2 final form of `members` of `sample` in order: an optional member as a presence
// octet and its value, any other as its value or its type's default.
TextResult<void> serialize_struct_members(serialize::cdr::Xcdr2Writer& w, const DynamicData& sample,
                                          std::span<const MemberDescriptor> members);

// One value laid out by its own kind; `declared` (the member, element, key, value or branch
// type) gives the widths of characters, enums, bitmasks and bitsets, the element types of
// collections and the form of unions. A `Float64` value of a `Float128` type takes 16 bytes.
TextResult<void> serialize_value(serialize::cdr::Xcdr1Writer& w, const DynamicValue& value,
                                 const DynamicTypeKind& declared);
TextResult<void> serialize_value(serialize::cdr::Xcdr2Writer& w, const DynamicValue& value,
                                 const DynamicTypeKind& declared);

// A sample of `type` from an encapsulated payload: identifiers 0-3 are read as XCDR1, 6-11 as
// XCDR2, even ones big-endian; the body's form follows the type's extensibility. Members the
// payload lacks are absent from the sample; bytes after the body are ignored.
TextResult<DynamicData> deserialize_dynamic_data(std::span<const std::uint8_t> payload,
                                                 const DynamicTypePtr& type);

// The same read into `sample`, a sample of the payload's type made by the caller, so that a
// result of another error type is filled where it lies. On failure `sample` holds a part of the
// payload or nothing, and the text says why.
TextResult<void> deserialize_dynamic_data_into(std::span<const std::uint8_t> payload,
                                               DynamicData& sample);

// The same read for one member of the structure `type` (one of its descriptor's members): the
// sample holds that member as the whole read would (other members may be absent), and the read
// fails exactly where the whole read fails: the other members are walked with the same checks.
TextResult<DynamicData> deserialize_dynamic_member(std::span<const std::uint8_t> payload,
                                                   const DynamicTypePtr& type,
                                                   const MemberDescriptor& member);

TextResult<DynamicData> deserialize_struct_xcdr2(serialize::cdr::Xcdr2Reader& r,
                                                 const DynamicTypePtr& type);
TextResult<DynamicData> deserialize_struct_xcdr1(serialize::cdr::Xcdr1Reader& in,
                                                 const DynamicTypePtr& type);

// The XCDR2 final form of `members`, each value stored into `sample` under its member's name;
// absent optional members stay absent.
TextResult<void> deserialize_struct_members(serialize::cdr::Xcdr2Reader& r,
                                            std::span<const MemberDescriptor> members,
                                            DynamicData& sample);

// One value of the declared type.
TextResult<DynamicValue> deserialize_value(serialize::cdr::Xcdr2Reader& r,
                                           const DynamicTypeKind& declared);
TextResult<DynamicValue> deserialize_value(serialize::cdr::Xcdr1Reader& in,
                                           const DynamicTypeKind& declared);

// A union value in the XCDR2 form of `extensibility`.
TextResult<DynamicValue> deserialize_union_xcdr2(serialize::cdr::Xcdr2Reader& r,
                                                 const UnionDescriptor& type,
                                                 ExtensibilityKind extensibility);

}  // namespace zorvane::xtypes
