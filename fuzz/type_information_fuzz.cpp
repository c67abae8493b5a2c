// Arbitrary bytes through both type-information readers. A value read in either form, written
// in the discovery form and read again, comes back equal; the plain reader never claims more
// bytes than it was given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "xtypes/type_information.hpp"

namespace {

using zorvane::xtypes::TypeInformation;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_round_trip(const TypeInformation& info) {
  const std::vector<std::uint8_t> written = info.serialize_xcdr2();
  auto again = TypeInformation::deserialize_xcdr2(written);
  check(again.has_value() && *again == info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> input(bytes, size);
  if (auto info = TypeInformation::deserialize_xcdr2(input)) {
    check_round_trip(*info);
  } else {
    check(!info.error().debug_string().empty());
  }
  if (auto plain = TypeInformation::deserialize_plain(input)) {
    check(plain->second <= size);
    check_round_trip(plain->first);
  } else {
    check(!plain.error().text().empty());
  }
  return 0;
}
