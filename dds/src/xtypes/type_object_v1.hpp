#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "serialize/error.hpp"

namespace zorvane::xtypes {

// A type-object parameter value in the older member layout, which the classic reader did not
// accept. It is not interpreted: it keeps the raw bytes, the byte order its members decode in
// and the strings in them that look like type names.
struct TypeObjectV1 {
  // The whole parameter value, encapsulation header included when there is one.
  std::vector<std::uint8_t> raw;
  bool little_endian = true;
  // Candidate type names, each once, in order of discovery.
  std::vector<std::string> type_names;

  // Reads a parameter value; answers the record and the bytes used (always all of them), or
  // one failure text. A leading encapsulation header (0 to 3) fixes the byte order; without
  // one little-endian is tried first, then big-endian.
  static serialize::SerializeResult<std::pair<TypeObjectV1, std::size_t>> parse(
      std::span<const std::uint8_t> value);

  // Splits the bytes into the values of a run of XCDR1 parameter headers, up to the sentinel,
  // a header that cannot be read or fewer than 4 bytes left. At most 1024 members.
  static serialize::SerializeResult<std::vector<std::vector<std::uint8_t>>> decode_members(
      std::span<const std::uint8_t> bytes, bool little_endian);

  friend bool operator==(const TypeObjectV1&, const TypeObjectV1&) = default;
};

}  // namespace zorvane::xtypes
