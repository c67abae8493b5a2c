// The value layouts both editions share; where they differ (8-byte alignment, DHEADERs, union
// and structure forms) the writer type decides.
#include <fmt/format.h>

#include "serialize/cdr/primitives.hpp"
#include "xtypes/binary128_internal.hpp"
#include "xtypes/dynamic_member_write_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {
namespace {

using ValueKind = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;
using serialize::SerializeError;
using serialize::SerializeResult;
using serialize::cdr::CdrWriter;

TextResult<void> encode_failure(std::string text) { return tl::unexpected(std::move(text)); }

// Keeps only the low `width` bytes of `v`: 0x1234 with width 1 goes out as 0x34. Widths other than
// 1, 2 and 4 take the 64-bit branch, so callers must pass a width computed from the declared type.
void write_uint(CdrWriter& w, std::uint64_t v, std::size_t width) {
  switch (width) {
    case 1:
      w.write_u8(static_cast<std::uint8_t>(v));
      return;
    case 2:
      w.write_u16(static_cast<std::uint16_t>(v));
      return;
    case 4:
      w.write_u32(static_cast<std::uint32_t>(v));
      return;
    default:
      w.write_u64(v);
  }
}

// Turns the bit bound into octets: 8 gives 1, 9 gives 2, 17 gives 4. `target()` is used so that a
// referenced enum gets the same width as an inline one. When the declared type is no enum, the
// value is written in 4 octets.
std::size_t enum_width(const DynamicTypeKind& declared) {
  const auto* e = declared.target().get_if<Tag::Enum>();
  if (e == nullptr) return 4;
  return e->bit_bound <= 8 ? 1 : e->bit_bound <= 16 ? 2 : 4;
}

// Falls back to 8 octets when the declared type is no bitmask, the widest form `write_uint` has,
// so that no set bit is cut off. `bitset_width` follows the same rule with the total of its field
// bits.
std::size_t bitmask_width(const DynamicTypeKind& declared) {
  const auto* b = declared.target().get_if<Tag::Bitmask>();
  return b == nullptr ? 8 : width_of_bits(b->bit_bound);
}

std::size_t bitset_width(const DynamicTypeKind& declared) {
  const auto* b = declared.target().get_if<Tag::Bitset>();
  return b == nullptr ? 8 : width_of_bits(b->total_bits);
}

// Looks at the declared type itself first and follows a reference only when there is one, so an
// alias of a primitive counts as that primitive.
bool declared_primitive(const DynamicTypeKind& declared, PrimitiveKind kind) {
  const auto* p = declared.get_if<Tag::Primitive>();
  if (p == nullptr && declared.tag() == Tag::TypeRef)
    p = declared.target().get_if<Tag::Primitive>();
  return p != nullptr && *p == kind;
}

// Float128 has no value kind of its own here: the value is held as a double and widened only at
// this point, when the declared type asks for it.
void write_float64(CdrWriter& w, double v, const DynamicTypeKind& declared) {
  if (!declared_primitive(declared, PrimitiveKind::Float128)) {
    w.write_f64(v);
    return;
  }
  // 16 bytes, aligned as the largest value the writer aligns.
  const Binary128 quad = binary128_from_double(v);
  // `write_u64` can order the octets only within one half, so the halves themselves must be
  // swapped to suit the writer: high half first for big-endian, low half first for little-endian.
  // Otherwise the 16 octets would not read as one number.
  w.write_u64(w.big_endian() ? quad.high : quad.low);
  w.write_u64(w.big_endian() ? quad.low : quad.high);
}

// The union's descriptor and the form it is written in: a reference carries the extensibility
// of the referenced type, an inline union is final.
struct UnionForm {
  // Null when the declared type is not a union; `union_value` reports that as a type mismatch.
  const UnionDescriptor* type = nullptr;
  ExtensibilityKind extensibility = ExtensibilityKind::Final;
};

UnionForm union_form(const DynamicTypeKind& declared) {
  if (const auto* u = declared.get_if<Tag::Union>()) return {u, ExtensibilityKind::Final};
  if (const auto* ref = declared.get_if<Tag::TypeRef>()) {
    if (const auto* u = ref->type->kind().get_if<Tag::Union>()) {
      return {u, ref->type->extensibility()};
    }
  }
  return {};
}

}  // namespace

TextResult<void> nesting_exceeded() {
  return encode_failure(fmt::format("Value nesting exceeds {} levels", kMaxValueNesting));
}

