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
std::optional<SubmessageCut> cut_submessage(std::span<const std::uint8_t> all, std::size_t& at);

// Reads the body `cut` found in `message`, of a known kind, into `slot`; false for a malformed
// or foreign one.
bool read_submessage_body(SubmessageBody& slot, const SubmessageCut& cut,
                          const serialize::SharedBytes& message);

std::optional<EntitySubmessageKind> entity_kind(std::uint8_t id);
bool is_info(std::uint8_t id);

}  // namespace zorvane::rtps::messages
