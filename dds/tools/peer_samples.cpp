/*
 * Turns samples into serialized bytes and received bytes into printable lines. Both line functions
 * go through decode_msg, which checks the layout before any text is used, and fall back to a hex
 * dump when it fails. Encoding always produces little-endian XCDR1, while decoding accepts either
 * byte order. drop_acknowledged is separate from this and trims a writer's history under its cache
 * lock.
 */
#include "peer_samples.hpp"

#include <algorithm>
#include <optional>

#include "rtps/entities/writer/writer_history_cache.hpp"
#include "sized_message.h"

namespace discovery_peer {

namespace {

// Maps the two encapsulation bytes to a byte order; nullopt means a representation that decode_msg
// doesn't handle, not big-endian.
std::optional<bool> little_endian_of(std::uint8_t first, std::uint8_t second) {
  if (first != 0) return std::nullopt;
  switch (second) {
    case 0x00:  // XCDR1 big-endian
    case 0x06:  // XCDR2 big-endian
      return false;
    case 0x01:
    case 0x07:
      return true;
    default:
      return std::nullopt;
  }
}

// Does no bounds check: the caller must ensure that `at` + 4 bytes exist, as decode_msg does by
// first requiring 12 bytes.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at, bool little) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = little ? 8 * i : 8 * (3 - i);
    value |= static_cast<std::uint32_t>(bytes[at + i]) << shift;
  }
  return value;
}

// The encapsulation header, the id and the string's length before its text, and its NUL.
constexpr std::size_t kTextAt = 12;
constexpr std::size_t kEncodedOverhead = kTextAt + 1;

struct DecodedMsg {
  std::int32_t id;
  std::string_view text;  // without the NUL
};

// The returned text is a view into `payload` and must not outlive it. Bytes 2 and 3 of the header
// are ignored, and bytes after the NUL are tolerated.
std::optional<DecodedMsg> decode_msg(std::span<const std::uint8_t> payload) {
  if (payload.size() < kTextAt) return std::nullopt;
  const auto little = little_endian_of(payload[0], payload[1]);
  if (!little) return std::nullopt;
  const auto id = static_cast<std::int32_t>(read_u32(payload, 4, *little));
  // Compared below with the bytes left after the header, a subtraction that can't wrap after the
  // size check above. For "msg-7" the length is 6, so at least 18 bytes are needed and the NUL
  // sits at offset 17.
  const std::uint32_t length = read_u32(payload, 8, *little);
  // The length counts the terminating NUL, which must be there.
  if (length == 0 || length > payload.size() - kTextAt || payload[kTextAt + length - 1] != 0) {
    return std::nullopt;
  }
  return DecodedMsg{id, {reinterpret_cast<const char*>(payload.data() + kTextAt), length - 1}};
}

std::string undecodable_line(std::span<const std::uint8_t> payload) {
  return "sample undecodable " + hex(payload.first(std::min<std::size_t>(payload.size(), 32)));
}

void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

std::vector<std::uint8_t> encode_msg(std::int32_t id) {
  return encode_msg(id, "msg-" + std::to_string(id));
}

// For id 7 and "msg-7" this gives 00 01 00 00, 07 00 00 00, 06 00 00 00, the five letters and 00:
// 18 bytes, with no padding after the NUL.
std::vector<std::uint8_t> encode_msg(std::int32_t id, std::string_view text) {
  std::vector<std::uint8_t> out{0x00, 0x01, 0x00, 0x00};
  out.reserve(kEncodedOverhead + text.size());
  put_u32_le(out, static_cast<std::uint32_t>(id));
  put_u32_le(out, static_cast<std::uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

zorvane::types::InstanceHandle msg_key_hash(std::int32_t id) {
  zorvane::types::InstanceHandle handle;
  const auto value = static_cast<std::uint32_t>(id);
  // Big-endian whatever order the payload uses: id 258 fills the first four bytes with 00 00 01
  // 02.
  for (std::size_t i = 0; i < 4; ++i) {
    handle.value[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  }
  handle.is_defined = true;
  return handle;
}

std::string sized_message(std::int32_t id, std::size_t size) {
  std::string text(size, '\0');
  sized_message_fill(static_cast<std::uint32_t>(id), text.data(), size);
  return text;
}

std::string sample_line(std::span<const std::uint8_t> payload) {
  const auto msg = decode_msg(payload);
  if (!msg) return undecodable_line(payload);
  return "sample id " + std::to_string(msg->id) + " message " + std::string(msg->text);
}

std::string sized_sample_line(std::span<const std::uint8_t> payload) {
  const auto msg = decode_msg(payload);
  if (!msg) return undecodable_line(payload);
  std::string line =
      "sample id " + std::to_string(msg->id) + " size " + std::to_string(msg->text.size());
  // A result equal to the text's size means that no byte differed; a smaller one is the offset of
  // the first mismatch.
  const std::size_t bad = sized_message_first_bad(static_cast<std::uint32_t>(msg->id),
                                                  msg->text.data(), msg->text.size());
  return bad == msg->text.size() ? line + " ok" : line + " bad " + std::to_string(bad);
}

void drop_acknowledged(zorvane::rtps::entities::writer::RtpsWriter& writer, std::int64_t acked) {
  auto cache = writer.writer_cache()->lock();
  // Changes are collected first and removed afterwards, so the loop never erases from the
  // container it is walking. Stopping at the first higher number relies on ascending order: with
  // `acked` 5 and changes 4, 5 and 6, the first two go.
  std::vector<zorvane::rtps::entities::history::SharedCacheChange> done;
  for (const auto& [sn, change] : cache->changes()) {
    if (sn.value() > acked) break;
    done.push_back(change);
  }
  for (auto& change : done) cache->remove_change(std::move(change));
}

}  // namespace discovery_peer
