/*
 * Builds the diagnostic text of the presentation policy, whose form calls the scope's own form.
 */
#include "infrastructure/qos/presentation.hpp"

#include <fmt/format.h>

namespace zorvane::infrastructure::qos {

std::string debug_string(PresentationQosAccessScopeKind kind) {
  switch (kind) {
    case PresentationQosAccessScopeKind::Instance:
      return "Instance";
    case PresentationQosAccessScopeKind::Topic:
      return "Topic";
    case PresentationQosAccessScopeKind::Group:
      return "Group";
  }
  // Reached only by a value outside the enumerators: 7 gives "PresentationQosAccessScopeKind(7)".
  return fmt::format("PresentationQosAccessScopeKind({})", static_cast<int>(kind));
}

std::string debug_string(const PresentationQosPolicy& p) {
  // Doubled braces print as single ones, and the booleans as true or false.
  return fmt::format(
      "PresentationQosPolicy {{ access_scope: {}, coherent_access: {}, ordered_access: {} }}",
      debug_string(p.access_scope), p.coherent_access, p.ordered_access);
}

}  // namespace zorvane::infrastructure::qos
