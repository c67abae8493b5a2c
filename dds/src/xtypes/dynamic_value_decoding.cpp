// Reading values with the layouts both editions share; the stream type tells XCDR2
// (`Xcdr2Reader`: DHEADERs around collections of non-primitive elements, 8-byte values 4-aligned)
// from XCDR1 (`Xcdr1Reader`).
#include <fmt/format.h>

#include <limits>

#include "xtypes/dynamic_decode_scope_internal.hpp"
#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"
#include "xtypes/dynamic_type_debug.hpp"

namespace zorvane::xtypes {
namespace {

using ValueKind = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;
using serialize::SerializeError;
using serialize::cdr::DHeader;

// The error text is the only argument, so the result type has to be named at each call. It takes
// text that is ready to report, while errors that come from the stream itself go through `failed`.
template <class T>
TextResult<T> decode_failure(std::string text) {
  return tl::unexpected(std::move(text));
}

// The test subtracts from the maximum instead of adding, so the test itself cannot overflow. A sum
// that wrapped round would look like a tiny minimum size and let a huge count through; the
// saturated one is still no larger than the true sum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// `b > max / a` holds exactly when the product would overflow, and the test for zero comes first
// to keep the division defined. A result of 0 means that the elements need no bytes at all, a case
// the count check has to treat apart.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return a * b;
}

// A bound of 8 gives 1 byte, 9 gives 2 and 17 gives 4. Both the minimum size and
// `decode_enum_value` use this width, so the guard and the actual read stay in step.
std::size_t enum_width(const EnumDescriptor& e) {
  return e.bit_bound <= 8 ? 1 : e.bit_bound <= 16 ? 2 : 4;
}

// The fewest bytes a value of `type` can take in the edition (alignment left out): the guard
// that keeps counts read from the payload from driving loops and allocations beyond its size.
// Only the first `kMinSizeBudget` parts of the type are looked at (types may share parts, so
// a full walk could take exponential time); what is left out counts as nothing, which keeps
// the result a lower bound.
constexpr std::size_t kMinSizeBudget = 256;

// Declared ahead because it and `min_struct_size` call each other. `budget` is a reference so that
// all branches of one walk draw on the same allowance, while `depth` is each branch's own.
template <bool Xcdr2>
std::uint64_t min_size_walk(const DynamicTypeKind& type, std::size_t depth, std::size_t& budget);

// Stands in for the key members when the key form is off, so one test for emptiness covers both
// "not in key form" and "no key members".
const std::vector<const MemberDescriptor*> kNoKeys;

// `type` must be a structure, since its descriptor is used unchecked. For a final structure of an
// `Int32` and an optional `Float64`, XCDR2 gives 4 + 1 = 5 and XCDR1 gives 4 + 4 = 8; made
// appendable, the XCDR2 figure becomes 9 through the DHEADER.
template <bool Xcdr2>
std::uint64_t min_struct_size(const DynamicType& type, std::size_t depth, std::size_t& budget) {
  const StructDescriptor& s = *type.struct_descriptor();
  const auto& keys = DecodeScope::key_form() ? type.key_members() : kNoKeys;
  if (!keys.empty()) {
    // The flattened key form: the key members alone.
    std::uint64_t total = 0;
    for (const MemberDescriptor* m : keys) {
      total = saturating_add(total, min_size_walk<Xcdr2>(m->member_type, depth + 1, budget));
    }
    return total;
  }
  if (Xcdr2 && DecodeScope::key_form()) {
    // A structure without key members inside a key: all members without any header. (In
    // XCDR1 it is the structure's plain body, below.)
    std::uint64_t total = 0;
    // An optional member still costs its presence octet here, whatever its type.
    for (const MemberDescriptor& m : s.members) {
      const std::uint64_t member =
          m.is_optional ? 1 : min_size_walk<Xcdr2>(m.member_type, depth + 1, budget);
      total = saturating_add(total, member);
    }
    return total;
  }
  // No member is added for a mutable structure, because the payload may leave members out and the
  // result must stay a lower bound.
  if (type.extensibility() == ExtensibilityKind::Mutable) return 4;  // DHEADER or list end
  std::uint64_t total = Xcdr2 && type.extensibility() == ExtensibilityKind::Appendable ? 4 : 0;
  for (const MemberDescriptor& m : s.members) {
    // An absent optional member: a presence octet, or an empty parameter in XCDR1.
    const std::uint64_t member =
        m.is_optional ? (Xcdr2 ? 1 : 4) : min_size_walk<Xcdr2>(m.member_type, depth + 1, budget);
    total = saturating_add(total, member);
  }
  return total;
}

template <bool Xcdr2>
std::uint64_t min_size_walk(const DynamicTypeKind& type, std::size_t depth, std::size_t& budget) {
  // Giving up with 0 can only lower the result. It also ends the walk on types that contain
  // themselves, such as a structure whose optional or array parts lead back to it.
  if (depth > kMaxValueNesting || budget == 0) return 0;
  --budget;
  switch (type.tag()) {
    case Tag::Primitive:
      return primitive_size(*type.get_if<Tag::Primitive>());
    case Tag::String:
    case Tag::WString:
      return 4;
    case Tag::Enum:
      return enum_width(*type.get_if<Tag::Enum>());
    case Tag::Bitmask:
      return width_of_bits(type.get_if<Tag::Bitmask>()->bit_bound);
    case Tag::Bitset:
      return width_of_bits(type.get_if<Tag::Bitset>()->total_bits);
    case Tag::Sequence:
      // Only the length word is counted, plus the DHEADER where there is one: a sequence may be
      // empty, so its elements guarantee no bytes.
      return Xcdr2 && !is_primitive_like(*type.get_if<Tag::Sequence>()->element_type) ? 8 : 4;
    case Tag::Map: {
      const MapKind& m = *type.get_if<Tag::Map>();
      // One non-primitive side is enough for a DHEADER. The condition must match the one
      // `read_map` passes to `begin_collection`.
      return Xcdr2 && !(is_primitive_like(*m.key_type) && is_primitive_like(*m.value_type)) ? 8 : 4;
    }
    case Tag::Array: {
      const ArrayKind& a = *type.get_if<Tag::Array>();
      auto count = array_element_count(a.dimensions);
      // The walk has no way to report an error, so an array whose dimensions are refused counts as
      // nothing. `read_array` makes the same call and reports it.
      if (!count) return 0;
      const std::uint64_t header = Xcdr2 && !is_primitive_like(*a.element_type) ? 4 : 0;
      // Arrays have no length word and cannot be short, so every element counts: 3 by 4 `Int32`
      // elements give 48, and 5 strings in XCDR2 give 4 + 5 * 4 = 24.
      return saturating_add(
          header, saturating_mul(*count, min_size_walk<Xcdr2>(*a.element_type, depth + 1, budget)));
    }
    case Tag::TypeRef: {
      const DynamicType& target = *type.get_if<Tag::TypeRef>()->type;
      if (target.struct_descriptor() != nullptr)
        return min_struct_size<Xcdr2>(target, depth, budget);
      if (const auto* u = target.kind().get_if<Tag::Union>()) {
        const std::uint64_t discriminator =
            min_size_walk<Xcdr2>(*u->discriminator_type, depth + 1, budget);
        // Only the discriminator is certain to be there, since its value may select no member.
        // With an `Int32` discriminator, XCDR2 gives 4 for a final union, 8 for an appendable one
        // and 12 for a mutable one, where the discriminator has a member header besides the
        // DHEADER.
        if (!Xcdr2 || target.extensibility() == ExtensibilityKind::Final) return discriminator;
        const std::uint64_t headers = target.extensibility() == ExtensibilityKind::Mutable ? 8 : 4;
        return saturating_add(headers, discriminator);
      }
      // The depth stays as it is when a reference is followed, but the call still takes one from
      // the budget, so a chain of references comes to an end.
      return min_size_walk<Xcdr2>(target.kind(), depth, budget);
    }
    default:
      // Inline structures and unions, unresolved types: reading them fails.
      return 0;
  }
}

// Starts each walk with a full budget, so the result depends on the type and the key form alone
// and not on what was measured before.
template <bool Xcdr2>
std::uint64_t min_size(const DynamicTypeKind& type) {
  std::size_t budget = kMinSizeBudget;
  return min_size_walk<Xcdr2>(type, 0, budget);
}

// In XCDR2 a DHEADER precedes collections of non-primitive elements; its end is checked like
// that of a structure.
template <class S>
TextResult<std::optional<DHeader>> begin_collection(S& s, bool delimited) {
  // Decided at compile time, so that the XCDR1 stream needs no DHEADER functions. An empty result
  // tells `end_collection` that there is nothing to close.
  if constexpr (kIsXcdr2Stream<S>) {
    if (delimited) {
      auto h = s.read_dheader();
      if (!h) return failed<std::optional<DHeader>>(h.error());
      return std::optional<DHeader>(*h);
    }
  }
  (void)s;
  (void)delimited;
  return std::optional<DHeader>();
}

// Takes what `begin_collection` returned, once the last element has been read. The readers skip it
// when an element fails, as the whole decode is then given up.
template <class S>
TextResult<void> end_collection(S& s, const std::optional<DHeader>& header) {
  if constexpr (kIsXcdr2Stream<S>) {
    if (header) {
      if (auto end = s.finish_dheader(*header); !end) return failed<void>(end.error());
    }
  }
  (void)s;
  (void)header;
  return {};
}

// Primitive elements packed (`packed`, their kind), in one block; any others as one value each,
// made in place.
template <class S>
TextResult<void> read_list_elements(S& s, std::uint64_t count, const DynamicTypeKind& element,
                                    std::optional<ValueKind> packed, std::size_t depth,
                                    DynamicList& out) {
  if (packed) {
    // Each element counts as the value it would have been.
    if (auto counted = DecodeScope::take_values(count); !counted) return counted;
    return read_packed_elements(s, element, *packed, count, out);
  }
  std::vector<DynamicValue>& list = out.values();
  // `read_list` has checked `count` against the payload before this, which is what bounds the
  // allocation. With the room reserved, the list does not move its elements as it grows.
  list.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (auto read = decode_value_into(s, element, depth, list.emplace_back()); !read) return read;
  }
  return {};
}

