/*
 * Reads dynamic values out as C++ types, as display text and as union labels. The kind tag steers
 * all three: it is tested first and the matching payload is then dereferenced without a null
 * check, so tag and payload must agree. The `as_` conversions list the kinds they accept and share
 * one template, which reports a refusal with the value's kind name and the wanted type. Text for
 * unions and optionals is made by recursion, while structures and collections are only summarised.
 */
#include "xtypes/dynamic_value.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "common/utf.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {
namespace {

using ValueKind = DynamicValueKind;

// Indexed by the enumerator's number, so the order must match DynamicValueKind exactly. A new kind
// needs its name at the same position and a larger array size; too few names would compile and
// leave empty ones at the end.
constexpr std::array<std::string_view, 25> kKindNames = {
    "Boolean", "Int8",    "Int16",    "Int32", "Int64",  "Uint8",    "Uint16", "Uint32", "Uint64",
    "Float32", "Float64", "Char8",    "Byte",  "String", "WString",  "Enum",   "Union",  "Bitmask",
    "Bitset",  "Struct",  "Sequence", "Array", "Map",    "Optional", "Null"};

// The payload of the first accepted kind the value has, converted to `T`.
template <class T, ValueKind... Accepted>
tl::expected<T, DynamicError> convert(const DynamicValue& v, std::string_view target) {
  // The fold below tests the accepted kinds from left to right and stops at the first match. For
  // `as_i64` on an Int16 of -5, Int8 fails, Int16 matches and stores -5 widened, and the remaining
  // kinds are not looked at. When none matches, `out` stays empty and the error reads, for
  // instance, "Cannot convert Float64 to f32".
  std::optional<T> out;
  (void)((v.kind() == Accepted && (out = static_cast<T>(*v.get_if<Accepted>()), true)) || ...);
  if (out) return std::move(*out);
  return tl::unexpected(DynamicError::conversion_error(
      fmt::format("Cannot convert {} to {}", kind_name(v.kind()), target)));
}

// A character that is not a Unicode scalar value shows as U+FFFD.
void append_char(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  common::append_utf8(out, c);
}

// The shortest text that reads back to the same value, never with an exponent.
template <class F>
std::string float_text(F v) {
  // Large enough for any float or double in fixed notation, where the largest double has 309
  // digits and the smallest ones need about 324 decimals. That is why the error code of the
  // conversion is not examined.
  std::array<char, 512> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

std::string_view kind_name(DynamicValueKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

// Defaulted here, where `DynamicData` is a complete type, because copying a value may copy the
// structure it holds.
DynamicValue::DynamicValue(const DynamicValue& other) = default;
DynamicValue& DynamicValue::operator=(const DynamicValue& other) = default;

// The structure is boxed because its members are dynamic values in turn; held directly, the type
// would contain itself.
DynamicValue DynamicValue::make_struct(DynamicData data) {
  return make<ValueKind::Struct>(Indirect<DynamicData>(std::move(data)));
}

bool operator==(const DynamicValue& a, const DynamicValue& b) { return a.value == b.value; }

// Numbers are not read as truth values: an Int32 of 1 is refused.
tl::expected<bool, DynamicError> DynamicValue::as_bool() const {
  return convert<bool, ValueKind::Boolean>(*this, "bool");
}
tl::expected<std::int8_t, DynamicError> DynamicValue::as_i8() const {
  return convert<std::int8_t, ValueKind::Int8>(*this, "i8");
}
// Signed targets accept signed kinds of their own width or less, so the cast cannot lose anything.
// The kind decides and not the value: an Int32 of 5 is refused here although 5 would fit.
tl::expected<std::int16_t, DynamicError> DynamicValue::as_i16() const {
  return convert<std::int16_t, ValueKind::Int8, ValueKind::Int16>(*this, "i16");
}
tl::expected<std::int32_t, DynamicError> DynamicValue::as_i32() const {
  return convert<std::int32_t, ValueKind::Int8, ValueKind::Int16, ValueKind::Int32>(*this, "i32");
}
// Unsigned kinds are refused even where they would fit, such as a Uint8 of 5.
tl::expected<std::int64_t, DynamicError> DynamicValue::as_i64() const {
  return convert<std::int64_t, ValueKind::Int8, ValueKind::Int16, ValueKind::Int32,
                 ValueKind::Int64>(*this, "i64");
}
// Byte counts as an 8-bit unsigned number here and in the wider unsigned conversions.
tl::expected<std::uint8_t, DynamicError> DynamicValue::as_u8() const {
  return convert<std::uint8_t, ValueKind::Uint8, ValueKind::Byte>(*this, "u8");
}
tl::expected<std::uint16_t, DynamicError> DynamicValue::as_u16() const {
  return convert<std::uint16_t, ValueKind::Uint8, ValueKind::Byte, ValueKind::Uint16>(*this, "u16");
}
tl::expected<std::uint32_t, DynamicError> DynamicValue::as_u32() const {
  return convert<std::uint32_t, ValueKind::Uint8, ValueKind::Byte, ValueKind::Uint16,
                 ValueKind::Uint32>(*this, "u32");
}
tl::expected<std::uint64_t, DynamicError> DynamicValue::as_u64() const {
  return convert<std::uint64_t, ValueKind::Uint8, ValueKind::Byte, ValueKind::Uint16,
                 ValueKind::Uint32, ValueKind::Uint64>(*this, "u64");
}
tl::expected<float, DynamicError> DynamicValue::as_f32() const {
  return convert<float, ValueKind::Float32>(*this, "f32");
}
// Accepts Float32 because widening is exact; `as_f32` refuses Float64 since narrowing could change
// the value. Neither accepts integers.
tl::expected<double, DynamicError> DynamicValue::as_f64() const {
  return convert<double, ValueKind::Float32, ValueKind::Float64>(*this, "f64");
}
tl::expected<char32_t, DynamicError> DynamicValue::as_char() const {
  return convert<char32_t, ValueKind::Char8>(*this, "char");
}
// Gives the bare text, without the quotes and the L prefix that `to_string` adds. Other kinds are
// refused and not rendered.
tl::expected<std::string, DynamicError> DynamicValue::as_string() const {
  return convert<std::string, ValueKind::String, ValueKind::WString>(*this, "String");
}

// Text for people to read. It has an answer for each kind and so returns no error, unlike the
// conversions above.
std::string DynamicValue::to_string() const {
  switch (kind()) {
    case ValueKind::Boolean:
      return *get_if<ValueKind::Boolean>() ? "true" : "false";
    // The 8-bit integers print as numbers and not as characters: 65 shows as 65.
    case ValueKind::Int8:
      return fmt::format("{}", *get_if<ValueKind::Int8>());
    case ValueKind::Int16:
      return fmt::format("{}", *get_if<ValueKind::Int16>());
    case ValueKind::Int32:
      return fmt::format("{}", *get_if<ValueKind::Int32>());
    case ValueKind::Int64:
      return fmt::format("{}", *get_if<ValueKind::Int64>());
    case ValueKind::Uint8:
      return fmt::format("{}", *get_if<ValueKind::Uint8>());
    case ValueKind::Uint16:
      return fmt::format("{}", *get_if<ValueKind::Uint16>());
    case ValueKind::Uint32:
      return fmt::format("{}", *get_if<ValueKind::Uint32>());
    case ValueKind::Uint64:
      return fmt::format("{}", *get_if<ValueKind::Uint64>());
    // Formatted as a float without widening, so 0.1f shows as 0.1; as a double it would show as
    // 0.10000000149011612.
    case ValueKind::Float32:
      return float_text(*get_if<ValueKind::Float32>());
    case ValueKind::Float64:
      return float_text(*get_if<ValueKind::Float64>());
    case ValueKind::Char8: {
      std::string out = "'";
      append_char(out, *get_if<ValueKind::Char8>());
      return out + "'";
    }
    case ValueKind::Byte:
      // Padded to two digits, so 10 shows as 0x0a, while bitmasks and bitsets are not padded and
      // show 0xa.
      return fmt::format("0x{:02x}", *get_if<ValueKind::Byte>());
    case ValueKind::String:
      return "\"" + *get_if<ValueKind::String>() + "\"";
    case ValueKind::WString:
      return "L\"" + *get_if<ValueKind::WString>() + "\"";
    case ValueKind::Enum: {
      const EnumValue& e = *get_if<ValueKind::Enum>();
      // An enumerator RED with number 2 shows as RED(2).
      return fmt::format("{}({})", e.name, e.value);
    }
    case ValueKind::Union: {
      const UnionValue& u = *union_value();
      return "union(" + u.discriminator.to_string() + " => " + u.value.to_string() + ")";
    }
    case ValueKind::Bitmask:
      return fmt::format("bitmask(0x{:x})", *get_if<ValueKind::Bitmask>());
    case ValueKind::Bitset:
      return fmt::format("bitset(0x{:x})", *get_if<ValueKind::Bitset>());
    case ValueKind::Struct:
      return struct_data()->dynamic_type()->type_name() + " { ... }";
    case ValueKind::Sequence:
      return fmt::format("[{} items]", get_if<ValueKind::Sequence>()->size());
    case ValueKind::Array:
      return fmt::format("[{} items]", get_if<ValueKind::Array>()->size());
    case ValueKind::Map:
      // Doubled braces stand for literal ones, so a map of three shows as {3 entries}.
      return fmt::format("{{{} entries}}", get_if<ValueKind::Map>()->size());
    case ValueKind::Optional: {
      const DynamicValue* inner = optional_value();
      // Keeps the nesting visible: 5 inside a set optional shows as Some(5), and an unset one as
      // None.
      return inner == nullptr ? "None" : "Some(" + inner->to_string() + ")";
    }
    case ValueKind::Null:
      break;
  }
  return "null";
}

// Brings the permitted discriminator kinds to one signed 64-bit number, so that labels can be
// compared whatever the discriminator's type.
tl::expected<std::int64_t, std::string> union_discriminator_label(const DynamicValue& v) {
  switch (v.kind()) {
    case ValueKind::Boolean:
      return *v.get_if<ValueKind::Boolean>() ? 1 : 0;
    case ValueKind::Int8:
      return *v.get_if<ValueKind::Int8>();
    case ValueKind::Int16:
      return *v.get_if<ValueKind::Int16>();
    case ValueKind::Int32:
      return *v.get_if<ValueKind::Int32>();
    case ValueKind::Int64:
      return *v.get_if<ValueKind::Int64>();
    case ValueKind::Uint8:
      return *v.get_if<ValueKind::Uint8>();
    case ValueKind::Uint16:
      return *v.get_if<ValueKind::Uint16>();
    case ValueKind::Uint32:
      return *v.get_if<ValueKind::Uint32>();
    case ValueKind::Uint64:
      // Values above the signed maximum wrap to negative ones with the same bits:
      // 18446744073709551615 becomes -1. Labels to compare with must be converted in the same way.
      return static_cast<std::int64_t>(*v.get_if<ValueKind::Uint64>());
    case ValueKind::Byte:
      return *v.get_if<ValueKind::Byte>();
    case ValueKind::Char8:
      // A character counts by its code, so 'A' gives 65.
      return static_cast<std::int64_t>(*v.get_if<ValueKind::Char8>());
    case ValueKind::Enum:
      // The number decides; the enumerator's name plays no part.
      return v.get_if<ValueKind::Enum>()->value;
    // Floats, text, bitmasks, bitsets, composite values, optionals and null cannot select a case;
    // the error names the offending kind.
    default:
      return tl::unexpected("invalid union discriminator value: " +
                            std::string(kind_name(v.kind())));
  }
}

}  // namespace zorvane::xtypes