// Decides whether a collection needs a DHEADER in XCDR2. Strings count as non-primitive, while
// enums, bitmasks and bitsets count as primitive, also when reached through a reference.
bool is_primitive_like(const DynamicTypeKind& type) {
  switch (type.target().tag()) {
    case Tag::Primitive:
    case Tag::Enum:
    case Tag::Bitmask:
    case Tag::Bitset:
      return true;
    default:
      return false;
  }
}

// Has three outcomes: a null pointer without error for an optional member, which is then written
// as absent; a pointer to the type's default for any other member; or an error when no default can
// be made. The default lives in `storage`, so the pointer is good only as long as the caller keeps
// `storage` alive and unchanged.
TextResult<const DynamicValue*> absent_member_value(const MemberDescriptor& member,
                                                    std::optional<DynamicValue>& storage) {
  if (member.is_optional) return nullptr;
  auto made = DynamicValue::default_for_type(member.member_type);
  if (!made) return tl::unexpected(made.error().to_string());
  return &storage.emplace(std::move(*made));
}

// Reduces the discriminator to a label and picks the branch by it. Either step can fail, and
// `union_value` then stops before a single octet of the union is written.
TextResult<const UnionMemberDescriptor*> union_branch(const UnionDescriptor& type,
                                                      const DynamicValue& discriminator) {
  auto label = union_discriminator_label(discriminator);
  if (!label) return tl::unexpected(std::move(label.error()));
  return select_union_member(type.members, *label);
}

// Recursive centre of the encoder. The kind of the value picks the case, while the declared type
// settles widths and element types. `write_plain_value` gets the first try, and the switch handles
// what it declines. `depth` is the level of the value being written; a step into a nested value
// checks `depth + 1` first, which bounds the recursion.
template <class W>
TextResult<void> DynamicEncoder<W>::value(const DynamicValue& v, const DynamicTypeKind& declared,
                                          std::size_t depth) {
  if (write_plain_value(w_, v, declared)) return {};
  switch (v.kind()) {
    case ValueKind::Boolean:
    case ValueKind::Int8:
    case ValueKind::Uint8:
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Uint16:
    case ValueKind::Int32:
    case ValueKind::Uint32:
    case ValueKind::Float32:
    case ValueKind::Int64:
    case ValueKind::Uint64:
    case ValueKind::String:
      break;  // written above
    case ValueKind::Float64:
      write_float64(w_, *v.get_if<ValueKind::Float64>(), declared);
      break;
    // Characters of both widths share this kind, so only the declared type tells one octet from
    // two. The casts cut silently: U+20AC keeps both octets as Char16, but as Char8 only 0xAC
    // would remain. Values must therefore have been fitted to the type beforehand.
    case ValueKind::Char8: {
      const char32_t code = *v.get_if<ValueKind::Char8>();
      if (declared_primitive(declared, PrimitiveKind::Char16)) {
        w_.write_u16(static_cast<std::uint16_t>(code));
      } else {
        w_.write_u8(static_cast<std::uint8_t>(code));
      }
      break;
    }
    case ValueKind::WString:
      serialize::cdr::write_wstring(w_, *v.get_if<ValueKind::WString>());
      break;
    case ValueKind::Enum:
      // Going through the unsigned 32-bit form keeps two's complement when narrowed: -2 becomes
      // 0xFFFFFFFE, and a one-octet enum writes 0xFE, which is -2 again.
      write_uint(w_, static_cast<std::uint32_t>(v.get_if<ValueKind::Enum>()->value),
                 enum_width(declared));
      break;
    case ValueKind::Bitmask:
      write_uint(w_, *v.get_if<ValueKind::Bitmask>(), bitmask_width(declared));
      break;
    case ValueKind::Bitset:
      write_uint(w_, *v.get_if<ValueKind::Bitset>(), bitset_width(declared));
      break;
    // Succeeds without writing anything.
    case ValueKind::Null:
      break;
    // Writes a presence octet, 1 followed by the value or 0 alone. The wrapper has no declared
    // type of its own, so `declared` is passed on unchanged and describes the inner value.
    case ValueKind::Optional: {
      const DynamicValue* inner = v.optional_value();
      w_.write_u8(inner == nullptr ? 0 : 1);
      if (inner == nullptr) break;
      if (auto nested = check_nesting(depth + 1); !nested) return nested;
      return value(*inner, declared, depth + 1);
    }
    case ValueKind::Union:
      return union_value(*v.union_value(), declared, depth);
    case ValueKind::Struct:
      // The level is checked and raised here because `structure` does neither. `union_value`,
      // `elements` and `map` check for themselves and so receive the unraised `depth`.
      if (auto nested = check_nesting(depth + 1); !nested) return nested;
      return structure(*v.struct_data(), depth + 1);
    case ValueKind::Sequence: {
      const auto* type = declared.get_if<Tag::Sequence>();
      if (type == nullptr) return encode_failure("type mismatch: expected Sequence");
      return elements(*v.get_if<ValueKind::Sequence>(), *type->element_type, true, depth);
    }
    case ValueKind::Array: {
      const auto* type = declared.get_if<Tag::Array>();
      if (type == nullptr) return encode_failure("type mismatch: expected Array");
      // The number of elements is part of an array's type, so no count precedes them, unlike for a
      // sequence.
      return elements(*v.get_if<ValueKind::Array>(), *type->element_type, false, depth);
    }
    case ValueKind::Map: {
      const auto* type = declared.get_if<Tag::Map>();
      if (type == nullptr) return encode_failure("type mismatch: expected Map");
      return map(*v.get_if<ValueKind::Map>(), *type, depth);
    }
  }
  return {};
}

