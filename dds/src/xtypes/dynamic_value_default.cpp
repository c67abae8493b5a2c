// The values written for members that a sample lacks.
#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_packed_internal.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::xtypes {
namespace {

using ValueKind = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;
using ValueResult = tl::expected<DynamicValue, DynamicError>;

// The kind is spelled out for each case because some share a storage type: `Byte` and `Uint8` both
// hold a `std::uint8_t` and differ only in the index `make` sets.
DynamicValue primitive_default(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::Boolean:
      return DynamicValue::make<ValueKind::Boolean>(false);
    case PrimitiveKind::Byte:
      return DynamicValue::make<ValueKind::Byte>(0);
    case PrimitiveKind::Int8:
      return DynamicValue::make<ValueKind::Int8>(0);
    case PrimitiveKind::Int16:
      return DynamicValue::make<ValueKind::Int16>(0);
    case PrimitiveKind::Int32:
      return DynamicValue::make<ValueKind::Int32>(0);
    case PrimitiveKind::Int64:
      return DynamicValue::make<ValueKind::Int64>(0);
    case PrimitiveKind::Uint8:
      return DynamicValue::make<ValueKind::Uint8>(0);
    case PrimitiveKind::Uint16:
      return DynamicValue::make<ValueKind::Uint16>(0);
    case PrimitiveKind::Uint32:
      return DynamicValue::make<ValueKind::Uint32>(0);
    case PrimitiveKind::Uint64:
      return DynamicValue::make<ValueKind::Uint64>(0);
    case PrimitiveKind::Float32:
      return DynamicValue::make<ValueKind::Float32>(0.0f);
    case PrimitiveKind::Float64:
    case PrimitiveKind::Float128:
      return DynamicValue::make<ValueKind::Float64>(0.0);
    case PrimitiveKind::Char8:
    case PrimitiveKind::Char16:
      break;
  }
  return DynamicValue::make<ValueKind::Char8>(char32_t{0});
}

// The default literal, else the first one: a value of the enumeration, which 0 need not be.
DynamicValue enum_default(const EnumDescriptor& e) {
  auto is_default = [](const EnumLiteralDescriptor& l) { return l.is_default; };
  auto literal = std::find_if(e.literals.begin(), e.literals.end(), is_default);
  // With RED = 1 and GREEN = 2 and no default marked, this picks RED. The second test for the end
  // is true only for an enumeration without literals, which gets a nameless 0.
  if (literal == e.literals.end()) literal = e.literals.begin();
  if (literal == e.literals.end()) return DynamicValue::make_enum(std::string(), 0);
  return DynamicValue::make_enum(literal->name, literal->value);
}

// Meant for types narrower than 64 bits. With `std::uint64_t` the comparison would turn a negative
// label into a large unsigned number, so the `Uint64` case does not use it.
template <class T>
bool fits(std::int64_t label) {
  return label >= std::numeric_limits<T>::min() && label <= std::numeric_limits<T>::max();
}

