// Arbitrary bytes through the simple list reader in both byte orders: items hold exactly their
// announced bytes, and together with their headers they fit in the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "builtin/parameter_list/legacy_parameter_list.hpp"
#include "builtin/parameter_list/parameter_id.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvane::builtin::parameter_list;
  for (bool big_endian : {false, true}) {
    auto read = read_legacy_parameter_list(std::span(data, size), big_endian);
    if (!read) continue;
    std::size_t used = 4;  // the sentinel's header
    for (const auto& item : *read) {
      check(item.value.size() == item.length);
      check(item.parameter_id != pid(ParameterId::PID_SENTINEL));
      check(known_parameter_id(item.parameter_id) == item.parameter_id);
      used += 4 + item.length;
    }
    check(used <= size);
  }
  return 0;
}
