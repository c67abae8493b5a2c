#pragma once

// The walks behind the dynamic-data codecs, shared by the files of the module: one value
// encoder and one value decoder for both editions, and the structure and union bodies that
// each edition lays out its own way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "serialize/error.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {

using serialize::cdr::Xcdr1Reader;
using serialize::cdr::Xcdr1Writer;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;

template <class W>
inline constexpr bool kIsXcdr2Writer = std::is_same_v<W, Xcdr2Writer>;
template <class S>
inline constexpr bool kIsXcdr2Stream = std::is_same_v<S, Xcdr2Reader>;

// A byte buffer of this thread lent to one write: payloads and keys are written there and copied
// out at their exact size, so a write makes no buffer beyond its result. A write inside a write
// borrows a fresh one; a buffer grown past 64 KiB is not kept, and the payload writers hand such
// a buffer over as their result instead of copying it.
class ScratchBytes {
 public:
  ScratchBytes();
  ~ScratchBytes();
  ScratchBytes(const ScratchBytes&) = delete;
  ScratchBytes& operator=(const ScratchBytes&) = delete;

  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A serialization failure as a failed result, carrying its text.
template <class T>
TextResult<T> failed(const serialize::SerializeError& e) {
  return tl::unexpected(e.to_string());
}

// Bytes of an unsigned value of a bit bound: 1, 2, 4 or 8.
constexpr std::size_t width_of_bits(std::uint32_t bits) {
  return bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 32 ? 4 : 8;
}

// "Value nesting exceeds 100 levels" when `depth` is beyond the limit. Inline: every collection,
// structure and union read or written passes here.
TextResult<void> nesting_exceeded();
inline TextResult<void> check_nesting(std::size_t depth) {
  if (depth <= kMaxValueNesting) [[likely]]
    return {};
  return nesting_exceeded();
}

// Collections of elements that take no bytes cannot be bounded by the payload's size; they
// hold at most this many (and never more than their type's bound).
inline constexpr std::uint64_t kMaxBytelessElements = 65536;

// Why `check_count` refused a count; out of line, so that the check itself stays small.
TextResult<void> count_refused(bool fits, std::uint64_t count, std::uint64_t element_size,
                               std::optional<std::uint32_t> bound);
// Refuses counts that the remaining bytes cannot hold, before anything is reserved, and counts
// beyond the type's bound.
template <class S>
TextResult<void> check_count(const S& s, std::uint64_t count, std::uint64_t element_size,
                             std::optional<std::uint32_t> bound) {
  const bool fits = element_size == 0 ? count <= kMaxBytelessElements : s.fits(count, element_size);
  if (fits && (!bound || count <= *bound)) [[likely]]
    return {};
  return count_refused(fits, count, element_size, bound);
}

// The element count of a list: an array's from its type, else a sequence's from the bytes.
template <class S>
TextResult<std::uint64_t> list_count(S& s, std::optional<std::uint64_t> array_count) {
  if (array_count) return *array_count;
  auto read = s.read_u32();
  if (!read) return failed<std::uint64_t>(read.error());
  return std::uint64_t{*read};
}

// The bytes of one value of a primitive kind on the wire (Float128 takes 16).
std::size_t primitive_size(PrimitiveKind kind);

// Primitive, enum, bitmask and bitset types, directly or through a type reference: the
// element, key and value types that need no DHEADER around their collection in XCDR2.
bool is_primitive_like(const DynamicTypeKind& type);

// The value a writer takes for `member` absent from a sample: null for an optional member, else
// its type's default, built into `storage`.
TextResult<const DynamicValue*> absent_member_value(const MemberDescriptor& member,
                                                    std::optional<DynamicValue>& storage);

// The value a sample holds for `member`; null when it holds none.
inline const DynamicValue* set_member_value(const DynamicData& sample,
                                            const MemberDescriptor& member) {
  return sample.is_own_member(&member) ? sample.own_value(member.slot)
                                       : sample.member_value(member);
}

// The value a writer takes for `member` of `sample`: its own value, else as
// `absent_member_value`.
inline TextResult<const DynamicValue*> member_value(const DynamicData& sample,
                                                    const MemberDescriptor& member,
                                                    std::optional<DynamicValue>& storage) {
  if (const DynamicValue* own = set_member_value(sample, member)) return own;
  return absent_member_value(member, storage);
}

// Writes dynamic values with `W`'s rules; the key form of the key writer replaces the layout
// of nested structures through `structure`.
template <class W>
class DynamicEncoder {
 public:
  explicit DynamicEncoder(W& w) : w_(w) {}
  virtual ~DynamicEncoder() = default;
  DynamicEncoder(const DynamicEncoder&) = delete;
  DynamicEncoder& operator=(const DynamicEncoder&) = delete;

  W& writer() { return w_; }

