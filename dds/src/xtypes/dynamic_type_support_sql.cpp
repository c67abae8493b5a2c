// Filter field access of dynamic samples, and the per-type operations of `DynamicData` without
// a known type support.
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using dcps::infrastructure::DdsError;
using dcps::infrastructure::DdsResult;
using dcps::topic::sql::AnyValueRef;
using dcps::topic::sql::CharValue;
using dcps::topic::sql::EnumeratedValue;
using dcps::topic::sql::split_field_path;
using dcps::topic::sql::SqlValue;
using Kind = DynamicValueKind;

using SqlResult = tl::expected<SqlValue, std::string>;

SqlResult to_sql(const DynamicValue& v) {
  switch (v.kind()) {
    case Kind::Boolean:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Boolean>() ? 1 : 0));
    case Kind::Int8:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Int8>()));
    case Kind::Int16:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Int16>()));
    case Kind::Int32:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Int32>()));
    case Kind::Int64:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Int64>()));
    case Kind::Uint8:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Uint8>()));
    case Kind::Uint16:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Uint16>()));
    case Kind::Uint32:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Uint32>()));
    case Kind::Uint64:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Uint64>()));
    case Kind::Byte:
      return SqlValue(static_cast<__int128>(*v.get_if<Kind::Byte>()));
    case Kind::Float32:
      return SqlValue(static_cast<double>(*v.get_if<Kind::Float32>()));
    case Kind::Float64:
      return SqlValue(*v.get_if<Kind::Float64>());
    case Kind::Char8:
      return SqlValue(CharValue{*v.get_if<Kind::Char8>()});
    case Kind::String:
      return SqlValue(*v.get_if<Kind::String>());
    case Kind::WString:
      return SqlValue(*v.get_if<Kind::WString>());
    case Kind::Enum:
      return SqlValue(EnumeratedValue{std::nullopt, v.get_if<Kind::Enum>()->name});
    default:
      return tl::unexpected(std::string("Cannot convert complex DynamicValue to Parameter"));
  }
}

// The value at `path` in the sample's member map, stepping into nested structures at ".".
const DynamicValue* value_at(const DynamicData& sample, std::string_view path) {
  if (const DynamicValue* whole = sample.get_value(path)) return whole;
  const auto p = split_field_path(path);
  if (!p.nested) return nullptr;
  const DynamicValue* head = sample.get_value(p.head);
  if (head == nullptr) return nullptr;
  if (head->kind() == Kind::Optional) head = head->optional_value();
  if (head == nullptr || head->struct_data() == nullptr) return nullptr;
  return value_at(*head->struct_data(), p.rest);
}

SqlResult field_value(AnyValueRef sample, std::string_view path) {
  const DynamicData* data = sample.get<DynamicData>();
  if (data == nullptr) return tl::unexpected(std::string("Expected DynamicData type"));
  const DynamicValue* value = value_at(*data, path);
  if (value == nullptr) return tl::unexpected("Field not found: " + std::string(path));
  return to_sql(*value);
}

bool has_path(const DynamicType& type, std::string_view path) {
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr) return false;
  const auto p = split_field_path(path);
  const MemberDescriptor* member = descriptor->find_member_by_name(p.head);
  if (member == nullptr) return false;
  if (!p.nested) return true;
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
  auto value = field_value(sample, path);
  if (!value) return tl::unexpected(DdsError::error(std::move(value.error())));
  return std::move(*value);
}

// The type is not known here: no path is known to exist.
bool DynamicData::sql_has_field(std::string_view) { return false; }

}  // namespace zorvane::xtypes
