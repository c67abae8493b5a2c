#pragma once

// What the whole-message parser and the one-pass walk share: the header check, the cutting of
// the submessages out of the message, the reading of a body of a known kind, and which kinds
// change the receiver state or go to entities.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/message_walk.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::messages {

// Where the next submessage of a message stands.
struct SubmessageCut {
  submessages::SubmessageHeader header;
  std::size_t body_offset = 0;
  std::size_t body_length = 0;
};

// Cuts the submessage at `at` (past the 20-byte header) and moves `at` past it; none when
// fewer than 4 bytes remain or its length runs past the end, which ends the walk. A length of
// 0 runs to the end of the message, except for PAD and INFO_TS, whose bodies may be empty.
// Inline: the walk cuts every submessage, two or more per DATA.
inline std::optional<SubmessageCut> cut_submessage(std::span<const std::uint8_t> all,
                                                   std::size_t& at) {
  if (all.size() - at < 4) return std::nullopt;
  SubmessageCut cut;
  cut.header.submessage_id = all[at];
  cut.header.flags = all[at + 1];
  cut.header.octets_to_next_header = serialize::load_value<std::uint16_t>(
      all.data() + at + 2, serialize::needs_swap(cut.header.is_little_endian()));
  const std::size_t remaining = all.size() - at - 4;
  std::size_t length = cut.header.octets_to_next_header;
  const std::uint8_t id = cut.header.submessage_id;
  if (length == 0 && id != submessages::PAD && id != submessages::INFO_TS) length = remaining;
  if (length > remaining) return std::nullopt;
  cut.body_offset = at + 4;
  cut.body_length = length;
  at += 4 + length;
  return cut;
}

// Reads the body `cut` found in `message`, of a known kind, into `slot`; false for a malformed
// or foreign one.
bool read_submessage_body(SubmessageBody& slot, const SubmessageCut& cut,
                          const serialize::SharedBytes& message);

std::optional<EntitySubmessageKind> entity_kind(std::uint8_t id);
bool is_info(std::uint8_t id);

}  // namespace zorvane::rtps::messages
