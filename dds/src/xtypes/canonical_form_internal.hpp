#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "xtypes/md5.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {

// The equivalence hash and the canonical byte length of one object, from a single
// serialization (callers need both, and serializing is the costly part).
struct CanonicalForm {
  EquivalenceHash hash{};
  std::uint32_t size = 0;
};

inline CanonicalForm canonical_form(const TypeObject& object) {
  const std::vector<std::uint8_t> bytes = serialize_type_object_xcdr2(object);
  const Md5Digest digest = md5(bytes);
  CanonicalForm out;
  std::copy_n(digest.begin(), out.hash.size(), out.hash.begin());
  out.size = static_cast<std::uint32_t>(bytes.size());
  return out;
}

}  // namespace zorvane::xtypes