// The two editions lay out structure bodies differently. Each body writer is handed this encoder,
// so that it can write members through it.
template <class W>
TextResult<void> DynamicEncoder<W>::structure(const DynamicData& sample, std::size_t depth) {
  if constexpr (kIsXcdr2Writer<W>) {
    return write_struct_body_xcdr2(*this, sample, depth);
  } else {
    return write_struct_body_xcdr1(*this, sample, depth);
  }
}

// Lets the writer put its member header around a value that this encoder writes. The writer's
// callback must return a `SerializeError`, so a text error from `value` is wrapped on the way in
// and becomes text again on the way out.
template <class W>
TextResult<void> DynamicEncoder<W>::member(std::uint32_t member_id, bool must_understand,
                                           const DynamicValue& v, const DynamicTypeKind& declared,
                                           std::size_t depth) {
  auto step = [&](W&) -> SerializeResult<void> {
    auto written = value(v, declared, depth);
    if (!written) return tl::unexpected(SerializeError::serialization(std::move(written.error())));
    return {};
  };
  SerializeResult<void> r;
  if constexpr (kIsXcdr2Writer<W>) {
    r = w_.write_member(member_id, must_understand, serialize::cdr::LengthHint::None, step);
  } else {
    r = w_.write_member(member_id, must_understand, step);
  }
  if (!r) return encode_failure(r.error().to_string());
  return {};
}

// The branch comes from the discriminator alone, and `u.value` is then written as that branch's
// type; the two must already agree.
template <class W>
TextResult<void> DynamicEncoder<W>::union_value(const UnionValue& u,
                                                const DynamicTypeKind& declared,
                                                std::size_t depth) {
  const UnionForm form = union_form(declared);
  if (form.type == nullptr) return encode_failure("type mismatch: expected Union");
  if (auto nested = check_nesting(depth + 1); !nested) return nested;
  auto branch = union_branch(*form.type, u.discriminator);
  if (!branch) return encode_failure(std::move(branch.error()));
  const DynamicTypeKind& discriminator_type = *form.type->discriminator_type;
  const DynamicTypeKind& branch_type = (*branch)->member_type;
  // Final unions, and unions of every extensibility under XCDR1, are the bare discriminator
  // followed by the branch, with no header.
  if (!kIsXcdr2Writer<W> || form.extensibility == ExtensibilityKind::Final) {
    if (auto d = value(u.discriminator, discriminator_type, depth + 1); !d) return d;
    return value(u.value, branch_type, depth + 1);
  }
  if constexpr (kIsXcdr2Writer<W>) {
    // The length is known only once the contents are written, so room is reserved now and
    // `finish_dheader` completes it. An error return skips that step, so the output of a failed
    // call is not a complete value.
    const std::size_t dheader = w_.reserve_dheader();
    // An appendable union places discriminator and branch plainly behind the DHEADER. Otherwise
    // each gets a member header: id 0 for the discriminator, the branch's own id for the value.
    if (form.extensibility == ExtensibilityKind::Appendable) {
      if (auto d = value(u.discriminator, discriminator_type, depth + 1); !d) return d;
      if (auto b = value(u.value, branch_type, depth + 1); !b) return b;
    } else {
      // The branch is known to other readers by its member id.
      if (auto d = member(0, false, u.discriminator, discriminator_type, depth + 1); !d) return d;
      if (auto b = member((*branch)->member_id, false, u.value, branch_type, depth + 1); !b) {
        return b;
      }
    }
    w_.finish_dheader(dheader);
  }
  return {};
}

