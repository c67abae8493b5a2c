#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "infrastructure/error.hpp"

namespace zorvane::infrastructure {

// One character of the filter language (a Unicode scalar value).
struct CharValue {
  char32_t value = 0;
  friend bool operator==(const CharValue&, const CharValue&) = default;
};

// An enumerator by name; `type_name` names its enumeration when known.
struct EnumeratedValue {
  std::optional<std::string> type_name;
  std::string value;
  friend bool operator==(const EnumeratedValue&, const EnumeratedValue&) = default;
};

// A placeholder %n of an expression: the index into the user's parameter list.
struct Parameter {
  std::uint32_t index = 0;
  friend bool operator==(const Parameter&, const Parameter&) = default;
};

// The one value type of the filter language: what tokens carry, the operands of a parsed
// expression and the value of a field reached by a filter expression. In the declaration order
// IntegerValue, CharValue, FloatValue, String, EnumeratedValue, Parameter. Integer fields of
// every width land in the 128-bit integer: signed fields sign-extended, unsigned fields and
// bytes zero-extended. Equality is per variant (floats by IEEE equality, enumerated values by
// type name and value). A plain value; copies are deep.
struct SqlValue
    : std::variant<__int128, CharValue, double, std::string, EnumeratedValue, Parameter> {
  using variant::variant;

  // The total order that sorts samples. Values of one kind: integers and characters by value,
  // floats by IEEE order (unordered pairs, a NaN among them, are equivalent), texts bytewise,
  // enumerated values by their value text alone, parameters all equivalent. Across kinds by the
  // rank IntegerValue < FloatValue < String < CharValue < {EnumeratedValue, Parameter}: numbers
  // are never promoted here, so every integer sorts before every float.
  std::weak_ordering cmp(const SqlValue& other) const;

  // The value an operand stands for: a copy of any value but a parameter. Parameter n reads
  // text n of `parameters`: a decimal integer (optional sign, digits only, within 128 bits) is
  // IntegerValue, a decimal float (or inf, infinity, nan in any case) FloatValue, a text of one
  // character CharValue, anything else the String as written (quotes kept). `Error` "Parameter
  // at index <n> not found" for an index beyond the list.
  infrastructure::DdsResult<SqlValue> resolve(std::span<const std::string> parameters) const;

  // The diagnostic form used inside error texts: IntegerValue(-5), CharValue('a'),
  // FloatValue(1.0), String("abc"), EnumeratedValue { type_name: None, value: "RED" },
  // Parameter(0). Floats are written with the shortest digits that read back to the same
  // value, with ".0" added when there is neither a "." nor an exponent; NaN, inf, -inf.
  std::string debug_string() const;
};

// A signed 128-bit integer: an optional "+" or "-", then one or more digits of `base` (10 or
// 16, either letter case), nothing else; nothing for any other text or a value out of range.
std::optional<__int128> read_sql_integer(std::string_view text, int base = 10);
// A 64-bit float in decimal notation, rounded to nearest: an optional sign, digits with an
// optional fraction (1.5, .5 and 5. read) and an optional exponent, or inf, infinity and nan in
// any letter case; nothing for any other text. Values beyond the range read as infinite.
std::optional<double> read_sql_float(std::string_view text);

// A borrowed, type-erased reference to a value together with its runtime type; what the
// generated field access receives. The referenced value must outlive the reference.
class AnyValueRef {
 public:
  template <class T>
  explicit AnyValueRef(const T& value) : value_(&value), type_(&typeid(T)) {}
  template <class T>
  AnyValueRef(const T&&) = delete;
  // A reference to `value`, whose dynamic type is `type`; for type-erased owners.
  static AnyValueRef from_raw(const void* value, const std::type_info& type) {
    return AnyValueRef(value, type);
  }

  // The value if it is exactly a `T`, else null.
  template <class T>
  const T* get() const {
    return *type_ == typeid(T) ? static_cast<const T*>(value_) : nullptr;
  }
  const std::type_info& type() const { return *type_; }

 private:
  AnyValueRef(const void* value, const std::type_info& type) : value_(value), type_(&type) {}

  const void* value_;
  const std::type_info* type_;
};

// A field path split at its first ".": `head` is the whole path when `nested` is false.
struct FieldPath {
  std::string_view head;
  std::string_view rest;
  bool nested;
};
FieldPath split_field_path(std::string_view path);

// The shared error results of field access.
// The value handed in is not of the accessed type: `BadParameter` without text.
tl::unexpected<infrastructure::DdsError> sql_type_mismatch_error();
// "Field '<name>' not found"
tl::unexpected<infrastructure::DdsError> sql_field_not_found_error(std::string_view name);
// "Field '<head>' not found or not a nested type"
tl::unexpected<infrastructure::DdsError> sql_not_nested_type_error(std::string_view head);
// "Unsupported field type for SQL queries"
tl::unexpected<infrastructure::DdsError> sql_unsupported_field_type_error();
// "Vec<u8> field type not supported in SQL queries": octet lists have no filter value.
tl::unexpected<infrastructure::DdsError> sql_octet_list_error();
// "Type has no nested field '<name>'": a path that goes on past a field without sub-fields.
tl::unexpected<infrastructure::DdsError> sql_no_nested_field_error(std::string_view name);
// "Enum/Union types do not support field access": a path that goes on past an enumerated kind.
tl::unexpected<infrastructure::DdsError> sql_enum_field_error();

}  // namespace zorvane::infrastructure
