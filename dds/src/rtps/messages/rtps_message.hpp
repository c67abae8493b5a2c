#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/small_vector.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid_prefix.hpp"
#include "types/protocol_version.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::rtps::messages {

inline constexpr std::size_t kRtpsHeaderSize = 20;
inline constexpr std::array<std::uint8_t, 4> kRtpsProtocol{'R', 'T', 'P', 'S'};

// Submessages in wire order; up to four live inside the message record.
using SubmessageList = common::SmallVector<Submessage, 4>;

// An RTPS message: the 20-byte header (protocol, version, vendor id, the sender's GUID
// prefix) and its submessages. Built by message creation and written by the two writers
// below, or produced by `parse_rtps_message`, whose result is shared immutably.
struct RtpsMessage {
  std::array<std::uint8_t, 4> protocol = kRtpsProtocol;
  types::ProtocolVersion version = types::kProtocolVersion;
  types::VendorId vendor_id = types::kVendorId;
  types::GuidPrefix guid_prefix{};
  SubmessageList submessages;

  // 20 + 4 + body length per submessage.
  std::size_t wire_size() const;

  // The message in one exactly sized allocation. Each submessage's header goes out as stored
  // (its length in the byte order of its E flag), every body field little-endian. A foreign
  // submessage id is a programming error and ends the process with "not yet implemented".
  RtpsResult<std::vector<std::uint8_t>> write_to_vec() const;
  // The same bytes appended to `out`, which grows as needed (a pooled buffer for DATA and
  // DATA_FRAG traffic, so steady sending does not allocate).
  RtpsResult<void> write_to_buffer(std::vector<std::uint8_t>& out) const;

  friend bool operator==(const RtpsMessage&, const RtpsMessage&) = default;
};

// A message written straight into a send buffer by a road that knows its submessages before
// it writes them (one DATA to one reader, say), without building the record: the same bytes
// `write_to_buffer` gives for the RtpsMessage of the default header and those submessages.
// `out` must not be touched until `finish`.
class DirectMessage {
 public:
  // Replaces what `out` held with `size` bytes (the message's wire size), the header of a
  // message from `sender` first.
  DirectMessage(std::vector<std::uint8_t>& out, std::size_t size, const types::GuidPrefix& sender);

  // The submessage of `body` with the header `Submessage::from_body(body, flags)` gives it.
  template <class Body>
  void add(const Body& body, std::uint8_t flags = 0) {
    const std::size_t size = body.wire_size();
    writer_.submessage_header(
        {.submessage_id = Body::kId,
         .flags = static_cast<std::uint8_t>(flags | submessages::kEndiannessFlag),
         .octets_to_next_header =
             size > 0xffff ? std::uint16_t{0} : static_cast<std::uint16_t>(size)});
    body.write_to(writer_);
  }

  // `out` holds what was written; on failure (the submessages did not fit the size) it is
  // empty and the error is `write_to_buffer`'s.
  RtpsResult<void> finish();

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t size_;
  submessages::BodyWriter writer_;
};

// Diagnostic form: "ProtocolVersion { major: 2, minor: 5 }".
std::string debug_string(const types::ProtocolVersion& version);

}  // namespace zorvane::rtps::messages