// The elements of a sequence (whose count the payload gives) or of an array (`array_count`,
// from its type), made in `out`; on failure `out` holds what was read so far.
template <ValueKind K, class S>
TextResult<void> read_list(S& s, const DynamicTypeKind& element,
                           std::optional<std::uint64_t> array_count,
                           std::optional<std::uint32_t> bound, std::size_t depth,
                           DynamicValue& out) {
  // Checked before anything is read, so that nested lists stop at the limit instead of using up
  // the call stack. The elements are then read at `depth + 1`.
  if (auto nested = check_nesting(depth + 1); !nested) return nested;
  // Packed elements are primitive: no DHEADER, and each takes its primitive's bytes.
  const std::optional<ValueKind> packed = packed_kind_for(element);
  // The order follows the wire: the DHEADER if there is one, then the count of a sequence, then
  // the elements.
  auto header = begin_collection(s, !packed && !is_primitive_like(element));
  if (!header) return decode_failure<void>(std::move(header.error()));
  auto counted = list_count(s, array_count);
  if (!counted) return tl::unexpected(std::move(counted.error()));
  const std::uint64_t count = *counted;
  const std::uint64_t element_size = packed ? primitive_size(*element.get_if<Tag::Primitive>())
                                            : min_size<kIsXcdr2Stream<S>>(element);
  // Must come before the list is filled, because the count may be any number the payload holds. A
  // count of 1000 for `Uint32` elements, for instance, stands for at least 4000 bytes.
  if (auto ok = check_count(s, count, element_size, bound); !ok) return ok;
  // Chosen by index, since `Sequence` and `Array` share one storage type and a choice by type
  // would be ambiguous. Whatever `out` held before is replaced.
  DynamicList& list = out.value.template emplace<static_cast<std::size_t>(K)>();
  if (auto read = read_list_elements(s, count, element, packed, depth + 1, list); !read) {
    return read;
  }
  return end_collection(s, *header);
}

