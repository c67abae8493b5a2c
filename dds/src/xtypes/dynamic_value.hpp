#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "xtypes/dynamic_error.hpp"
#include "xtypes/dynamic_list.hpp"
#include "xtypes/dynamic_value_kind.hpp"
#include "xtypes/indirect.hpp"

namespace zorvane::xtypes {

class DynamicData;
struct DynamicTypeKind;
struct UnionValue;

struct EnumValue {
  std::string name;
  std::int32_t value = 0;
  friend bool operator==(const EnumValue&, const EnumValue&) = default;
};

// One value of a dynamic sample's value tree. A plain value: copies are deep, except that a
// nested structure's type is shared. `Char16` members hold `Char8` values and `Float128`
// members `Float64` values; wide strings are held as UTF-8. Sequences and arrays hold their
// elements in a `DynamicList`, packed when the element type is primitive.
class DynamicValue {
 public:
  using Kind = DynamicValueKind;
  using MapEntry = std::pair<DynamicValue, DynamicValue>;
  // The alternatives in kind order (`Char8` a code point, `Array` all dimensions flattened,
  // `Map` in insertion order, duplicates allowed).
  using Storage =
      std::variant<bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t,
                   std::uint16_t, std::uint32_t, std::uint64_t, float, double, char32_t,
                   std::uint8_t, std::string, std::string, EnumValue, Indirect<UnionValue>,
                   std::uint64_t, std::uint64_t, Indirect<DynamicData>, DynamicList, DynamicList,
                   std::vector<MapEntry>, std::optional<Indirect<DynamicValue>>, std::monostate>;

  // `Null`.
  DynamicValue() = default;
  // The alternative at `I` made in place from `args`, so that a slot is filled without a move.
  template <std::size_t I, class... A>
  explicit DynamicValue(std::in_place_index_t<I> at, A&&... args)
      : value(at, std::forward<A>(args)...) {}
  DynamicValue(const DynamicValue& other);
  DynamicValue(DynamicValue&&) noexcept = default;
  DynamicValue& operator=(const DynamicValue& other);
  DynamicValue& operator=(DynamicValue&&) noexcept = default;
  ~DynamicValue() = default;

  // A value of kind `K` holding `payload` (of the alternative's type). `Union`, `Struct`,
  // `Optional` and `Enum` have their own makers.
  template <Kind K, class V>
  static DynamicValue make(V&& payload) {
    DynamicValue v;
    v.value.template emplace<static_cast<std::size_t>(K)>(std::forward<V>(payload));
    return v;
  }
  static DynamicValue make_enum(std::string name, std::int32_t value);
  static DynamicValue make_union(DynamicValue discriminator, DynamicValue value);
  static DynamicValue make_struct(DynamicData data);
  static DynamicValue make_optional(std::optional<DynamicValue> value);

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // The payload when the value is of kind `K`, else null.
  template <Kind K>
  const auto* get_if() const {
    return std::get_if<static_cast<std::size_t>(K)>(&value);
  }
  template <Kind K>
  auto* get_if() {
    return std::get_if<static_cast<std::size_t>(K)>(&value);
  }
  // The nested sample of a `Struct`, the parts of a `Union`, the content of a non-empty
  // `Optional`; null for any other value.
  const DynamicData* struct_data() const;
  const UnionValue* union_value() const;
  const DynamicValue* optional_value() const;

  // Lossless conversions: each accepts only the kinds that widen into the target without loss
  // (no signed/unsigned mixing, no narrowing, no parsing) and refuses the others with a
  // `ConversionError` "Cannot convert <kind> to <target>".
  tl::expected<bool, DynamicError> as_bool() const;
  tl::expected<std::int8_t, DynamicError> as_i8() const;
  tl::expected<std::int16_t, DynamicError> as_i16() const;
  tl::expected<std::int32_t, DynamicError> as_i32() const;
  tl::expected<std::int64_t, DynamicError> as_i64() const;
  tl::expected<std::uint8_t, DynamicError> as_u8() const;
  tl::expected<std::uint16_t, DynamicError> as_u16() const;
  tl::expected<std::uint32_t, DynamicError> as_u32() const;
  tl::expected<std::uint64_t, DynamicError> as_u64() const;
  tl::expected<float, DynamicError> as_f32() const;
  tl::expected<double, DynamicError> as_f64() const;
  tl::expected<char32_t, DynamicError> as_char() const;
  tl::expected<std::string, DynamicError> as_string() const;

  // Display form ("true", "0x0a", "RED(2)", "[3 items]", "Some(1)", ...).
  std::string to_string() const;

  // The value written for a member that a sample lacks: zero, false or empty for the simple
  // kinds, the default (else the first) literal of an enumeration, an array of default
  // elements, a structure sample with no member set for a structure type, the default branch
  // of a union type; `Null` only for types left unresolved. Arrays of more than 0xFFFFFFFF
  // elements in all (nested arrays multiplied) are refused with `UnsupportedType`.
  static tl::expected<DynamicValue, DynamicError> default_for_type(const DynamicTypeKind& kind);

  friend bool operator==(const DynamicValue& a, const DynamicValue& b);

  Storage value{std::in_place_index<static_cast<std::size_t>(Kind::Null)>};
};

struct UnionValue {
  DynamicValue discriminator;
  DynamicValue value;
  friend bool operator==(const UnionValue&, const UnionValue&) = default;
};

inline DynamicValue DynamicValue::make_union(DynamicValue discriminator, DynamicValue value) {
  return make<Kind::Union>(
      Indirect<UnionValue>(UnionValue{std::move(discriminator), std::move(value)}));
}

inline DynamicValue DynamicValue::make_optional(std::optional<DynamicValue> value) {
  std::optional<Indirect<DynamicValue>> held;
  if (value) held.emplace(std::move(*value));
  return make<Kind::Optional>(std::move(held));
}

inline DynamicValue DynamicValue::make_enum(std::string name, std::int32_t value) {
  return make<Kind::Enum>(EnumValue{std::move(name), value});
}

inline const UnionValue* DynamicValue::union_value() const {
  const auto* u = get_if<Kind::Union>();
  return u == nullptr ? nullptr : &**u;
}

inline const DynamicValue* DynamicValue::optional_value() const {
  const auto* o = get_if<Kind::Optional>();
  return o == nullptr || !*o ? nullptr : &***o;
}

inline const DynamicData* DynamicValue::struct_data() const {
  const auto* s = get_if<Kind::Struct>();
  return s == nullptr ? nullptr : &**s;
}

// The label a union discriminator value stands for: booleans 0 or 1, integers and enum values
// sign- or zero-extended, a `Uint64` taken as signed, a character its code; any other kind
// gives "invalid union discriminator value: " + its kind name.
tl::expected<std::int64_t, std::string> union_discriminator_label(const DynamicValue& value);

}  // namespace zorvane::xtypes
