/*
 * Builds the TCP frame for an outgoing message and checks the first 28 bytes of an incoming one.
 * encode_frame puts an 8-byte length submessage between the RTPS header and the rest of the
 * message; validate_frame_header reads that length back and checks its range before the reader
 * sizes a buffer from it. Both apply the same payload limit and share one error text for exceeding
 * it.
 */
#include "rtps/transport/tcp/framing.hpp"

#include <fmt/format.h>

namespace zorvane::rtps::transport::tcp {

namespace {

constexpr std::size_t kRtpsHeaderBytes = 20;

tl::unexpected<TransportError> frame_fail(TransportErrorCode code, std::string message) {
  return tl::unexpected(TransportError{code, std::move(message)});
}

}  // namespace

std::string_view traffic_class_name(TrafficClass traffic_class) {
  return traffic_class == TrafficClass::Discovery ? "Discovery" : "UserData";
}

TransportError payload_too_large(std::uint64_t length) {
  return {TransportErrorCode::TcpFrameTooLarge,
          fmt::format("payload too large: {} bytes (max: {} bytes)", length, kMaxTcpPayload)};
}

FrameResult<void> encode_frame(std::span<const std::uint8_t> message,
                               std::vector<std::uint8_t>& out) {
  const std::size_t length = message.size();
  if (length > kMaxTcpPayload) return tl::unexpected(payload_too_large(length));
  if (length < kRtpsHeaderBytes) {
    return frame_fail(TransportErrorCode::TcpFrameInvalidLength,
                      fmt::format("message shorter than an RTPS header: {} bytes", length));
  }
  // The length counts the whole frame, added submessage included: a 100-byte message gives 108,
  // written below as 6c 00 00 00.
  const auto frame_length = static_cast<std::uint32_t>(length + kFrameOverhead);
  out.insert(out.end(), message.begin(), message.begin() + kRtpsHeaderBytes);
  out.push_back(kFrameLengthSubmessageId);
  // Flag bit 0 marks little-endian, which the two length bytes and the four-byte value after it
  // must follow.
  out.push_back(0x01);
  out.push_back(4);
  out.push_back(0);
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(frame_length >> shift));
  }
  out.insert(out.end(), message.begin() + kRtpsHeaderBytes, message.end());
  return {};
}

FrameResult<std::uint32_t> validate_frame_header(
    std::span<const std::uint8_t, kFrameHeaderSize> header) {
  if (header[0] != 'R' || header[1] != 'T' || header[2] != 'P' || header[3] != 'S') {
    return frame_fail(TransportErrorCode::TcpFrameInvalidMagic,
                      fmt::format("stream is not RTPS: [{:02x}, {:02x}, {:02x}, {:02x}]", header[0],
                                  header[1], header[2], header[3]));
  }
  if (header[20] != kFrameLengthSubmessageId) {
    return frame_fail(TransportErrorCode::TcpFrameMissingMsgLen,
                      fmt::format("leading submessage is 0x{:02x}", header[20]));
  }
  const bool little_endian = (header[21] & 0x01) != 0;
  std::uint32_t length = 0;
  // Takes the most significant byte first: offsets 27 down to 24 for little-endian, 24 up to 27
  // otherwise.
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t byte = header[24 + (little_endian ? 3 - i : i)];
    length = length << 8 | byte;
  }
  // Must precede the size check, whose unsigned subtraction would wrap for lengths below 8.
  if (length < kFrameHeaderSize) {
    return frame_fail(
        TransportErrorCode::TcpFrameInvalidLength,
        fmt::format("message too short: {} bytes (minimum {})", length, kFrameHeaderSize));
  }
  // The largest length that passes is 65,544, the payload limit plus the 8 added bytes.
  if (length - kFrameOverhead > kMaxTcpPayload) {
    return tl::unexpected(payload_too_large(length - kFrameOverhead));
  }
  return length;
}

}  // namespace zorvane::rtps::transport::tcp