// Shared by sequences and arrays. The order is DHEADER, count, elements, so the DHEADER spans the
// count too. In XCDR2 a sequence of three Int32 is the count 3 and 12 octets, without DHEADER; a
// sequence of two strings has a DHEADER before its count 2.
template <class W>
TextResult<void> DynamicEncoder<W>::elements(const DynamicList& list,
                                             const DynamicTypeKind& element, bool counted,
                                             std::size_t depth) {
  if (auto nested = check_nesting(depth + 1); !nested) return nested;
  // XCDR2 lets a reader skip a collection of non-primitive elements by its DHEADER.
  std::optional<std::size_t> dheader;
  if (kIsXcdr2Writer<W> && !is_primitive_like(element)) {
    if constexpr (kIsXcdr2Writer<W>) dheader = w_.reserve_dheader();
  }
  if (counted) {
    // Checked before the cast, so that a size beyond the limit is an error and not a shortened
    // count.
    if (auto fits = serialize::cdr::check_sequence_length(list.size()); !fits) {
      return encode_failure(fits.error().to_string());
    }
    w_.write_u32(static_cast<std::uint32_t>(list.size()));
  }
  // A list holds either value objects or packed native elements. Objects go one by one through
  // `value`; packed ones are tried as a block first. The loop after a declined block starts at
  // element 0, so `write_packed_elements` must have written nothing when it returns false.
  if (const auto* objects = list.value_objects()) {
    for (const DynamicValue& item : *objects) {
      if (auto r = value(item, element, depth + 1); !r) return r;
    }
  } else if (!write_packed_elements(w_, list, element)) {
    // Packed as another kind than the element type's (a value written alone, not through a
    // sample): the bytes follow each value's kind, as they would for value objects.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (auto r = value(*list.get(i), element, depth + 1); !r) return r;
    }
  }
  if constexpr (kIsXcdr2Writer<W>) {
    if (dheader) w_.finish_dheader(*dheader);
  }
  return {};
}

// One non-primitive side is enough for a DHEADER in XCDR2: Int32 to String has one, Int32 to an
// enum has none. Entries go out in the order of the vector, each key directly before its value.
template <class W>
TextResult<void> DynamicEncoder<W>::map(const std::vector<DynamicValue::MapEntry>& entries,
                                        const MapKind& type, std::size_t depth) {
  if (auto nested = check_nesting(depth + 1); !nested) return nested;
  std::optional<std::size_t> dheader;
  if (kIsXcdr2Writer<W> &&
      !(is_primitive_like(*type.key_type) && is_primitive_like(*type.value_type))) {
    if constexpr (kIsXcdr2Writer<W>) dheader = w_.reserve_dheader();
  }
  if (auto fits = serialize::cdr::check_sequence_length(entries.size()); !fits) {
    return encode_failure(fits.error().to_string());
  }
  w_.write_u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [key, item] : entries) {
    if (auto k = value(key, *type.key_type, depth + 1); !k) return k;
    if (auto v = value(item, *type.value_type, depth + 1); !v) return v;
  }
  if constexpr (kIsXcdr2Writer<W>) {
    if (dheader) w_.finish_dheader(*dheader);
  }
  return {};
}

// The member templates are defined in this source file, so other sources can link only against the
// writers instantiated here. Another writer type needs its own line.
template class DynamicEncoder<Xcdr1Writer>;
template class DynamicEncoder<Xcdr2Writer>;

// Entry point for a value written alone, without a sample around it. Nesting is counted from 0 at
// this value.
TextResult<void> serialize_value(Xcdr1Writer& w, const DynamicValue& value,
                                 const DynamicTypeKind& declared) {
  DynamicEncoder<Xcdr1Writer> e(w);
  return e.value(value, declared, 0);
}

TextResult<void> serialize_value(Xcdr2Writer& w, const DynamicValue& value,
                                 const DynamicTypeKind& declared) {
  DynamicEncoder<Xcdr2Writer> e(w);
  return e.value(value, declared, 0);
}

}  // namespace zorvane::xtypes