// Without an array count, `read_list` takes the length from the payload; `type.bound`, if set,
// limits it.
template <class S>
TextResult<void> read_sequence(S& s, const SequenceKind& type, std::size_t depth,
                               DynamicValue& out) {
  return read_list<ValueKind::Sequence>(s, *type.element_type, std::nullopt, type.bound, depth,
                                        out);
}

// The length is the product of the dimensions and comes from the type, so there is no bound to
// check it against. Elements are read as one flat run.
template <class S>
TextResult<void> read_array(S& s, const ArrayKind& type, std::size_t depth, DynamicValue& out) {
  auto count = array_element_count(type.dimensions);
  if (!count) return decode_failure<void>(count.error().message());
  return read_list<ValueKind::Array>(s, *type.element_type, *count, std::nullopt, depth, out);
}

// Reads DHEADER, count and then key and value in turn. Entries go into a vector in wire order, so
// a repeated key yields two entries and is no error. The entries are built locally, and a failure
// part way returns only the error.
template <class S>
TextResult<DynamicValue> read_map(S& s, const MapKind& type, std::size_t depth) {
  if (auto nested = check_nesting(depth + 1); !nested)
    return decode_failure<DynamicValue>(nested.error());
  auto header = begin_collection(
      s, !(is_primitive_like(*type.key_type) && is_primitive_like(*type.value_type)));
  if (!header) return decode_failure<DynamicValue>(std::move(header.error()));
  auto count = s.read_u32();
  if (!count) return failed<DynamicValue>(count.error());
  constexpr bool kXcdr2 = kIsXcdr2Stream<S>;
  // An entry takes at least its key and its value together: `Int32` to string gives 4 + 4 = 8, so
  // a count of 10 needs 80 bytes. This has to be settled before the `reserve` below.
  const std::uint64_t entry_size =
      saturating_add(min_size<kXcdr2>(*type.key_type), min_size<kXcdr2>(*type.value_type));
  if (auto ok = check_count(s, *count, entry_size, type.bound); !ok) {
    return decode_failure<DynamicValue>(std::move(ok.error()));
  }
  std::vector<DynamicValue::MapEntry> entries;
  entries.reserve(*count);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = decode_value(s, *type.key_type, depth + 1);
    if (!key) return key;
    auto value = decode_value(s, *type.value_type, depth + 1);
    if (!value) return value;
    entries.emplace_back(std::move(*key), std::move(*value));
  }
  if (auto end = end_collection(s, *header); !end)
    return decode_failure<DynamicValue>(std::move(end.error()));
  return DynamicValue::make<ValueKind::Map>(std::move(entries));
}