// The discriminator value of a union whose label is `label`, when the discriminator type can
// hold it; its label is `label` again.
std::optional<DynamicValue> discriminator_for(const DynamicTypeKind& type, std::int64_t label) {
  const DynamicTypeKind& target = type.target();
  if (const auto* e = target.get_if<Tag::Enum>()) {
    // Checked before the cast, which would otherwise fold a label such as 4294967297 onto 1 and
    // find the wrong literal.
    if (!fits<std::int32_t>(label)) return std::nullopt;
    const auto* literal = e->find_literal_by_value(static_cast<std::int32_t>(label));
    // A number that no literal has is refused, so the discriminator made is one the enumeration
    // defines.
    if (literal == nullptr) return std::nullopt;
    return DynamicValue::make_enum(literal->name, literal->value);
  }
  const auto* p = target.get_if<Tag::Primitive>();
  if (p == nullptr) return std::nullopt;
  switch (*p) {
    case PrimitiveKind::Boolean:
      // Any other label would have to become true or false, whose label is then no longer the one
      // asked for.
      if (label != 0 && label != 1) return std::nullopt;
      return DynamicValue::make<ValueKind::Boolean>(label == 1);
    case PrimitiveKind::Int8:
      if (!fits<std::int8_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Int8>(label);
    case PrimitiveKind::Int16:
      if (!fits<std::int16_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Int16>(label);
    case PrimitiveKind::Int32:
      if (!fits<std::int32_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Int32>(label);
    case PrimitiveKind::Int64:
      return DynamicValue::make<ValueKind::Int64>(label);
    case PrimitiveKind::Uint8:
      if (!fits<std::uint8_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Uint8>(label);
    case PrimitiveKind::Uint16:
      if (!fits<std::uint16_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Uint16>(label);
    case PrimitiveKind::Uint32:
      if (!fits<std::uint32_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Uint32>(label);
    case PrimitiveKind::Uint64:
      // The label of a `Uint64` is its bits taken as signed.
      return DynamicValue::make<ValueKind::Uint64>(static_cast<std::uint64_t>(label));
    case PrimitiveKind::Byte:
      if (!fits<std::uint8_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Byte>(label);
    case PrimitiveKind::Char8:
      // A character is held as a `char32_t`, which could take far more than one byte; the check is
      // on the width of the declared type instead.
      if (!fits<std::uint8_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Char8>(static_cast<char32_t>(label));
    case PrimitiveKind::Char16:
      if (!fits<std::uint16_t>(label)) return std::nullopt;
      return DynamicValue::make<ValueKind::Char8>(static_cast<char32_t>(label));
    // Floating-point kinds cannot serve as a discriminator.
    default:
      return std::nullopt;
  }
}

// A discriminator together with the member it selects. `member` points into the union's
// descriptor, which must outlive the branch, and is not null.
struct Branch {
  DynamicValue discriminator;
  const UnionMemberDescriptor* member;
};

// Each listed label with the member that lists it first, which is the member it selects.
using FirstListing = std::unordered_map<std::int64_t, const UnionMemberDescriptor*>;

// `try_emplace` leaves an existing entry alone, and that is what makes the first listing win: with
// labels {1, 2} and then {2, 3}, label 2 stays with the first member. The map points into
// `u.members`.
FirstListing first_listing(const UnionDescriptor& u) {
  FirstListing first;
  for (const auto& member : u.members) {
    for (const std::int32_t label : member.labels) first.try_emplace(label, &member);
  }
  return first;
}

// Labels that select the default member without being listed: an enum's literals, or the
// numbers from 0 up, enough of them that one is free, then as many below 0.
std::vector<std::int64_t> free_labels(const UnionDescriptor& u, const FirstListing& listed) {
  std::vector<std::int64_t> candidates;
  if (const auto* e = u.discriminator_type->target().get_if<Tag::Enum>()) {
    for (const auto& literal : e->literals) candidates.push_back(literal.value);
  } else {
    const auto n = static_cast<std::int64_t>(listed.size());
    // Among the n + 1 numbers from 0 to n at least one is unlisted. It may still not fit the
    // discriminator: if 0 to 127 are listed for an `Int8`, the free one is 128, and only the
    // negative candidates, from -1 down, can be used.
    for (std::int64_t c = 0; c <= n; ++c) candidates.push_back(c);
    for (std::int64_t c = 1; c <= n + 1; ++c) candidates.push_back(-c);
  }
  std::erase_if(candidates, [&](std::int64_t c) { return listed.contains(c); });
  return candidates;
}

// The labels are tried in the order given, and an empty list gives no branch. The caller must make
// sure that they select `member`, as this is not checked here.
std::optional<Branch> first_holdable(const UnionDescriptor& u, const UnionMemberDescriptor* member,
                                     std::span<const std::int64_t> labels) {
  for (const std::int64_t label : labels) {
    if (auto discriminator = discriminator_for(*u.discriminator_type, label)) {
      return Branch{std::move(*discriminator), member};
    }
  }
  return std::nullopt;
}

// The default-labelled member, else the member of the first label the discriminator can hold.
std::optional<Branch> default_branch(const UnionDescriptor& u) {
  const FirstListing listed = first_listing(u);
  auto is_default = [](const UnionMemberDescriptor& m) { return m.is_default; };
  auto def = std::find_if(u.members.begin(), u.members.end(), is_default);
  if (def != u.members.end()) {
    // Its own labels, unless an earlier member lists them too.
    std::vector<std::int64_t> own;
    for (const std::int32_t label : def->labels) {
      // `at` cannot throw, since the map holds the labels of all members. A label that an earlier
      // member lists too would select that member, so it is left out.
      if (listed.at(label) == &*def) own.push_back(label);
    }
    if (auto branch = first_holdable(u, &*def, own)) return branch;
    // With a `Boolean` discriminator, members for 0 and 1 and a default without labels, the free
    // candidates are 2, -1, -2 and -3. None is a boolean, so the search goes on below and takes
    // the member for 0.
    if (auto branch = first_holdable(u, &*def, free_labels(u, listed))) return branch;
  }
  for (const auto& member : u.members) {
    for (const std::int32_t label : member.labels) {
      const std::int64_t one[] = {label};
      if (auto branch = first_holdable(u, listed.at(label), one)) return branch;
    }
  }
  return std::nullopt;
}

// The value is the default of the selected member's type, so the two parts of the union agree. An
// error from either part is returned as it is.
ValueResult union_default(const UnionDescriptor& u) {
  auto branch = default_branch(u);
  if (!branch) {
    // Nothing can be selected; the writers report it when they look for the member.
    auto discriminator = DynamicValue::default_for_type(*u.discriminator_type);
    if (!discriminator) return discriminator;
    return DynamicValue::make_union(std::move(*discriminator), DynamicValue());
  }
  auto value = DynamicValue::default_for_type(branch->member->member_type);
  if (!value) return value;
  return DynamicValue::make_union(std::move(branch->discriminator), std::move(*value));
}

ValueResult array_default(const ArrayKind& array) {
  // Nested arrays multiply: bound the elements of the whole chain before making any.
  std::vector<std::uint32_t> all_dimensions;
  const DynamicTypeKind* inner = nullptr;
  for (const ArrayKind* a = &array; a != nullptr; a = inner->get_if<Tag::Array>()) {
    // Follows arrays nested directly in one another and gathers their dimensions. An array of
    // 65536 arrays of 65536 elements is refused here, as 4294967296 is one over the limit although
    // each array alone is small.
    all_dimensions.insert(all_dimensions.end(), a->dimensions.begin(), a->dimensions.end());
    inner = &*a->element_type;
  }
  if (auto total = array_element_count(all_dimensions); !total) {
    return tl::unexpected(std::move(total.error()));
  }
  const auto count = static_cast<std::size_t>(*array_element_count(array.dimensions));
  // Primitive elements default to zero, which a packed list starts with.
  if (auto kind = packed_kind_for(*array.element_type)) {
    return DynamicValue::make<ValueKind::Array>(DynamicList::zeros(*kind, count));
  }
  // The element is made once and then copied into each place. For an array of arrays this call
  // comes back to `array_default` for the inner one.
  auto element = DynamicValue::default_for_type(*array.element_type);
  if (!element) return element;
  return DynamicValue::make<ValueKind::Array>(std::vector<DynamicValue>(count, *element));
}

ValueResult referenced_default(const TypeRefKind& ref) {
  const DynamicTypeKind& target = ref.type->kind();
  switch (target.tag()) {
    case Tag::Struct:
      // No member values are made, so a structure type that contains itself does not lead to
      // endless recursion.
      return DynamicValue::make_struct(DynamicData(ref.type));
    case Tag::Union:
      return union_default(*target.get_if<Tag::Union>());
    case Tag::Enum:
    case Tag::Bitmask:
    case Tag::Bitset:
      // Goes back with the resolved kind, so that a referenced type and an inline one share the
      // same default.
      return DynamicValue::default_for_type(target);
    default:
      return DynamicValue();
  }
}

}  // namespace

// The helpers call back into this function for element, member and discriminator types. Errors
// arise only in `array_default`, from its element count, and are passed up unchanged by the levels
// above.
ValueResult DynamicValue::default_for_type(const DynamicTypeKind& kind) {
  switch (kind.tag()) {
    case Tag::Primitive:
      return primitive_default(*kind.get_if<Tag::Primitive>());
    case Tag::String:
      return make<ValueKind::String>(std::string());
    case Tag::WString:
      return make<ValueKind::WString>(std::string());
    case Tag::Enum:
      return enum_default(*kind.get_if<Tag::Enum>());
    case Tag::Union:
      return union_default(*kind.get_if<Tag::Union>());
    case Tag::Bitmask:
      return make<ValueKind::Bitmask>(std::uint64_t{0});
    case Tag::Bitset:
      return make<ValueKind::Bitset>(std::uint64_t{0});
    case Tag::Sequence:
      return make<ValueKind::Sequence>(std::vector<DynamicValue>());
    case Tag::Array:
      return array_default(*kind.get_if<Tag::Array>());
    case Tag::Map:
      return make<ValueKind::Map>(std::vector<MapEntry>());
    case Tag::TypeRef:
      return referenced_default(*kind.get_if<Tag::TypeRef>());
    case Tag::Struct:
      // An inline structure kind has no type handle to make a sample of; members always refer
      // to structures through `TypeRef`.
    case Tag::ExternalType:
      break;
  }
  return DynamicValue();
}

}  // namespace zorvane::xtypes
