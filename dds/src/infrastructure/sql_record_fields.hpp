#pragma once

// Field access of plain records, driven by a table of their fields. A record's table names each
// field once; a field whose type has field access of its own (static `sql_field_value` and
// `sql_has_field`) is reached through dotted paths and refused alone, every other field is
// converted by `sql_leaf_value` and has no sub-fields. Include only from the .cpp files that
// define a record's field access.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "infrastructure/sql_value.hpp"

namespace zorvane::infrastructure {

// A type with field access of its own.
template <class T>
concept SqlFieldAccess = requires(AnyValueRef value, std::string_view path) {
  { T::sql_field_value(value, path) } -> std::same_as<infrastructure::DdsResult<SqlValue>>;
  { T::sql_has_field(path) } -> std::same_as<bool>;
};

// The stand-in access of an enumerated kind that is no C++ enumeration (a tagged kind such as
// the history kind, which carries its depth). C++ enumerations are enumerated kinds without it.
struct SqlEnumeratedKind {};

// A kind: refused alone like any field without a filter value, and refused with its own text
// below it, so that `kind.x` does not read as a misspelt sub-field.
template <class T>
concept SqlEnumerated = std::is_enum_v<T> || std::is_same_v<T, SqlEnumeratedKind>;

// The value of a field without sub-fields: integers (sign- or zero-extended) and booleans (0 or
// 1) as integers, floating point widened, characters, strings copied; octet lists and
// everything else (records, enumerations, lists, optional values, arrays) refused.
template <class T>
infrastructure::DdsResult<SqlValue> sql_leaf_value(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return SqlValue(static_cast<__int128>(v ? 1 : 0));
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char32_t>) {
    return SqlValue(CharValue{static_cast<char32_t>(v)});
  } else if constexpr (std::is_integral_v<T>) {
    return SqlValue(static_cast<__int128>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return SqlValue(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return SqlValue(v);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return sql_octet_list_error();
  } else {
    return sql_unsupported_field_type_error();
  }
}

// One named field of `Record`. `nested_value` is null for a field without sub-fields (a kind
// has one that refuses every path); `nested_has_field` is null where no path below it exists.
template <class Record>
struct SqlField {
  std::string_view name;
  infrastructure::DdsResult<SqlValue> (*value)(const Record&);
  infrastructure::DdsResult<SqlValue> (*nested_value)(const Record&, std::string_view rest);
  bool (*nested_has_field)(std::string_view rest);
};

template <class M>
struct MemberPointerTraits;
template <class C, class T>
struct MemberPointerTraits<T C::*> {
  using Type = T;
};
template <auto Member>
using MemberType = typename MemberPointerTraits<decltype(Member)>::Type;

// The field `Member` of `Record` (which may be a base class's member), named `name`. `Access`
// is the type whose field access resolves dotted paths into it: the member's own type by
// default, or a stand-in for a type that cannot carry it (`SqlEnumeratedKind` for a kind).
template <class Record, auto Member, class Access = MemberType<Member>>
constexpr SqlField<Record> sql_field(std::string_view name) {
  if constexpr (SqlEnumerated<Access>) {
    // No sub-field check: a path below a kind names nothing.
    return {name,
            [](const Record&) -> infrastructure::DdsResult<SqlValue> {
              return sql_unsupported_field_type_error();
            },
            [](const Record&, std::string_view) -> infrastructure::DdsResult<SqlValue> {
              return sql_enum_field_error();
            },
            nullptr};
  } else if constexpr (SqlFieldAccess<Access>) {
    return {name,
            [](const Record&) -> infrastructure::DdsResult<SqlValue> {
              return sql_unsupported_field_type_error();
            },
            [](const Record& r, std::string_view rest) {
              return Access::sql_field_value(AnyValueRef(r.*Member), rest);
            },
            [](std::string_view rest) { return Access::sql_has_field(rest); }};
  } else {
    return {name, [](const Record& r) { return sql_leaf_value(r.*Member); }, nullptr, nullptr};
  }
}

template <class Record>
const SqlField<Record>* find_sql_field(std::span<const SqlField<Record>> fields,
                                       std::string_view name) {
  for (const SqlField<Record>& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Field access of a `Record` sample: `BadParameter` for a value of another type, then the
// field named by the path's first component, "Field '{}' not found" (whole path) or "Field '{}'
// not found or not a nested type" (first component) for unknown names, and "Type has no nested
// field '{}'" (the rest) past a field without sub-fields, "Enum/Union types do not support field
// access" past a kind.
template <class Record>
infrastructure::DdsResult<SqlValue> sql_record_field_value(std::span<const SqlField<Record>> fields,
                                                           AnyValueRef value,
                                                           std::string_view path) {
  const Record* record = value.get<Record>();
  if (record == nullptr) return sql_type_mismatch_error();
  const FieldPath p = split_field_path(path);
  const SqlField<Record>* field = find_sql_field(fields, p.head);
  if (!p.nested) {
    if (field == nullptr) return sql_field_not_found_error(path);
    return field->value(*record);
  }
  if (field == nullptr) return sql_not_nested_type_error(p.head);
  if (field->nested_value == nullptr) return sql_no_nested_field_error(p.rest);
  return field->nested_value(*record, p.rest);
}

// True for every field name of the table, and for a dotted path that the first component's own
// access knows.
template <class Record>
bool sql_record_has_field(std::span<const SqlField<Record>> fields, std::string_view path) {
  const FieldPath p = split_field_path(path);
  const SqlField<Record>* field = find_sql_field(fields, p.head);
  if (field == nullptr) return false;
  if (!p.nested) return true;
  return field->nested_has_field != nullptr && field->nested_has_field(p.rest);
}

}  // namespace zorvane::infrastructure

// Defines `Type::sql_field_value` and `Type::sql_has_field` over the field table `fields`.
#define ZORVANE_SQL_RECORD_FIELDS(Type, fields)                                                    \
  ::zorvane::infrastructure::DdsResult<::zorvane::infrastructure::SqlValue> Type::sql_field_value( \
      ::zorvane::infrastructure::AnyValueRef value, std::string_view path) {                       \
    return ::zorvane::infrastructure::sql_record_field_value<Type>(fields, value, path);           \
  }                                                                                                \
  bool Type::sql_has_field(std::string_view path) {                                                \
    return ::zorvane::infrastructure::sql_record_has_field<Type>(fields, path);                    \
  }
