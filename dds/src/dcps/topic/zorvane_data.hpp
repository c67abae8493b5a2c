#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serialize/cdr/extensibility_kind.hpp"

namespace zorvane::dcps::topic {

// One field of a serialized sample as the C API's application describes it; the list of them
// lets filters and ordering read named fields out of the bytes. The type codes are the C
// API's.
struct FieldDescriptor {
  std::string name{};
  std::uint32_t type_code = 0;
  bool is_key = false;

  friend bool operator==(const FieldDescriptor&, const FieldDescriptor&) = default;
};

// The shared, immutable field layout a raw type support hands to every sample it decodes.
using FieldDescriptors = std::shared_ptr<const std::vector<FieldDescriptor>>;

// The C API's sample: a payload the application serialized itself (its encapsulation header
// included), optionally with the field layout that reads it. A plain value; copies share the
// field layout.
struct ZorvaneData {
  std::optional<std::vector<std::uint8_t>> bytes{};
  FieldDescriptors field_descriptors{};  // null: none
  serialize::cdr::ExtensibilityKind extensibility = serialize::cdr::ExtensibilityKind::Final;
};

}  // namespace zorvane::dcps::topic
