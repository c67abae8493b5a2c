#pragma once

#include <string>

#include <fmt/format.h>

#include "infrastructure/sql_value.hpp"

namespace zorvane::test_support {

// A field-access result as comparable text: the integer in decimal, or the error's diagnostic
// form.
inline std::string describe(const infrastructure::DdsResult<infrastructure::SqlValue>& r) {
  if (!r) return r.error().debug_string();
  const __int128 v = std::get<__int128>(*r);
  // Field values in these tests fit in 64 bits.
  return fmt::format("{}", static_cast<long long>(v));
}

}  // namespace zorvane::test_support
