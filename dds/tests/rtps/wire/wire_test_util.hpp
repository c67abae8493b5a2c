/*
 * Gives the wire tests their input bytes and ready-made records. BodyBuilder writes the fields of
 * one submessage, MessageBuilder puts such bodies behind an RTPS header, and from_hex turns
 * spelled-out bytes into a vector; none of them uses the message writers, so a reader's input does
 * not depend on those. message_of and data_frag_of build records for the opposite direction, and
 * Parsed runs a new receiver over finished bytes. kSenderPrefix links the two sides: it is the
 * sender in the built messages, in the records and in kHeaderHex.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "rtps/messages/message_receiver.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages::test_support {

using Bytes = std::vector<std::uint8_t>;

// "52 54 50 53 | 02 05" -> bytes; spaces and bars are ignored.
inline Bytes from_hex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. In "5 2"
  // the 5 waits across the space and the result is 0x52. A digit left over at the end adds no
  // byte.
  int high = -1;
  for (char c : text) {
    // Only 0-9 and lower-case a-f count as digits. Whatever else appears is skipped without an
    // error, upper-case letters included.
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// These twelve bytes are also spelled out at the end of kHeaderHex, so the two must be changed
// together.
inline const types::GuidPrefix kSenderPrefix{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
inline const types::GuidPrefix kOwnPrefix{
    {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac}};
// On the wire an id is the three key bytes and then the kind, so this one is 00 00 04 c7 in the
// expected strings.
inline constexpr types::EntityId kReader{{0, 0, 4}, {0xc7}};
inline constexpr types::EntityId kWriter{{0, 0, 3}, {0xc2}};
inline constexpr types::EntityId kUserWriter{{0, 0, 1}, {0x02}};
inline constexpr types::EntityId kUserReader{{0, 0, 1}, {0x07}};

// The header the writers put before kSenderPrefix.
inline constexpr std::string_view kHeaderHex =
    "52 54 50 53 02 05 01 f0 01 02 03 04 05 06 07 08 09 0a 0b 0c";

// Fields of a submessage body in a chosen byte order.
class BodyBuilder {
 public:
  // The byte order is fixed for the builder's life, so one body cannot mix two orders except
  // through raw.
  explicit BodyBuilder(bool little_endian) : le_(little_endian) {}
  BodyBuilder& u16(std::uint16_t v) {
    return le_ ? raw({std::uint8_t(v), std::uint8_t(v >> 8)})
               : raw({std::uint8_t(v >> 8), std::uint8_t(v)});
  }
  BodyBuilder& u32(std::uint32_t v) {
    return le_ ? raw({std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                      std::uint8_t(v >> 24)})
               : raw({std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                      std::uint8_t(v)});
  }
  // The high word goes first in both byte orders; the order applies within each word. {0, 1} in
  // little-endian is 00 00 00 00 01 00 00 00.
  BodyBuilder& sn(std::int32_t high, std::uint32_t low) {
    return u32(static_cast<std::uint32_t>(high)).u32(low);
  }
  // Written byte by byte, since an entity id is not a number and is not swapped.
  BodyBuilder& entity(const types::EntityId& id) {
    raw(id.entity_key);
    return raw({id.entity_kind.value});
  }
  BodyBuilder& raw(std::initializer_list<std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  template <std::size_t N>
  BodyBuilder& raw(const std::array<std::uint8_t, N>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  BodyBuilder& raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  bool little_endian() const { return le_; }
  // A reference into the builder. When the builder is a temporary in a chain, the result must be
  // copied in the same expression, as a function returning Bytes by value does.
  const Bytes& bytes() const { return bytes_; }

 private:
  bool le_;
  Bytes bytes_;
};

// A message: the header with kSenderPrefix (version `major`.`minor`), then the parts.
class MessageBuilder {
 public:
  explicit MessageBuilder(std::uint8_t major = 2, std::uint8_t minor = 5) {
    // Eight bytes and the 12-byte prefix make the 20-byte header. With the default version they
    // equal kHeaderHex.
    bytes_ = {'R', 'T', 'P', 'S', major, minor, 0x01, 0xf0};
    bytes_.insert(bytes_.end(), kSenderPrefix.begin(), kSenderPrefix.end());
  }
  // A submessage whose length is the body's size, in the byte order of E in `flags`.
  MessageBuilder& sub(std::uint8_t id, std::uint8_t flags, const Bytes& body) {
    // The cast keeps 16 bits, so the length is true for bodies up to 65,535 bytes.
    return sub_with_length(id, flags, static_cast<std::uint16_t>(body.size()), body);
  }
  // Takes E from the builder, so the flag and the order of the body's fields cannot disagree.
  // `flags` holds the other bits.
  MessageBuilder& sub(std::uint8_t id, const BodyBuilder& body, std::uint8_t flags = 0) {
    return sub(id, static_cast<std::uint8_t>(flags | (body.little_endian() ? 1 : 0)), body.bytes());
  }
  // Writes the length as given, so a test can make a header claim more or less than the body
  // holds.
  MessageBuilder& sub_with_length(std::uint8_t id, std::uint8_t flags, std::uint16_t length,
                                  const Bytes& body) {
    bytes_.push_back(id);
    bytes_.push_back(flags);
    // E also governs the length itself: 28 is 1c 00 with it and 00 1c without.
    if (flags & 1) {
      bytes_.push_back(std::uint8_t(length));
      bytes_.push_back(std::uint8_t(length >> 8));
    } else {
      bytes_.push_back(std::uint8_t(length >> 8));
      bytes_.push_back(std::uint8_t(length));
    }
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
  }
  MessageBuilder& raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }
  serialize::SharedBytes shared() const { return serialize::SharedBytes(bytes_); }

 private:
  Bytes bytes_;
};

inline const common::SocketAddress kSenderAddress =
    common::SocketAddressV4{{192, 168, 1, 20}, 7410};

// Parses `bytes` with a fresh receiver for kOwnPrefix.
struct Parsed {
  // Must stay declared before `message`: members are initialised in this order, and parsing uses
  // the receiver.
  MessageReceiver receiver{kOwnPrefix, kSenderAddress};
  RtpsResult<std::shared_ptr<const RtpsMessage>> message;

  explicit Parsed(const Bytes& bytes)
      : message(parse_rtps_message(receiver, serialize::SharedBytes(bytes))) {}
};

// A DATA_FRAG of kUserWriter.
inline submessages::DataFrag data_frag_of(types::SequenceNumber sn, std::uint32_t first,
                                          std::uint16_t count, std::uint16_t fragment_size,
                                          std::uint32_t sample_size, const Bytes& bytes) {
  // Fields not set here keep their defaults, among them the reader id, which the DATA_FRAG golden
  // bytes show as zeros.
  submessages::DataFrag frag;
  frag.writer_id = kUserWriter;
  frag.writer_sn = sn;
  frag.fragment_starting_num = first;
  frag.fragments_in_submessage = count;
  frag.fragment_size = fragment_size;
  frag.sample_size = sample_size;
  frag.serialized_payload = serialize::SharedBytes(bytes);
  return frag;
}

// A message from kSenderPrefix with the given submessages.
inline RtpsMessage message_of(std::initializer_list<Submessage> submessages) {
  RtpsMessage message;
  // The other header fields keep their defaults, which have to give the version and vendor bytes
  // in kHeaderHex.
  message.guid_prefix = kSenderPrefix;
  for (const auto& s : submessages) message.submessages.push_back(s);
  return message;
}

// Copies the view into a vector so that it can be compared with what from_hex returns.
inline Bytes to_bytes(std::span<const std::uint8_t> view) {
  return Bytes(view.begin(), view.end());
}

}  // namespace zorvane::rtps::messages::test_support
