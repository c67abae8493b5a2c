#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_forward.hpp"

namespace zorvane::infrastructure::qos {

enum class DataRepresentationId : std::uint8_t {
  XcdrDataRepresentation = 0,
  XmlDataRepresentation = 1,
  Xcdr2DataRepresentation = 2,
};

// The data representations a writer offers or a reader accepts, in order of preference. The
// default is the one entry `XcdrDataRepresentation`; `DataRepresentationQosPolicy{{}}` is the
// empty list.
struct DataRepresentationQosPolicy {
  std::vector<DataRepresentationId> value{DataRepresentationId::XcdrDataRepresentation};

  static constexpr std::string_view type_name() { return "DataRepresentationQosPolicy"; }
  static constexpr QosPolicyId kPolicyId = QosPolicyId::DataRepresentation;

  // Filter field access: `value` (a list) is refused.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for each field name, and for the dotted paths that a field's own type knows.
  static bool sql_has_field(std::string_view path);

  friend bool operator==(const DataRepresentationQosPolicy&,
                         const DataRepresentationQosPolicy&) = default;
};

// Diagnostic forms: the variant name; "DataRepresentationQosPolicy { value:
// [XcdrDataRepresentation] }".
std::string debug_string(DataRepresentationId id);
std::string debug_string(const DataRepresentationQosPolicy& p);

}  // namespace zorvane::infrastructure::qos