// Reads what a `TypeRef` leads to. It counts no value itself, as `decode_value` has done so before
// calling it; `ref.type` must not be null.
template <class S>
TextResult<DynamicValue> read_referenced(S& s, const TypeRefKind& ref, std::size_t depth) {
  const DynamicType& target = *ref.type;
  switch (target.kind().tag()) {
    case Tag::Struct: {
      if (auto nested = check_nesting(depth + 1); !nested)
        return decode_failure<DynamicValue>(nested.error());
      // The lambda brings four readers to one result type, picking the edition at compile time and
      // the key form at run time. They get `ref.type` itself rather than `target`, because the
      // sample made keeps a handle to its type.
      auto data = [&] {
        if constexpr (kIsXcdr2Stream<S>) {
          if (DecodeScope::key_form()) return read_key_struct_xcdr2(s, ref.type, depth + 1);
          return read_struct_body_xcdr2(s, ref.type, depth + 1);
        } else {
          if (DecodeScope::key_form()) return read_key_struct_xcdr1(s, ref.type, depth + 1);
          return read_struct_body_xcdr1(s, ref.type, depth + 1);
        }
      }();
      if (!data) return decode_failure<DynamicValue>(std::move(data.error()));
      return DynamicValue::make_struct(std::move(*data));
    }
    case Tag::Enum:
      return decode_enum_value(s, *target.kind().get_if<Tag::Enum>());
    case Tag::Union:
      // Only the XCDR2 reader is given the extensibility, as it decides which headers surround the
      // union.
      if constexpr (kIsXcdr2Stream<S>) {
        return read_union_xcdr2(s, *target.kind().get_if<Tag::Union>(), target.extensibility(),
                                depth);
      } else {
        return read_union_xcdr1(s, *target.kind().get_if<Tag::Union>(), depth);
      }
    default:
      return decode_atomic_value(s, target.kind());
  }
}

