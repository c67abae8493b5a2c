#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "common/small_vector.hpp"
#include "serialize/error.hpp"

namespace zorvane::builtin::parameter_list {

inline constexpr std::size_t kMaxInlineQosParameters = 100;

// One inline QoS entry as read: the id (0xffff when unknown), the length field and a copy of
// the value bytes; nothing is decoded.
struct InlineQosParameter {
  std::uint16_t pid = 0;
  std::uint16_t length = 0;
  // Up to 16 bytes (a key hash, a status info) without an allocation.
  common::SmallVector<std::uint8_t, 16> value;

  friend bool operator==(const InlineQosParameter&, const InlineQosParameter&) = default;
};

struct InlineQos {
  // Wire order, ending with the sentinel entry.
  common::SmallVector<InlineQosParameter, 4> parameters;
  // Input bytes up to and including the sentinel's length field: where the payload starts.
  std::size_t consumed = 0;

  // The first entry with the id, or null.
  const InlineQosParameter* find(std::uint16_t pid) const;

  friend bool operator==(const InlineQos&, const InlineQos&) = default;
};

// Reads the inline QoS of a DATA submessage (a list without encapsulation header, in the
// submessage's byte order). A list that is not closed by a sentinel makes the submessage
// invalid: a list cut short fails with `DeserializationError` "Inline QoS is cut short at byte
// <n>", one with more than 100 parameters (pads included) with "Inline QoS has more than 100
// parameters". Empty input gives no entries and `consumed` 0.
serialize::SerializeResult<InlineQos> parse_inline_qos(bool big_endian,
                                                       std::span<const std::uint8_t> bytes);
// The same read into `out`, which it empties first, so that a list kept in a record is not
// moved there; on failure `out` holds what was read before it.
serialize::SerializeResult<void> read_inline_qos_into(bool big_endian,
                                                      std::span<const std::uint8_t> bytes,
                                                      InlineQos& out);

}  // namespace zorvane::builtin::parameter_list
