// Filter field access of dynamic samples, and the per-type operations of `DynamicData` without
// a known type support.
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::CharValue;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::EnumeratedValue;
using infrastructure::split_field_path;
using infrastructure::SqlValue;
using ValueKind = DynamicValueKind;

using SqlResult = DdsResult<SqlValue>;

// Booleans, bytes and integers of each width and sign share one 128-bit type, so both the lowest
// Int64 and the highest Uint64, 18446744073709551615, keep their value and sign.
SqlResult to_sql(const DynamicValue& v) {
  switch (v.kind()) {
    case ValueKind::Boolean:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Boolean>() ? 1 : 0));
    case ValueKind::Int8:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Int8>()));
    case ValueKind::Int16:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Int16>()));
    case ValueKind::Int32:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Int32>()));
    case ValueKind::Int64:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Int64>()));
    case ValueKind::Uint8:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Uint8>()));
    case ValueKind::Uint16:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Uint16>()));
    case ValueKind::Uint32:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Uint32>()));
    case ValueKind::Uint64:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Uint64>()));
    case ValueKind::Byte:
      return SqlValue(static_cast<__int128>(*v.get_if<ValueKind::Byte>()));
    // Widening to double is exact, so Float32 and Float64 fields reach the filter as one type.
    case ValueKind::Float32:
      return SqlValue(static_cast<double>(*v.get_if<ValueKind::Float32>()));
    case ValueKind::Float64:
      return SqlValue(*v.get_if<ValueKind::Float64>());
    case ValueKind::Char8:
      return SqlValue(CharValue{*v.get_if<ValueKind::Char8>()});
    case ValueKind::String:
      return SqlValue(*v.get_if<ValueKind::String>());
    case ValueKind::WString:
      return SqlValue(*v.get_if<ValueKind::WString>());
    // Only the enumerator's name is passed on; the first field stays empty although the value also
    // holds a number.
    case ValueKind::Enum:
      return SqlValue(EnumeratedValue{std::nullopt, v.get_if<ValueKind::Enum>()->name});
    // Unions, bitmasks, bitsets, structures, collections, optionals and null end here. An Optional
    // value is not unwrapped, so it is refused even when it is set.
    default:
      return tl::unexpected(DdsError::error("Cannot convert complex DynamicValue to Parameter"));
  }
}

// The value at `path` in the sample's member map, stepping into nested structures at ".".
const DynamicValue* value_at(const DynamicData& sample, std::string_view path) {
  // The full path is tried as a member name first, so a name that itself contains a dot wins over
  // stepping inwards. This also ends the recursion at the last step.
  if (const DynamicValue* whole = sample.get_value(path)) return whole;
  const auto p = split_field_path(path);
  // With no dot left, the lookup above was already the only possible match.
  if (!p.nested) return nullptr;
  const DynamicValue* head = sample.get_value(p.head);
  if (head == nullptr) return nullptr;
  // An optional structure on the way is stepped through. An unset one gives null, which the next
  // test catches together with heads that are not structures.
  if (head->kind() == ValueKind::Optional) head = head->optional_value();
  if (head == nullptr || head->struct_data() == nullptr) return nullptr;
  // For "pos.x" the sample has no member of that full name, so the head "pos" is found and the
  // search repeats for "x" inside its structure.
  return value_at(*head->struct_data(), p.rest);
}

// Serves both the support and the static function of `DynamicData`, as a sample carries all that
// is needed. The pointer found points into the sample and is converted before returning.
SqlResult field_value(AnyValueRef sample, std::string_view path) {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return tl::unexpected(DdsError::error("Expected DynamicData type"));
  const DynamicValue* value = value_at(*data, path);
  // A missing member, an unset optional on the way and a step into something that is no structure
  // all look the same here.
  if (value == nullptr)
    return tl::unexpected(DdsError::error("Field not found: " + std::string(path)));
  return to_sql(*value);
}

// Walks the type's descriptors and not a sample's values, so a path can be checked before any
// sample exists.
bool has_path(const DynamicType& type, std::string_view path) {
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr) return false;
  const auto p = split_field_path(path);
  const MemberDescriptor* member = descriptor->find_member_by_name(p.head);
  if (member == nullptr) return false;
  // The last step may be of any kind, even one that `to_sql` later refuses to convert.
  if (!p.nested) return true;
  // Only a resolved reference can be entered. A named type that was left external ends the path
  // with false, and so does a reference to a type that is no structure, through the descriptor
  // test of the next call.
  const auto* ref = member->member_type.get_if<DynamicTypeKind::Tag::TypeRef>();
  return ref != nullptr && has_path(*ref->type, p.rest);
}

}  // namespace

bool DynamicTypeSupport::sql_has_field(std::string_view path) const {
  return has_path(*dynamic_type_, path);
}

SqlResult DynamicTypeSupport::sql_field_value(AnyValueRef sample, std::string_view path) const {
  return field_value(sample, path);
}

DdsResult<DynamicData> DynamicData::from_serialized(std::span<const std::uint8_t>) {
  // Without the type every payload would decode to an empty sample, silently losing its data.
  return tl::unexpected(DdsError::error("DynamicData cannot be decoded without its type"));
}

DdsResult<SqlValue> DynamicData::sql_field_value(AnyValueRef sample, std::string_view path) {
  return field_value(sample, path);
}

// The type is not known here: no path is known to exist.
bool DynamicData::sql_has_field(std::string_view) { return false; }

}  // namespace zorvane::xtypes