// `K` has to be given because bitmasks and bitsets are both stored as a 64-bit integer. The bytes
// read come from `width_of_bits`, the same function the minimum size uses.
template <ValueKind K, class S>
TextResult<DynamicValue> read_bits(S& s, std::uint32_t bits) {
  auto raw = s.read_uint_of_width(width_of_bits(bits));
  if (!raw) return failed<DynamicValue>(raw.error());
  return DynamicValue::make<K>(*raw);
}

// The value a reader above made in place, as a result.
TextResult<DynamicValue> made(TextResult<void> read, DynamicValue&& value) {
  if (!read) return tl::unexpected(std::move(read.error()));
  return std::move(value);
}

}  // namespace

// Returns an error in every case, so it is for counts already refused. The order matters: too
// little data is reported first, then the bound, and what remains is elements that need no bytes,
// where the payload size cannot limit the count and a fixed limit does. With enough data, 12
// elements against a bound of 10 give "sequence length 12 exceeds its bound 10".
TextResult<void> count_refused(bool fits, std::uint64_t count, std::uint64_t element_size,
                               std::optional<std::uint32_t> bound) {
  if (element_size != 0 && !fits) {
    return tl::unexpected(SerializeError::insufficient_data().to_string());
  }
  if (bound && count > *bound) {
    return tl::unexpected(fmt::format("sequence length {} exceeds its bound {}", count, *bound));
  }
  return tl::unexpected(fmt::format("{} elements without content exceed the limit of {}", count,
                                    kMaxBytelessElements));
}

// Each value is charged to the decode scope before any of it is read, so nested values are charged
// one by one as the recursion reaches them. Sequences and arrays are filled in a local value,
// which `made` passes on only if the read succeeded.
template <class S>
TextResult<DynamicValue> decode_value(S& s, const DynamicTypeKind& declared, std::size_t depth) {
  if (auto counted = DecodeScope::take_value(); !counted) {
    return decode_failure<DynamicValue>(std::move(counted.error()));
  }
  switch (declared.tag()) {
    case Tag::Sequence: {
      DynamicValue v;
      auto read = read_sequence(s, *declared.get_if<Tag::Sequence>(), depth, v);
      return made(std::move(read), std::move(v));
    }
    case Tag::Array: {
      DynamicValue v;
      auto read = read_array(s, *declared.get_if<Tag::Array>(), depth, v);
      return made(std::move(read), std::move(v));
    }
    case Tag::Map:
      return read_map(s, *declared.get_if<Tag::Map>(), depth);
    case Tag::TypeRef:
      return read_referenced(s, *declared.get_if<Tag::TypeRef>(), depth);
    default:
      return decode_atomic_value(s, declared);
  }
}

