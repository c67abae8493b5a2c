#include "rtps/messages/message_receiver.hpp"

#include "serialize/byte_order.hpp"

namespace zorvane::rtps::messages {

namespace {

using namespace submessages;

// Offset of the writer id's kind byte from the start of the submessage header; 0 for kinds
// that carry no writer id.
std::size_t writer_kind_offset(std::uint8_t id) {
  switch (id) {
    case ACKNACK:
    case HEARTBEAT:
    case GAP:
    case NACK_FRAG:
    case HEARTBEAT_FRAG:
      return 11;
    case DATA:
    case DATA_FRAG:
      return 15;
    default:
      return 0;
  }
}

}  // namespace

bool is_builtin_traffic(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 24) return false;
  std::size_t at = kRtpsHeaderSize;
  while (bytes.size() - at >= 4) {
    const std::uint8_t id = bytes[at];
    const bool little_endian = (bytes[at + 1] & kEndiannessFlag) != 0;
    const std::size_t length = serialize::load_value<std::uint16_t>(
        bytes.data() + at + 2, serialize::needs_swap(little_endian));
    if (const std::size_t offset = writer_kind_offset(id); offset != 0) {
      return bytes.size() - at > offset && (bytes[at + offset] & 0xf0) == 0xc0;
    }
    if (length == 0) return false;
    at += 4 + length;
    if (at > bytes.size()) return false;
  }
  return false;
}

}  // namespace zorvane::rtps::messages
