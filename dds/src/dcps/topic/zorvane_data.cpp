// Filter field access of the C API's samples: one field read out of the application's bytes by
// walking the field layout it declared.
#include "dcps/topic/zorvane_data.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "common/utf.hpp"
#include "infrastructure/sql_value.hpp"
#include "serialize/byte_cursor.hpp"
#include "serialize/cdr/representation_id.hpp"

namespace zorvane::dcps::topic {

using infrastructure::AnyValueRef;
using infrastructure::DdsResult;
using infrastructure::fail_with;
using infrastructure::SqlValue;
using serialize::ByteCursor;
using serialize::cdr::ExtensibilityKind;

namespace {

// How a type code lays its field out in the body. `size` 0 is a string: a 4-byte length, then
// that many bytes (the NUL included).
struct FieldLayout {
  std::uint8_t size;
  std::uint8_t alignment;  // 8-byte fields align to 4 in XCDR2 bodies
  bool is_signed;
};

constexpr std::array<FieldLayout, 10> kLayouts = {{
    {0, 4, false},  // string
    {4, 4, true},   // int32
    {4, 4, false},  // uint32
    {2, 2, true},   // int16
    {2, 2, false},  // uint16
    {8, 8, true},   // int64
    {8, 8, false},  // uint64
    {1, 1, true},   // int8
    {1, 1, false},  // uint8
    {1, 1, false},  // boolean: the octet as it is
}};

const FieldLayout* layout_of(std::uint32_t type_code) {
  return type_code < kLayouts.size() ? &kLayouts[type_code] : nullptr;
}

std::uint16_t representation_id(std::span<const std::uint8_t> data) {
  return static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

bool is_parameter_list(std::span<const std::uint8_t> data) {
  using namespace serialize::cdr;
  const std::uint16_t id = representation_id(data);
  return id == kPlCdrBe || id == kPlCdrLe || id == kPlCdr2Be || id == kPlCdr2Le;
}

bool declares(const std::vector<FieldDescriptor>& fields, std::string_view field_name) {
  for (const FieldDescriptor& field : fields) {
    if (field.name == field_name) return true;
  }
  return false;
}

// A cursor over the body (alignment counts from its first byte), at the first field.
struct Body {
  ByteCursor cursor;
  bool xcdr2;

  static Body of(std::span<const std::uint8_t> data, ExtensibilityKind extensibility) {
    using namespace serialize::cdr;
    const std::uint16_t id = representation_id(data);
    const bool xcdr2 = id >= kCdr2Be && id <= kPlCdr2Le;
    Body body{ByteCursor(data.subspan(kEncapsulationHeaderSize), (id & 1) != 0), xcdr2};
    // The DHEADER of an appendable XCDR2 object is passed over unread: the layout is all there
    // is.
    if (xcdr2 && extensibility != ExtensibilityKind::Final && data.size() >= 8) {
      body.cursor.set_pos(4);
    }
    return body;
  }

  void align(const FieldLayout& layout) {
    cursor.align(xcdr2 && layout.alignment == 8 ? 4 : layout.alignment);
  }

  // Moves past one field; false when the bytes end first.
  bool skip(const FieldLayout& layout) {
    align(layout);
    if (layout.size != 0) return cursor.take(layout.size).has_value();
    const auto length = cursor.read<std::uint32_t>();
    return length && cursor.take(*length).has_value();
  }

  template <class T>
  std::optional<SqlValue> integer() {
    T value{};
    if (!cursor.read_to(value)) return std::nullopt;
    return SqlValue(static_cast<__int128>(value));
  }

  // The field's value; nothing when the bytes end first or a string is no UTF-8.
  std::optional<SqlValue> read(const FieldLayout& layout) {
    align(layout);
    switch (layout.size) {
      case 1:
        return layout.is_signed ? integer<std::int8_t>() : integer<std::uint8_t>();
      case 2:
        return layout.is_signed ? integer<std::int16_t>() : integer<std::uint16_t>();
      case 4:
        return layout.is_signed ? integer<std::int32_t>() : integer<std::uint32_t>();
      case 8:
        return layout.is_signed ? integer<std::int64_t>() : integer<std::uint64_t>();
      default:
        break;
    }
    const auto length = cursor.read<std::uint32_t>();
    if (!length) return std::nullopt;
    const auto bytes = cursor.take(*length);
    if (!bytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (!common::is_valid_utf8(text)) return std::nullopt;
    return SqlValue(std::string(text));
  }
};

}  // namespace

DdsResult<SqlValue> sql_field_value_in(std::span<const std::uint8_t> bytes,
                                       const std::vector<FieldDescriptor>& fields,
                                       ExtensibilityKind extensibility,
                                       std::string_view field_name) {
  if (bytes.size() < serialize::cdr::kEncapsulationHeaderSize) {
    return fail_with("CDR data too short");
  }
  // A parameter-list body puts a member header before each member: walked by the layout, its
  // headers would be read as field values.
  if (is_parameter_list(bytes)) {
    if (!declares(fields, field_name)) return infrastructure::sql_field_not_found_error(field_name);
    return fail_with("Failed to parse field '" + std::string(field_name) + "' from CDR data");
  }
  Body body = Body::of(bytes, extensibility);
  for (const FieldDescriptor& field : fields) {
    const FieldLayout* layout = layout_of(field.type_code);
    if (field.name == field_name) {
      std::optional<SqlValue> value;
      if (layout != nullptr) value = body.read(*layout);
      if (!value) {
        return fail_with("Failed to parse field '" + std::string(field_name) + "' from CDR data");
      }
      return std::move(*value);
    }
    if (layout == nullptr || !body.skip(*layout)) {
      return fail_with("Failed to skip field '" + field.name + "' in CDR data");
    }
  }
  return infrastructure::sql_field_not_found_error(field_name);
}

DdsResult<SqlValue> ZorvaneData::sql_field_value(std::string_view field_name) const {
  if (!bytes) return fail_with("No CDR bytes available");
  if (!field_descriptors) return fail_with("No field descriptors available");
  return sql_field_value_in(*bytes, *field_descriptors, extensibility, field_name);
}

DdsResult<SqlValue> ZorvaneData::sql_field_value(AnyValueRef sample, std::string_view field_name) {
  const ZorvaneData* data = sample.get<ZorvaneData>();
  if (data == nullptr) return infrastructure::sql_type_mismatch_error();
  return data->sql_field_value(field_name);
}

bool ZorvaneData::sql_has_field(std::string_view field_name) const {
  return field_descriptors && declares(*field_descriptors, field_name);
}

}  // namespace zorvane::dcps::topic