template <class S>
TextResult<void> decode_value_into(S& s, const DynamicTypeKind& declared, std::size_t depth,
                                   DynamicValue& out) {
  // Kinds that cannot be built in place take the detour through `decode_value`. This has to happen
  // before `take_value` below, since `decode_value` charges the value itself and it would
  // otherwise count twice.
  switch (declared.tag()) {
    case Tag::Primitive:
    case Tag::String:
    case Tag::WString:
    case Tag::Sequence:
    case Tag::Array:
      break;
    default: {
      auto value = decode_value(s, declared, depth);
      if (!value) return tl::unexpected(std::move(value.error()));
      out = std::move(*value);
      return {};
    }
  }
  if (auto counted = DecodeScope::take_value(); !counted) return counted;
  switch (declared.tag()) {
    case Tag::Primitive:
      return read_primitive_value(s, *declared.get_if<Tag::Primitive>(), out);
    case Tag::String:
      return read_text_value<ValueKind::String>(s, out);
    case Tag::Sequence:
      return read_sequence(s, *declared.get_if<Tag::Sequence>(), depth, out);
    case Tag::Array:
      return read_array(s, *declared.get_if<Tag::Array>(), depth, out);
    // Only `WString` gets here; the first switch has sent the other kinds away.
    default:
      return read_text_value<ValueKind::WString>(s, out);
  }
}

// Decodes straight into the sample when `open_slot` gives a place for the member, else into a
// temporary that is inserted on success.
template <class S>
TextResult<void> read_member_value(S& s, const MemberDescriptor& member, DynamicData& sample,
                                   std::size_t depth) {
  if (DynamicValue* slot = sample.open_slot(member)) {
    auto read = decode_value_into(s, member.member_type, depth, *slot);
    // The slot may hold a half-read list by now; erasing it keeps the sample from showing the
    // member as present.
    if (!read) sample.erase_value(member);
    return read;
  }
  auto value = decode_value(s, member.member_type, depth);
  if (!value) return tl::unexpected(std::move(value.error()));
  sample.insert_value(member, std::move(*value));
  return {};
}

// `type` must not be null. The sample is constructed inside the result, which spares a move.
TextResult<DynamicData> new_struct_sample(const DynamicTypePtr& type) {
  if (type->struct_descriptor() == nullptr) {
    return tl::unexpected(std::string("Expected struct type"));
  }
  return TextResult<DynamicData>(tl::in_place, type);
}

// Reads the kinds that need no nested decoding, and answers the others with an error text. It does
// not charge the decode scope, so callers must have done that.
template <class S>
TextResult<DynamicValue> decode_atomic_value(S& s, const DynamicTypeKind& declared) {
  switch (declared.tag()) {
    case Tag::Primitive: {
      DynamicValue v;
      auto read = read_primitive_value(s, *declared.get_if<Tag::Primitive>(), v);
      return made(std::move(read), std::move(v));
    }
    case Tag::String: {
      DynamicValue v;
      auto read = read_text_value<ValueKind::String>(s, v);
      return made(std::move(read), std::move(v));
    }
    case Tag::WString: {
      DynamicValue v;
      auto read = read_text_value<ValueKind::WString>(s, v);
      return made(std::move(read), std::move(v));
    }
    case Tag::Enum:
      return decode_enum_value(s, *declared.get_if<Tag::Enum>());
    case Tag::Bitmask:
      return read_bits<ValueKind::Bitmask>(s, declared.get_if<Tag::Bitmask>()->bit_bound);
    case Tag::Bitset:
      return read_bits<ValueKind::Bitset>(s, declared.get_if<Tag::Bitset>()->total_bits);
    case Tag::Struct: {
      const auto& members = declared.get_if<Tag::Struct>()->members;
      // An inline structure has no type name at hand, so the message names its first member.
      const std::string name = members.empty() ? "anonymous struct" : members.front().name.str();
      return decode_failure<DynamicValue>(
          "Nested struct deserialization is not supported yet for '" + name +
          "': runtime nested type metadata is unavailable");
    }
    case Tag::Union:
      return decode_failure<DynamicValue>(
          "Union must be handled by the format-specific deserialization path");
    case Tag::Sequence:
    case Tag::Array:
    case Tag::Map:
      return decode_failure<DynamicValue>(
          "deserialize_atomic_value called with collection; use format-specific path");
    case Tag::ExternalType:
      return decode_failure<DynamicValue>("External type deserialization is not supported yet: " +
                                          debug_string(declared));
    // Handled after the switch, which lists its tags without a default so that the compiler can
    // point out a new one.
    case Tag::TypeRef:
      break;
  }
  return decode_failure<DynamicValue>(
      "TypeRef must be handled by the format-specific deserialization path");
}

