/*
 * Renders representation ids and the preference list as text, keeping the list's order.
 */
#include "infrastructure/qos/data_representation.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(DataRepresentationId id) {
  switch (id) {
    case DataRepresentationId::XcdrDataRepresentation:
      return "XcdrDataRepresentation";
    case DataRepresentationId::XmlDataRepresentation:
      return "XmlDataRepresentation";
    case DataRepresentationId::Xcdr2DataRepresentation:
      return "Xcdr2DataRepresentation";
  }
  // Reached by a value outside the enumerators, so 7 prints as "DataRepresentationId(7)".
  return fmt::format("DataRepresentationId({})", static_cast<int>(id));
}

std::string debug_string(const DataRepresentationQosPolicy& p) {
  std::string ids;
  for (DataRepresentationId id : p.value) {
    // Serves as the test for the first element, because no id renders as empty text.
    if (!ids.empty()) ids += ", ";
    ids += debug_string(id);
  }
  return fmt::format("DataRepresentationQosPolicy {{ value: [{}] }}", ids);
}

}  // namespace zorvane::infrastructure::qos
