// Arbitrary bytes through the legacy type-object reader. A success uses the whole value, keeps
// it as raw bytes and lists only distinct, well-formed candidate names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

#include "xtypes/type_object_v1.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool plausible_name(const std::string& s) {
  if (s.empty() || s.size() > 255) return false;
  for (char c : s) {
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::span<const std::uint8_t> input(bytes, size);
  auto parsed = zorvane::xtypes::TypeObjectV1::parse(input);
  if (!parsed) {
    check(parsed.error().text().starts_with("v1 TypeObject: "));
    return 0;
  }
  const auto& [object, used] = *parsed;
  check(used == size);
  check(object.raw.size() == size && std::equal(object.raw.begin(), object.raw.end(), bytes));
  std::set<std::string> seen;
  for (const auto& name : object.type_names) {
    check(plausible_name(name));
    check(seen.insert(name).second);
  }
  return 0;
}
