#pragma once

// Reading what an RTPS message carries, for test decorators that act on some kinds of
// submessages: the submessages are walked by their headers only.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zorvane::rtps::transport::decorators {

constexpr std::size_t kWalkMessageHeaderSize = 20;
constexpr std::uint8_t kWalkPadId = 0x01;
constexpr std::uint8_t kWalkInfoTsId = 0x09;

// Calls `visit(id, submessage)` for each submessage of `message` (its header included), in
// order, until `visit` answers false. A length of 0 on a submessage other than PAD and INFO_TS
// runs to the end of the message; a truncated submessage ends the walk.
template <class Visit>
void for_each_submessage(std::span<const std::uint8_t> message, Visit visit) {
  std::size_t at = kWalkMessageHeaderSize;
  while (at + 4 <= message.size()) {
    const std::uint8_t id = message[at];
    const bool little = (message[at + 1] & 0x01) != 0;
    std::size_t length = little ? (message[at + 2] | (message[at + 3] << 8))
                                : ((message[at + 2] << 8) | message[at + 3]);
    if (length == 0 && id != kWalkPadId && id != kWalkInfoTsId) length = message.size() - at - 4;
    if (at + 4 + length > message.size()) return;
    if (!visit(id, message.subspan(at, 4 + length))) return;
    at += 4 + length;
  }
}

}  // namespace zorvane::rtps::transport::decorators
