// Checking values against the types that are to hold them.
#include "xtypes/dynamic_value_fit.hpp"

#include <algorithm>
#include <limits>

#include "common/utf.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_list_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {
namespace {

using ValueKind = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;
using Fitted = std::optional<DynamicValue>;

// Drops the conversion's error: callers of the fitting functions learn only that a value does not
// fit, not why. `K` must be the kind that stores a `T`.
template <ValueKind K, class T>
Fitted make_from(const tl::expected<T, DynamicError>& converted) {
  if (!converted) return std::nullopt;
  return DynamicValue::make<K>(*converted);
}

// Char8 and Char16 both yield a Char8 value, which holds the full code point; `max` is what
// separates them. 0x20AC is refused for the first and accepted for the second.
Fitted fit_char(const DynamicValue& v, char32_t max) {
  auto c = v.as_char();
  if (!c || *c > max) return std::nullopt;
  return DynamicValue::make<ValueKind::Char8>(*c);
}

// Each primitive maps to one fixed value kind, whatever kind came in, and `pack_elements` depends
// on that. Whether a value converts at all is left to the `as_` functions.
Fitted fit_primitive(PrimitiveKind kind, const DynamicValue& v) {
  switch (kind) {
    case PrimitiveKind::Boolean:
      return make_from<ValueKind::Boolean>(v.as_bool());
    case PrimitiveKind::Byte:
      return make_from<ValueKind::Byte>(v.as_u8());
    case PrimitiveKind::Int8:
      return make_from<ValueKind::Int8>(v.as_i8());
    case PrimitiveKind::Int16:
      return make_from<ValueKind::Int16>(v.as_i16());
    case PrimitiveKind::Int32:
      return make_from<ValueKind::Int32>(v.as_i32());
    case PrimitiveKind::Int64:
      return make_from<ValueKind::Int64>(v.as_i64());
    case PrimitiveKind::Uint8:
      return make_from<ValueKind::Uint8>(v.as_u8());
    case PrimitiveKind::Uint16:
      return make_from<ValueKind::Uint16>(v.as_u16());
    case PrimitiveKind::Uint32:
      return make_from<ValueKind::Uint32>(v.as_u32());
    case PrimitiveKind::Uint64:
      return make_from<ValueKind::Uint64>(v.as_u64());
    case PrimitiveKind::Float32:
      return make_from<ValueKind::Float32>(v.as_f32());
    // Float128 shares the double of Float64; the encoder widens it when writing.
    case PrimitiveKind::Float64:
    case PrimitiveKind::Float128:
      return make_from<ValueKind::Float64>(v.as_f64());
    case PrimitiveKind::Char8:
      // Written in one octet.
      return fit_char(v, 0xFF);
    case PrimitiveKind::Char16:
      return fit_char(v, 0xFFFF);
  }
  return std::nullopt;
}

// Both text kinds hold UTF-8; the bound counts octets of a string, code units of a wide one.
template <ValueKind K>
Fitted fit_text(const DynamicValue& v, const std::optional<std::uint32_t>& bound) {
  auto text = v.as_string();
  if (!text || !common::is_valid_utf8(*text)) return std::nullopt;
  // The validity check above comes first, so only valid text is measured. With a bound of 1, "é"
  // is refused as a string, since it takes two octets, but fits as a wide string, where it is one
  // code unit.
  const std::size_t length = K == ValueKind::String ? text->size() : common::utf16_length(*text);
  if (bound && length > *bound) return std::nullopt;
  return DynamicValue::make<K>(std::move(*text));
}

// The number must fit the width, and a given name must belong to a literal with that same number.
// Without a name, the matching literal's name is filled in. A number that no literal has is still
// accepted, but stays nameless.
Fitted fit_enum(const EnumDescriptor& e, DynamicValue v) {
  auto* value = v.get_if<ValueKind::Enum>();
  if (value == nullptr) return std::nullopt;
  const std::int32_t n = value->value;
  // The range is signed: with a bit bound of 8, 127 fits and 128 does not. Above 16 bits every
  // 32-bit number passes.
  const bool in_width = e.bit_bound <= 8    ? n >= -128 && n <= 127
                        : e.bit_bound <= 16 ? n >= -32768 && n <= 32767
                                            : true;
  if (!in_width) return std::nullopt;
  if (!value->name.empty()) {
    const auto* literal = e.find_literal_by_name(value->name);
    if (literal == nullptr || literal->value != n) return std::nullopt;
  } else if (const auto* literal = e.find_literal_by_value(n)) {
    value->name = literal->name;
  }
  return v;
}

// No bit at or above the width may be set.
template <ValueKind K>
Fitted fit_bits(DynamicValue v, std::uint32_t width) {
  // The width is tested first because shifting a 64-bit number by 64 or more is undefined. With
  // width 4, 0x0F passes, while 0x1F leaves 1 after the shift and is refused.
  const auto* bits = v.get_if<K>();
  if (bits == nullptr || (width < 64 && (*bits >> width) != 0)) return std::nullopt;
  return v;
}

// The discriminator has to be fitted first: its fitted form yields the label, the label selects
// the member, and only the member tells which type the value must fit. A label that selects no
// member refuses the whole union. Parts are moved out of `v`, so the result is built anew.
Fitted fit_union(const UnionDescriptor& u, DynamicValue v) {
  auto* parts = v.get_if<ValueKind::Union>();
  if (parts == nullptr) return std::nullopt;
  auto discriminator = fit_value(*u.discriminator_type, std::move((*parts)->discriminator));
  if (!discriminator) return std::nullopt;
  auto label = union_discriminator_label(*discriminator);
  if (!label) return std::nullopt;
  auto member = select_union_member(u.members, *label);
  if (!member) return std::nullopt;
  auto value = fit_value((*member)->member_type, std::move((*parts)->value));
  if (!value) return std::nullopt;
  return DynamicValue::make_union(std::move(*discriminator), std::move(*value));
}

// Characters of a packed list within what their element type writes.
bool codes_fit(const DynamicList& list, PrimitiveKind element) {
  const char32_t max = element == PrimitiveKind::Char16 ? 0xFFFF : 0xFF;
  // Dereferenced without a check: the list must already be packed as Char8, which `pack_elements`
  // has established before calling.
  const auto& codes = *list.packed_elements<ValueKind::Char8>();
  return std::all_of(codes.begin(), codes.end(), [max](char32_t c) { return c <= max; });
}

// The elements of `list` fitted to `element` and packed as `kind`, the kind of the values
// `fit_primitive` makes for it.
bool pack_elements(PrimitiveKind element, DynamicValueKind kind, DynamicList& list) {
  // A list already packed in the right kind needs no conversion. Characters are the exception,
  // because Char8 and Char16 lists share one kind and a code may be too large for the narrower
  // type.
  if (list.packed_kind() == kind) return kind != ValueKind::Char8 || codes_fit(list, element);
  // Turns the run-time kind into the constant `K`, which the element type of the vector depends
  // on.
  return with_packed_kind(kind, [&](auto k) {
    constexpr ValueKind K = decltype(k)::value;
    std::vector<PackedElement<K>> packed;
    packed.reserve(list.size());
    const std::vector<DynamicValue>* objects = list.value_objects();
    for (std::size_t i = 0; i < list.size(); ++i) {
      auto fitted = objects != nullptr ? fit_primitive(element, (*objects)[i])
                                       : fit_primitive(element, *list.get(i));
      const auto* native = fitted ? fitted->template get_if<K>() : nullptr;
      // One element that does not fit refuses the list. The new vector is separate, so `list` is
      // replaced only after all elements have passed.
      if (native == nullptr) return false;
      packed.push_back(static_cast<PackedElement<K>>(*native));
    }
    list = DynamicList::packed<K>(std::move(packed));
    return true;
  });
}

// Packs primitive elements where a packed kind exists and otherwise fits them one by one in place.
// A failure midway leaves moved-from items in the list, so callers must discard it; the sequence
// and array functions do so by returning nothing.
bool fit_elements(const DynamicTypeKind& element, DynamicList& list) {
  if (auto kind = packed_kind_for(element)) {
    return pack_elements(*element.get_if<Tag::Primitive>(), *kind, list);
  }
  for (DynamicValue& item : list.values()) {
    auto fitted = fit_value(element, std::move(item));
    if (!fitted) return false;
    item = std::move(*fitted);
  }
  return true;
}

// The bound is a maximum, and without one any length passes. An empty sequence fits.
Fitted fit_sequence(const SequenceKind& s, DynamicValue v) {
  auto* list = v.get_if<ValueKind::Sequence>();
  if (list == nullptr || (s.bound && list->size() > *s.bound)) return std::nullopt;
  if (!fit_elements(*s.element_type, *list)) return std::nullopt;
  return v;
}

// Unlike a sequence, an array needs exactly the number of elements its dimensions give: 2 by 3
// takes a single list of six. Dimensions without a valid count refuse every value.
Fitted fit_array(const ArrayKind& a, DynamicValue v) {
  auto* list = v.get_if<ValueKind::Array>();
  if (list == nullptr) return std::nullopt;
  auto count = array_element_count(a.dimensions);
  if (!count || list->size() != *count) return std::nullopt;
  if (!fit_elements(*a.element_type, *list)) return std::nullopt;
  return v;
}

Fitted fit_map(const MapKind& m, DynamicValue v) {
  auto* entries = v.get_if<ValueKind::Map>();
  if (entries == nullptr || (m.bound && entries->size() > *m.bound)) return std::nullopt;
  for (auto& [key, value] : *entries) {
    auto k = fit_value(*m.key_type, std::move(key));
    // The value is fitted only if the key was, so a single test covers both. Nothing is assigned
    // back to the entry until both have passed.
    auto val = k ? fit_value(*m.value_type, std::move(value)) : std::nullopt;
    if (!val) return std::nullopt;
    key = std::move(*k);
    value = std::move(*val);
  }
  return v;
}

// The same type, whether built once and shared or built again from the same type object.
bool same_type(const DynamicType& a, const DynamicType& b) {
  // Ordered from cheap to costly: same object, equal hashes, then comparison of the whole type
  // objects. Unequal or missing hashes do not settle the matter; they only lead on to the full
  // comparison.
  if (&a == &b) return true;
  const TypeIdentifier& ia = a.type_identifier();
  const TypeIdentifier& ib = b.type_identifier();
  if (ia.is_hashed() && ib.is_hashed() && ia.hash() == ib.hash()) return true;
  return a.type_object() == b.type_object();
}

// A reference to anything but a structure is followed and fitted as its target. For a structure,
// the sample must carry the same type as the reference; its members are not fitted again here.
Fitted fit_referenced(const TypeRefKind& ref, DynamicValue v) {
  const DynamicTypeKind& target = ref.type->kind();
  if (target.tag() != Tag::Struct) return fit_value(target, std::move(v));
  const DynamicData* data = v.struct_data();
  if (data == nullptr || !same_type(*data->dynamic_type(), *ref.type)) return std::nullopt;
  return v;
}

}  // namespace

