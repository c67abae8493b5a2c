/*
 * Serializes RTPS messages into buffers whose size is computed beforehand. For an RtpsMessage the
 * path is `wire_size()`, a buffer of that size, a BodyWriter filling it, then a check of
 * `failed()` and a trim to `written()`. DirectMessage spreads the same path over its life: the
 * constructor sizes the buffer and writes the header, each `add` appends a submessage, and
 * `finish` checks and trims.
 */
#include <fmt/format.h>

#include "fatal.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessages/body_writer.hpp"

namespace zorvane::rtps::messages {

namespace {

using submessages::BodyWriter;

// Writes 4 + 1 + 1 + 2 + 12 = 20 bytes, the `kRtpsHeaderSize` that `wire_size()` starts from.
void write_header(BodyWriter& out, const std::array<std::uint8_t, 4>& protocol,
                  const types::ProtocolVersion& version, const types::VendorId& vendor_id,
                  const types::GuidPrefix& guid_prefix) {
  out.bytes(protocol);
  out.u8(version.major);
  out.u8(version.minor);
  out.bytes(vendor_id);
  out.guid_prefix(guid_prefix);
}

// Returns nothing about overruns: the caller must ask `out.failed()` afterwards, before it uses
// the bytes.
void write_message(const RtpsMessage& message, BodyWriter& out) {
  write_header(out, message.protocol, message.version, message.vendor_id, message.guid_prefix);
  for (const auto& submessage : message.submessages) {
    const SubmessageHeader& header = submessage.header;
    if (!submessages::is_known_submessage_id(header.submessage_id)) fatal("not yet implemented");
    out.submessage_header(header);
    std::visit([&](const auto& body) { body.write_to(out); }, submessage.body);
  }
}

// The default header's fixed part, written as one block: a direct message is written per sent
// sample.
constexpr std::array<std::uint8_t, 8> kDefaultHeaderStart{kRtpsProtocol[0],
                                                          kRtpsProtocol[1],
                                                          kRtpsProtocol[2],
                                                          kRtpsProtocol[3],
                                                          types::kProtocolVersion.major,
                                                          types::kProtocolVersion.minor,
                                                          types::kVendorId[0],
                                                          types::kVendorId[1]};

// The buffer at `size` bytes, every one of which the writer overwrites.
std::span<std::uint8_t> resized(std::vector<std::uint8_t>& out, std::size_t size) {
  // A reused vector keeps its old bytes up to the new size, so stale content stays until it is
  // written over.
  out.resize(size);
  return out;
}

tl::unexpected<RtpsError> write_error(std::size_t size) {
  return rtps_fail(RtpsErrorCode::SerializationError,
                   fmt::format("RTPS message does not fit its computed size of {} bytes", size));
}

}  // namespace

std::size_t RtpsMessage::wire_size() const {
  std::size_t size = kRtpsHeaderSize;
  // The 4 is the submessage header; a single submessage with an 8-byte body makes 20 + 4 + 8 = 32.
  for (const auto& submessage : submessages) size += 4 + submessage.body_wire_size();
  return size;
}

RtpsResult<std::vector<std::uint8_t>> RtpsMessage::write_to_vec() const {
  const std::size_t size = wire_size();
  std::vector<std::uint8_t> bytes(size);
  BodyWriter out(bytes);
  write_message(*this, out);
  if (out.failed()) return write_error(size);
  bytes.resize(out.written());
  return bytes;
}

RtpsResult<void> RtpsMessage::write_to_buffer(std::vector<std::uint8_t>& out) const {
  // With 100 bytes already in `out` and a 32-byte message, the writer sees only bytes 100 to 131,
  // and a failure shrinks `out` back to 100, so what stood before survives.
  const std::size_t start = out.size();
  const std::size_t size = wire_size();
  out.resize(start + size);
  BodyWriter writer{std::span<std::uint8_t>(out).subspan(start)};
  write_message(*this, writer);
  if (writer.failed()) {
    out.resize(start);
    return write_error(size);
  }
  out.resize(start + writer.written());
  return {};
}

DirectMessage::DirectMessage(std::vector<std::uint8_t>& out, std::size_t size,
                             const types::GuidPrefix& sender)
    : out_(out), size_(size), writer_(resized(out, size)) {
  writer_.bytes(kDefaultHeaderStart);
  writer_.guid_prefix(sender);
}

RtpsResult<void> DirectMessage::finish() {
  if (writer_.failed()) {
    // The message owns the whole buffer from byte 0, so nothing earlier has to be kept, unlike in
    // `write_to_buffer`.
    out_.clear();
    return write_error(size_);
  }
  out_.resize(writer_.written());
  return {};
}

std::string debug_string(const types::ProtocolVersion& version) {
  // The doubled braces are fmt's escape for literal ones.
  return fmt::format("ProtocolVersion {{ major: {}, minor: {} }}", version.major, version.minor);
}

}  // namespace zorvane::rtps::messages
