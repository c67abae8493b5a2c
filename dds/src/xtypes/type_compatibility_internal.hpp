#pragma once

// Helpers shared by the steps of the assignability check.

#include <cstdint>
#include <string>
#include <string_view>

#include "xtypes/type_compatibility.hpp"

namespace zorvane::xtypes::compatibility_internal {

using Reason = IncompatibilityReason;

inline TypeCompatibility fail(Reason::TypeMismatch mismatch) {
  return TypeCompatibility::incompatible({std::move(mismatch)});
}
TypeCompatibility type_mismatch(const TypeIdentifier& writer, const TypeIdentifier& reader);
TypeCompatibility element_mismatch(std::string_view path, std::string writer, std::string reader);
TypeCompatibility element_mismatch(std::string_view path, const TypeIdentifier& writer,
                                   const TypeIdentifier& reader);

// "hash:" and eight lower-case hex digits: how a minimal member or literal is named.
std::string hash_text(std::uint32_t name_hash);

// Runs the steps of a comparison: a failure is handed back at once, an `Unresolved` is kept
// and answered only when nothing later fails.
class Steps {
 public:
  // True when the step failed; its answer is then the one to return.
  bool failed(const TypeCompatibility& step) {
    if (step.is_unresolved()) unresolved_ = true;
    return step.is_incompatible();
  }
  TypeCompatibility result() const {
    return unresolved_ ? TypeCompatibility::unresolved() : TypeCompatibility::compatible();
  }

 private:
  bool unresolved_ = false;
};

}  // namespace zorvane::xtypes::compatibility_internal
