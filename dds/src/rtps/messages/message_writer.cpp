#include <fmt/format.h>

#include "fatal.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/body_writer.hpp"

namespace zorvane::rtps::messages {

namespace {

using submessages::BodyWriter;

void write_message(const RtpsMessage& message, BodyWriter& out) {
  out.bytes(message.protocol);
  out.u8(message.version.major);
  out.u8(message.version.minor);
  out.bytes(message.vendor_id);
  out.guid_prefix(message.guid_prefix);
  for (const auto& submessage : message.submessages) {
    const SubmessageHeader& header = submessage.header;
    if (!submessages::is_known_submessage_id(header.submessage_id)) fatal("not yet implemented");
    out.u8(header.submessage_id);
    out.u8(header.flags);
    const std::uint16_t length = header.octets_to_next_header;
    out.u8(static_cast<std::uint8_t>(header.is_little_endian() ? length : length >> 8));
    out.u8(static_cast<std::uint8_t>(header.is_little_endian() ? length >> 8 : length));
    std::visit([&](const auto& body) { body.write_to(out); }, submessage.body);
  }
}

tl::unexpected<RtpsError> write_error(std::size_t size) {
  return rtps_fail(RtpsErrorCode::SerializationError,
                   fmt::format("RTPS message does not fit its computed size of {} bytes", size));
}

}  // namespace

std::size_t RtpsMessage::wire_size() const {
  std::size_t size = kRtpsHeaderSize;
  for (const auto& submessage : submessages) size += 4 + submessage.body_wire_size();
  return size;
}

RtpsResult<std::vector<std::uint8_t>> RtpsMessage::write_to_vec() const {
  const std::size_t size = wire_size();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  BodyWriter out(bytes, size);
  write_message(*this, out);
  if (out.failed()) return write_error(size);
  return bytes;
}

RtpsResult<void> RtpsMessage::write_to_buffer(std::vector<std::uint8_t>& out) const {
  const std::size_t start = out.size();
  const std::size_t size = wire_size();
  out.reserve(start + size);
  BodyWriter writer(out, start + size);
  write_message(*this, writer);
  if (writer.failed()) {
    out.resize(start);
    return write_error(size);
  }
  return {};
}

std::string debug_string(const types::ProtocolVersion& version) {
  return fmt::format("ProtocolVersion {{ major: {}, minor: {} }}", version.major, version.minor);
}

}  // namespace zorvane::rtps::messages
