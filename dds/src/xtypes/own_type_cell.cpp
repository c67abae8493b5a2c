/*
 * Keeps a set per thread of the type names being computed. A failed insertion tells the caller it
 * has come back to a type it is still working on.
 */
#include "xtypes/own_type_cell.hpp"

namespace zorvane::xtypes {
namespace {

std::unordered_set<std::string_view>& in_progress() {
  thread_local std::unordered_set<std::string_view> names;
  return names;
}

}  // namespace

const std::unordered_set<std::string_view>& types_in_progress() { return in_progress(); }

bool enter_type_in_progress(std::string_view qualified_name) {
  return in_progress().insert(qualified_name).second;
}

void leave_type_in_progress(std::string_view qualified_name) {
  in_progress().erase(qualified_name);
}

}  // namespace zorvane::xtypes
