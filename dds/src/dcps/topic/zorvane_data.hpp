#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/sql_forward.hpp"
#include "serialize/cdr/extensibility_kind.hpp"

namespace zorvane::dcps::topic {

// One field of a serialized sample as the C API's application describes it; the list of them
// lets filters and ordering read named fields out of the bytes, in the order of the body. The
// type codes are the C API's: 0 string, 1 int32, 2 uint32, 3 int16, 4 uint16, 5 int64,
// 6 uint64, 7 int8, 8 uint8, 9 boolean; a larger code describes no field that can be read.
struct FieldDescriptor {
  std::string name{};
  std::uint32_t type_code = 0;
  bool is_key = false;

  friend bool operator==(const FieldDescriptor&, const FieldDescriptor&) = default;
};

// The shared, immutable field layout a raw type support hands to every sample it decodes.
using FieldDescriptors = std::shared_ptr<const std::vector<FieldDescriptor>>;

// The field access of `ZorvaneData::sql_field_value` over a payload held elsewhere (its
// encapsulation header included), laid out by `fields` for a type of `extensibility`: what a
// sample of those bytes, that layout and that extensibility answers.
infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value_in(
    std::span<const std::uint8_t> bytes, const std::vector<FieldDescriptor>& fields,
    serialize::cdr::ExtensibilityKind extensibility, std::string_view field_name);

// The C API's sample: a payload the application serialized itself (its encapsulation header
// included), optionally with the field layout that reads it. A plain value; copies share the
// field layout.
struct ZorvaneData {
  std::optional<std::vector<std::uint8_t>> bytes{};
  FieldDescriptors field_descriptors{};  // null: none
  serialize::cdr::ExtensibilityKind extensibility = serialize::cdr::ExtensibilityKind::Final;

  // Filter field access: the field whose descriptor is named `field_name` byte for byte (a "."
  // is part of the name; the first of equal names), read from the bytes in the byte order and
  // alignment of their encapsulation after passing over the fields listed before it. Integers
  // and booleans answer `IntegerValue`, strings `String`. Fails with `Error` "No CDR bytes
  // available", "No field descriptors available", "CDR data too short", "Failed to skip field
  // '<earlier field>' in CDR data", "Failed to parse field '<field_name>' from CDR data" or
  // "Field '<field_name>' not found". A parameter-list body (PL_CDR, PL_CDR2) is not walked:
  // every declared field fails to parse. Reads the bytes only; never past their end.
  infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      std::string_view field_name) const;
  // The same for a type-erased sample: `BadParameter` when it is no `ZorvaneData`.
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef sample, std::string_view field_name);
  // True when a descriptor is named `field_name` byte for byte; without descriptors, false.
  bool sql_has_field(std::string_view field_name) const;
};

}  // namespace zorvane::dcps::topic