// Entry point, and the function that nested types come back to. The value is taken by copy or move
// and the fitted one returned, which callers must use in its place: primitives come back in the
// declared kind, enums may gain a name and lists may be packed. An empty result means the value
// does not fit.
std::optional<DynamicValue> fit_value(const DynamicTypeKind& type, DynamicValue value) {
  switch (type.tag()) {
    case Tag::Primitive:
      return fit_primitive(*type.get_if<Tag::Primitive>(), value);
    case Tag::String:
      return fit_text<ValueKind::String>(value, type.get_if<Tag::String>()->bound);
    case Tag::WString:
      return fit_text<ValueKind::WString>(value, type.get_if<Tag::WString>()->bound);
    case Tag::Struct:
      // Only top-level types are inline structures; nothing identifies a sample of one.
      if (value.kind() != ValueKind::Struct) return std::nullopt;
      return value;
    case Tag::Enum:
      return fit_enum(*type.get_if<Tag::Enum>(), std::move(value));
    case Tag::Union:
      return fit_union(*type.get_if<Tag::Union>(), std::move(value));
    case Tag::Bitmask:
      return fit_bits<ValueKind::Bitmask>(std::move(value), type.get_if<Tag::Bitmask>()->bit_bound);
    case Tag::Bitset:
      return fit_bits<ValueKind::Bitset>(std::move(value), type.get_if<Tag::Bitset>()->total_bits);
    case Tag::Sequence:
      return fit_sequence(*type.get_if<Tag::Sequence>(), std::move(value));
    case Tag::Array:
      return fit_array(*type.get_if<Tag::Array>(), std::move(value));
    case Tag::Map:
      return fit_map(*type.get_if<Tag::Map>(), std::move(value));
    case Tag::ExternalType:
      // Nothing is known of the type: the value is taken as it is.
      return value;
    case Tag::TypeRef:
      return fit_referenced(*type.get_if<Tag::TypeRef>(), std::move(value));
  }
  return std::nullopt;
}

}  // namespace zorvane::xtypes
