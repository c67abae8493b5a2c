#include "peer_samples.hpp"

#include <algorithm>
#include <optional>

namespace discovery_peer {

namespace {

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

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at, bool little) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = little ? 8 * i : 8 * (3 - i);
    value |= static_cast<std::uint32_t>(bytes[at + i]) << shift;
  }
  return value;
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
  const std::string text = "msg-" + std::to_string(id);
  std::vector<std::uint8_t> out{0x00, 0x01, 0x00, 0x00};
  put_u32_le(out, static_cast<std::uint32_t>(id));
  put_u32_le(out, static_cast<std::uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

zorvane::rtps::types::InstanceHandle msg_key_hash(std::int32_t id) {
  zorvane::rtps::types::InstanceHandle handle;
  const auto value = static_cast<std::uint32_t>(id);
  for (std::size_t i = 0; i < 4; ++i) {
    handle.value[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  }
  handle.is_defined = true;
  return handle;
}

std::string sample_line(std::span<const std::uint8_t> payload) {
  constexpr std::size_t kTextAt = 12;
  auto undecodable = [&] {
    return "sample undecodable " + hex(payload.first(std::min<std::size_t>(payload.size(), 32)));
  };
  if (payload.size() < kTextAt) return undecodable();
  const auto little = little_endian_of(payload[0], payload[1]);
  if (!little) return undecodable();
  const auto id = static_cast<std::int32_t>(read_u32(payload, 4, *little));
  const std::uint32_t length = read_u32(payload, 8, *little);
  // The length counts the terminating NUL, which must be there.
  if (length == 0 || length > payload.size() - kTextAt || payload[kTextAt + length - 1] != 0) {
    return undecodable();
  }
  const auto* text = reinterpret_cast<const char*>(payload.data() + kTextAt);
  return "sample id " + std::to_string(id) + " message " + std::string(text, length - 1);
}

}  // namespace discovery_peer
