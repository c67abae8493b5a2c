/*
 * Turns a history policy into log text, with the kind's own form nested inside the policy's.
 */
#include "infrastructure/qos/history.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(const HistoryQosPolicyKind& kind) {
  // `keep_all()` stores depth 0, which would mislead if printed.
  if (kind.is_keep_all()) return "KeepAll";
  return fmt::format("KeepLast({})", kind.depth);
}

std::string debug_string(const HistoryQosPolicy& p) {
  return fmt::format("HistoryQosPolicy {{ kind: {}, strict: {} }}", debug_string(p.kind), p.strict);
}

}  // namespace zorvane::infrastructure::qos
