#pragma once

#include <cstdint>
#include <string>

namespace zorvane::rtps::messages::submessages {

// Submessage ids of the kinds this system reads and writes; every other id is foreign and
// skipped by the receiver.
inline constexpr std::uint8_t PAD = 0x01;
inline constexpr std::uint8_t ACKNACK = 0x06;
inline constexpr std::uint8_t HEARTBEAT = 0x07;
inline constexpr std::uint8_t GAP = 0x08;
inline constexpr std::uint8_t INFO_TS = 0x09;
inline constexpr std::uint8_t INFO_SRC = 0x0c;
inline constexpr std::uint8_t INFO_REPLY_IP4 = 0x0d;
inline constexpr std::uint8_t INFO_DST = 0x0e;
inline constexpr std::uint8_t INFO_REPLY = 0x0f;
inline constexpr std::uint8_t NACK_FRAG = 0x12;
inline constexpr std::uint8_t HEARTBEAT_FRAG = 0x13;
inline constexpr std::uint8_t DATA = 0x15;
inline constexpr std::uint8_t DATA_FRAG = 0x16;

// True for the thirteen ids above.
bool is_known_submessage_id(std::uint8_t id);

// Flag bits. E is common to all kinds; the others mean something for the kinds named.
inline constexpr std::uint8_t kEndiannessFlag = 0x01;
inline constexpr std::uint8_t kFinalFlag = 0x02;       // ACKNACK, HEARTBEAT
inline constexpr std::uint8_t kLivelinessFlag = 0x04;  // HEARTBEAT
inline constexpr std::uint8_t kInvalidateFlag = 0x02;  // INFO_TS
inline constexpr std::uint8_t kMulticastFlag = 0x02;   // INFO_REPLY, INFO_REPLY_IP4
inline constexpr std::uint8_t kInlineQosFlag = 0x02;   // DATA, DATA_FRAG
inline constexpr std::uint8_t kDataFlag = 0x04;        // DATA
inline constexpr std::uint8_t kKeyFlag = 0x08;         // DATA

// The four bytes in front of every submessage body. `octets_to_next_header` is the body
// length; the flags are carried as received, bits this layer does not interpret included.
struct SubmessageHeader {
  std::uint8_t submessage_id = 0;
  std::uint8_t flags = 0;
  std::uint16_t octets_to_next_header = 0;

  // E set: the length and the body are little-endian.
  bool is_little_endian() const { return (flags & kEndiannessFlag) != 0; }
  bool has_flag(std::uint8_t flag) const { return (flags & flag) != 0; }

  friend bool operator==(const SubmessageHeader&, const SubmessageHeader&) = default;
};

// Diagnostic form: "SubmessageHeader { submessage_id: 21, flags: 5, octets_to_next_header: 28 }".
std::string debug_string(const SubmessageHeader& header);

}  // namespace zorvane::rtps::messages::submessages
