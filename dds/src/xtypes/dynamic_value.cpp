#include "xtypes/dynamic_value.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "common/utf.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {
namespace {

using Kind = DynamicValueKind;

constexpr std::array<std::string_view, 25> kKindNames = {
    "Boolean", "Int8",    "Int16",    "Int32", "Int64",  "Uint8",    "Uint16", "Uint32", "Uint64",
    "Float32", "Float64", "Char8",    "Byte",  "String", "WString",  "Enum",   "Union",  "Bitmask",
    "Bitset",  "Struct",  "Sequence", "Array", "Map",    "Optional", "Null"};

// The payload of the first accepted kind the value has, converted to `T`.
template <class T, Kind... Accepted>
tl::expected<T, DynamicError> convert(const DynamicValue& v, std::string_view target) {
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
  std::array<char, 512> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  return std::string(buf.data(), r.ptr);
}

}  // namespace

std::string_view kind_name(DynamicValueKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

DynamicValue::DynamicValue(const DynamicValue& other) = default;
DynamicValue& DynamicValue::operator=(const DynamicValue& other) = default;

DynamicValue DynamicValue::make_struct(DynamicData data) {
  return make<Kind::Struct>(Indirect<DynamicData>(std::move(data)));
}

bool operator==(const DynamicValue& a, const DynamicValue& b) { return a.value == b.value; }

tl::expected<bool, DynamicError> DynamicValue::as_bool() const {
  return convert<bool, Kind::Boolean>(*this, "bool");
}
tl::expected<std::int8_t, DynamicError> DynamicValue::as_i8() const {
  return convert<std::int8_t, Kind::Int8>(*this, "i8");
}
tl::expected<std::int16_t, DynamicError> DynamicValue::as_i16() const {
  return convert<std::int16_t, Kind::Int8, Kind::Int16>(*this, "i16");
}
tl::expected<std::int32_t, DynamicError> DynamicValue::as_i32() const {
  return convert<std::int32_t, Kind::Int8, Kind::Int16, Kind::Int32>(*this, "i32");
}
tl::expected<std::int64_t, DynamicError> DynamicValue::as_i64() const {
  return convert<std::int64_t, Kind::Int8, Kind::Int16, Kind::Int32, Kind::Int64>(*this, "i64");
}
tl::expected<std::uint8_t, DynamicError> DynamicValue::as_u8() const {
  return convert<std::uint8_t, Kind::Uint8, Kind::Byte>(*this, "u8");
}
tl::expected<std::uint16_t, DynamicError> DynamicValue::as_u16() const {
  return convert<std::uint16_t, Kind::Uint8, Kind::Byte, Kind::Uint16>(*this, "u16");
}
tl::expected<std::uint32_t, DynamicError> DynamicValue::as_u32() const {
  return convert<std::uint32_t, Kind::Uint8, Kind::Byte, Kind::Uint16, Kind::Uint32>(*this, "u32");
}
tl::expected<std::uint64_t, DynamicError> DynamicValue::as_u64() const {
  return convert<std::uint64_t, Kind::Uint8, Kind::Byte, Kind::Uint16, Kind::Uint32, Kind::Uint64>(
      *this, "u64");
}
tl::expected<float, DynamicError> DynamicValue::as_f32() const {
  return convert<float, Kind::Float32>(*this, "f32");
}
tl::expected<double, DynamicError> DynamicValue::as_f64() const {
  return convert<double, Kind::Float32, Kind::Float64>(*this, "f64");
}
tl::expected<char32_t, DynamicError> DynamicValue::as_char() const {
  return convert<char32_t, Kind::Char8>(*this, "char");
}
tl::expected<std::string, DynamicError> DynamicValue::as_string() const {
  return convert<std::string, Kind::String, Kind::WString>(*this, "String");
}

std::string DynamicValue::to_string() const {
  switch (kind()) {
    case Kind::Boolean:
      return *get_if<Kind::Boolean>() ? "true" : "false";
    case Kind::Int8:
      return fmt::format("{}", *get_if<Kind::Int8>());
    case Kind::Int16:
      return fmt::format("{}", *get_if<Kind::Int16>());
    case Kind::Int32:
      return fmt::format("{}", *get_if<Kind::Int32>());
    case Kind::Int64:
      return fmt::format("{}", *get_if<Kind::Int64>());
    case Kind::Uint8:
      return fmt::format("{}", *get_if<Kind::Uint8>());
    case Kind::Uint16:
      return fmt::format("{}", *get_if<Kind::Uint16>());
    case Kind::Uint32:
      return fmt::format("{}", *get_if<Kind::Uint32>());
    case Kind::Uint64:
      return fmt::format("{}", *get_if<Kind::Uint64>());
    case Kind::Float32:
      return float_text(*get_if<Kind::Float32>());
    case Kind::Float64:
      return float_text(*get_if<Kind::Float64>());
    case Kind::Char8: {
      std::string out = "'";
      append_char(out, *get_if<Kind::Char8>());
      return out + "'";
    }
    case Kind::Byte:
      return fmt::format("0x{:02x}", *get_if<Kind::Byte>());
    case Kind::String:
      return "\"" + *get_if<Kind::String>() + "\"";
    case Kind::WString:
      return "L\"" + *get_if<Kind::WString>() + "\"";
    case Kind::Enum: {
      const EnumValue& e = *get_if<Kind::Enum>();
      return fmt::format("{}({})", e.name, e.value);
    }
    case Kind::Union: {
      const UnionValue& u = *union_value();
      return "union(" + u.discriminator.to_string() + " => " + u.value.to_string() + ")";
    }
    case Kind::Bitmask:
      return fmt::format("bitmask(0x{:x})", *get_if<Kind::Bitmask>());
    case Kind::Bitset:
      return fmt::format("bitset(0x{:x})", *get_if<Kind::Bitset>());
    case Kind::Struct:
      return struct_data()->dynamic_type()->type_name() + " { ... }";
    case Kind::Sequence:
      return fmt::format("[{} items]", get_if<Kind::Sequence>()->size());
    case Kind::Array:
      return fmt::format("[{} items]", get_if<Kind::Array>()->size());
    case Kind::Map:
      return fmt::format("{{{} entries}}", get_if<Kind::Map>()->size());
    case Kind::Optional: {
      const DynamicValue* inner = optional_value();
      return inner == nullptr ? "None" : "Some(" + inner->to_string() + ")";
    }
    case Kind::Null:
      break;
  }
  return "null";
}

tl::expected<std::int64_t, std::string> union_discriminator_label(const DynamicValue& v) {
  switch (v.kind()) {
    case Kind::Boolean:
      return *v.get_if<Kind::Boolean>() ? 1 : 0;
    case Kind::Int8:
      return *v.get_if<Kind::Int8>();
    case Kind::Int16:
      return *v.get_if<Kind::Int16>();
    case Kind::Int32:
      return *v.get_if<Kind::Int32>();
    case Kind::Int64:
      return *v.get_if<Kind::Int64>();
    case Kind::Uint8:
      return *v.get_if<Kind::Uint8>();
    case Kind::Uint16:
      return *v.get_if<Kind::Uint16>();
    case Kind::Uint32:
      return *v.get_if<Kind::Uint32>();
    case Kind::Uint64:
      return static_cast<std::int64_t>(*v.get_if<Kind::Uint64>());
    case Kind::Byte:
      return *v.get_if<Kind::Byte>();
    case Kind::Char8:
      return static_cast<std::int64_t>(*v.get_if<Kind::Char8>());
    case Kind::Enum:
      return v.get_if<Kind::Enum>()->value;
    default:
      return tl::unexpected("invalid union discriminator value: " +
                            std::string(kind_name(v.kind())));
  }
}

}  // namespace zorvane::xtypes
