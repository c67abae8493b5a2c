#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "serialize/cdr/cdr_writer.hpp"
#include "serialize/error.hpp"

namespace zorvane::serialize::cdr {

// The value writes shared by both CDR writers. Alignment is counted from the writer's own
// base, so the same call gives correct XCDR1 and XCDR2 bytes. Only the two sequence writers
// can fail, and they check before writing anything.

// Fails with "Sequence length exceeds u32::MAX" when a count does not fit in 32 bits.
SerializeResult<void> check_sequence_length(std::size_t count);

// A 32-bit length counting the bytes plus a terminating NUL, the bytes, the NUL. The text is
// written as it stands (an embedded NUL is counted like any byte).
void write_string(CdrWriter& w, std::string_view text);

// A UTF-8 text as a 32-bit count of UTF-16 units followed by the units; no terminator.
void write_wstring(CdrWriter& w, std::string_view utf8);

// A 32-bit count and the bytes. Fails with "Sequence length exceeds u32::MAX" when the count
// does not fit in 32 bits.
SerializeResult<void> write_octet_sequence(CdrWriter& w, std::span<const std::uint8_t> bytes);

// A 32-bit count and each text by `write_string`; the same count check as above.
SerializeResult<void> write_string_sequence(CdrWriter& w, std::span<const std::string> texts);

// A 32-bit count and each element's numeric value as a 32-bit word. Works for any range of
// enumeration or integer values.
template <class Range>
void write_enum_sequence(CdrWriter& w, const Range& values) {
  w.write_u32(static_cast<std::uint32_t>(std::size(values)));
  for (const auto& v : values) w.write_u32(static_cast<std::uint32_t>(v));
}

// Fixed octet arrays (entity ids, GUID prefixes, key hashes): the bytes alone, with no
// alignment and no byte swapping.
inline void write_octet_array(CdrWriter& w, std::span<const std::uint8_t> octets) {
  w.write_bytes(octets);
}

}  // namespace zorvane::serialize::cdr
