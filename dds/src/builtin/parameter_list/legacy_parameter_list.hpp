#pragma once

#include <cstdint>
#include <span>

#include "common/small_vector.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::parameter_list {

// An item of the simple list reader: the id (0xffff when unknown), the length field and a copy
// of the value bytes.
struct LegacyParameter {
  std::uint16_t parameter_id = 0;
  std::uint16_t length = 0;
  // Up to 16 bytes (a key hash, a status info) without an allocation.
  common::SmallVector<std::uint8_t, 16> value;

  friend bool operator==(const LegacyParameter&, const LegacyParameter&) = default;
};

using LegacyParameterList = common::SmallVector<LegacyParameter, 4>;

// Reads items one right after the other (no padding) up to the sentinel, which is consumed
// with its value and not returned. Lengths are unsigned 16-bit, so every list the writer makes
// is read. Any shortage, including the lack of a sentinel, fails with the end-of-input error
// and drops what was read.
serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list(
    std::span<const std::uint8_t> bytes, bool big_endian);
// The same from the input's position, in its byte order; the input ends after the sentinel.
serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list(
    serialize::cdr::Xcdr1Reader& input);
// Opens an input over the bytes and reads from it.
serialize::SerializeResult<LegacyParameterList> read_legacy_parameter_list_at(
    std::span<const std::uint8_t> bytes, bool big_endian);

}  // namespace zorvane::builtin::parameter_list