  // One value at nesting `depth`.
  TextResult<void> value(const DynamicValue& v, const DynamicTypeKind& declared, std::size_t depth);
  // The body of a nested (or top-level) structure value.
  virtual TextResult<void> structure(const DynamicData& sample, std::size_t depth);

  // A member behind the edition's member header; failures inside are wrapped as
  // "Serialization error: " + the inner text.
  TextResult<void> member(std::uint32_t member_id, bool must_understand, const DynamicValue& v,
                          const DynamicTypeKind& declared, std::size_t depth);

 private:
  TextResult<void> union_value(const UnionValue& u, const DynamicTypeKind& declared,
                               std::size_t depth);
  TextResult<void> elements(const DynamicList& list, const DynamicTypeKind& element, bool counted,
                            std::size_t depth);
  TextResult<void> map(const std::vector<DynamicValue::MapEntry>& entries, const MapKind& type,
                       std::size_t depth);

  W& w_;
};

extern template class DynamicEncoder<Xcdr1Writer>;
extern template class DynamicEncoder<Xcdr2Writer>;

TextResult<void> write_struct_body_xcdr1(DynamicEncoder<Xcdr1Writer>& e, const DynamicData& sample,
                                         std::size_t depth);
TextResult<void> write_struct_body_xcdr2(DynamicEncoder<Xcdr2Writer>& e, const DynamicData& sample,
                                         std::size_t depth);
TextResult<void> write_final_members_xcdr2(DynamicEncoder<Xcdr2Writer>& e,
                                           const DynamicData& sample,
                                           std::span<const MemberDescriptor> members,
                                           std::size_t depth);

// Reads dynamic values from `S` (`Xcdr2Reader` for XCDR2, `Xcdr1Reader` for XCDR1).
template <class S>
TextResult<DynamicValue> decode_value(S& s, const DynamicTypeKind& declared, std::size_t depth);
// The same into `out`, in which primitive, string, sequence and array values are made directly;
// on failure `out` is unchanged or holds part of a sequence or array, which the caller drops.
template <class S>
TextResult<void> decode_value_into(S& s, const DynamicTypeKind& declared, std::size_t depth,
                                   DynamicValue& out);
// The value of `member` read into `sample`: made in the member's slot when that is free, else
// read and stored over the earlier value. On failure the sample is unchanged.
template <class S>
TextResult<void> read_member_value(S& s, const MemberDescriptor& member, DynamicData& sample,
                                   std::size_t depth);
// Values that are no collection, structure or union.
template <class S>
TextResult<DynamicValue> decode_atomic_value(S& s, const DynamicTypeKind& declared);
// Walks past one value of the declared type as `decode_value` reads it, with its checks and its
// count against the decode's budget, keeping nothing: primitives, strings and lists of
// primitives are only measured, any other value is read and dropped.
template <class S>
TextResult<void> skip_value(S& s, const DynamicTypeKind& declared, std::size_t depth);
template <class S>
TextResult<DynamicValue> decode_enum_value(S& s, const EnumDescriptor& type);

// A sample of `type` with no member set, for a reader to fill; "Expected struct type" for a
// type that is no structure.
TextResult<DynamicData> new_struct_sample(const DynamicTypePtr& type);

// A structure body. With `wanted` (one of the structure's members) only that member is kept: the
// others are walked past (`skip_value`) with the checks of their reads.
TextResult<DynamicData> read_struct_body_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type,
                                               std::size_t depth,
                                               const MemberDescriptor* wanted = nullptr);
TextResult<DynamicData> read_struct_body_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type,
                                               std::size_t depth,
                                               const MemberDescriptor* wanted = nullptr);
// A structure in the flattened key form: its key members in member-id order without headers,
// or, when it has none, all its members in the final form.
TextResult<DynamicData> read_key_struct_xcdr2(Xcdr2Reader& r, const DynamicTypePtr& type,
                                              std::size_t depth);
// The same in XCDR1: the key members in XCDR1's layout, or, without any, the plain XCDR1 body.
TextResult<DynamicData> read_key_struct_xcdr1(Xcdr1Reader& in, const DynamicTypePtr& type,
                                              std::size_t depth);
TextResult<void> read_final_members_xcdr2(Xcdr2Reader& r, std::span<const MemberDescriptor> members,
                                          DynamicData& sample, std::size_t depth);
TextResult<DynamicValue> read_union_xcdr2(Xcdr2Reader& r, const UnionDescriptor& type,
                                          ExtensibilityKind extensibility, std::size_t depth);
// The XCDR1 form of a union, which is the final one whatever the extensibility.
TextResult<DynamicValue> read_union_xcdr1(Xcdr1Reader& in, const UnionDescriptor& type,
                                          std::size_t depth);

// The selected member of a union whose discriminator is `discriminator`.
TextResult<const UnionMemberDescriptor*> union_branch(const UnionDescriptor& type,
                                                      const DynamicValue& discriminator);

}  // namespace zorvane::xtypes
