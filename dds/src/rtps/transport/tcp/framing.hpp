#pragma once

// The frame every RTPS message travels in over TCP: the RTPS header, then a vendor-specific
// submessage (id 0x80) carrying the frame's total length, then the message's submessages. The
// frame is itself a valid RTPS message, so receivers hand it on whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "rtps/transport/transport_error.hpp"

namespace zorvane::rtps::transport::tcp {

inline constexpr std::uint8_t kFrameLengthSubmessageId = 0x80;
// The largest RTPS message a frame carries, and the frame's own overhead.
inline constexpr std::size_t kMaxTcpPayload = 65536;
inline constexpr std::size_t kFrameOverhead = 8;
inline constexpr std::size_t kFrameHeaderSize = 28;
inline constexpr std::size_t kMaxFrameSize = kMaxTcpPayload + kFrameOverhead;

// What a sender attaches to a frame; never written into it.
enum class TrafficClass : std::uint8_t { Discovery = 1, UserData = 2 };

// "Discovery" or "UserData".
std::string_view traffic_class_name(TrafficClass traffic_class);

template <typename T>
using FrameResult = tl::expected<T, TransportError>;

// "payload too large: <n> bytes (max: 65536 bytes)", shared by the encoder and the sender.
TransportError payload_too_large(std::uint64_t length);

// Appends the frame of `message` to `out`: 741 above 65,536 bytes, 742 below the 20 bytes of
// an RTPS header; nothing appended on failure.
FrameResult<void> encode_frame(std::span<const std::uint8_t> message,
                               std::vector<std::uint8_t>& out);

// The frame length announced by the first 28 bytes of a received frame: 740 when the stream
// is not RTPS, 743 when the length submessage does not lead, 742 below 28 bytes, 741 above
// the largest frame.
FrameResult<std::uint32_t> validate_frame_header(
    std::span<const std::uint8_t, kFrameHeaderSize> header);

}  // namespace zorvane::rtps::transport::tcp
