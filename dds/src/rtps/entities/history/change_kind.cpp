/*
 * Turns a change kind into a static string naming its enumerator, with no allocation.
 */
#include "rtps/entities/history/change_kind.hpp"

namespace zorvane::rtps::entities::history {

std::string_view debug_string(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Alive:
      return "Alive";
    case ChangeKind::AliveFiltered:
      return "AliveFiltered";
    case ChangeKind::NotAliveDisposed:
      return "NotAliveDisposed";
    case ChangeKind::NotAliveUnregistered:
      return "NotAliveUnregistered";
    case ChangeKind::NotAliveDisposedUnregistered:
      return "NotAliveDisposedUnregistered";
  }
  // Reached only for a value outside the enumerators, such as a cast 7.
  return "Alive";
}

}  // namespace zorvane::rtps::entities::history