// A number without a literal is no error: it is kept with an empty name, so the value received is
// not lost.
template <class S>
TextResult<DynamicValue> decode_enum_value(S& s, const EnumDescriptor& type) {
  const std::size_t width = enum_width(type);
  auto raw = s.read_uint_of_width(width);
  if (!raw) return failed<DynamicValue>(raw.error());
  // Signed in its width, widened to 32 bits.
  std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*raw));
  // The raw bits arrive zero-extended, so the sign has to be restored from the width read: one
  // byte 0xFF becomes -1, not 255, and two bytes 0xFFFE become -2. Without this, negative literals
  // would not be found.
  if (width == 1) value = static_cast<std::int8_t>(*raw);
  if (width == 2) value = static_cast<std::int16_t>(*raw);
  const EnumLiteralDescriptor* literal = type.find_literal_by_value(value);
  return DynamicValue::make_enum(literal == nullptr ? std::string() : literal->name, value);
}

// The template bodies are in this source file, so other sources can only link to the instances
// listed here. Another stream type would need its own set.
template TextResult<DynamicValue> decode_value(Xcdr2Reader&, const DynamicTypeKind&, std::size_t);
template TextResult<DynamicValue> decode_value(Xcdr1Reader&, const DynamicTypeKind&, std::size_t);
template TextResult<void> decode_value_into(Xcdr2Reader&, const DynamicTypeKind&, std::size_t,
                                            DynamicValue&);
template TextResult<void> decode_value_into(Xcdr1Reader&, const DynamicTypeKind&, std::size_t,
                                            DynamicValue&);
template TextResult<void> read_member_value(Xcdr2Reader&, const MemberDescriptor&, DynamicData&,
                                            std::size_t);
template TextResult<void> read_member_value(Xcdr1Reader&, const MemberDescriptor&, DynamicData&,
                                            std::size_t);
template TextResult<DynamicValue> decode_atomic_value(Xcdr2Reader&, const DynamicTypeKind&);
template TextResult<DynamicValue> decode_atomic_value(Xcdr1Reader&, const DynamicTypeKind&);
template TextResult<DynamicValue> decode_enum_value(Xcdr2Reader&, const EnumDescriptor&);
template TextResult<DynamicValue> decode_enum_value(Xcdr1Reader&, const EnumDescriptor&);

// The scope must live until `decode_value` returns, because the functions below it reach it
// through static calls. It is opened before the first read, so `remaining` covers the whole value.
TextResult<DynamicValue> deserialize_value(Xcdr2Reader& r, const DynamicTypeKind& declared) {
  DecodeScope scope(r.remaining(), false);
  return decode_value(r, declared, 0);
}

TextResult<DynamicValue> deserialize_value(Xcdr1Reader& in, const DynamicTypeKind& declared) {
  DecodeScope scope(in.remaining(), false);
  return decode_value(in, declared, 0);
}

// Bytes on the wire, not in memory: a `Float128` takes 16 although it is held as a `double`, and a
// `Char8` takes 1 although it is held as a `char32_t`. The default covers the 64-bit integers and
// `Float64`.
std::size_t primitive_size(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Boolean:
    case PrimitiveKind::Byte:
    case PrimitiveKind::Int8:
    case PrimitiveKind::Uint8:
    case PrimitiveKind::Char8:
      return 1;
    case PrimitiveKind::Int16:
    case PrimitiveKind::Uint16:
    case PrimitiveKind::Char16:
      return 2;
    case PrimitiveKind::Int32:
    case PrimitiveKind::Uint32:
    case PrimitiveKind::Float32:
      return 4;
    case PrimitiveKind::Float128:
      return 16;
    default:
      return 8;
  }
}

}  // namespace zorvane::xtypes
