/*
 * Reads and writes the INFO_SRC body; both functions must keep the same field order, 4 + 2 + 2 +
 * 12 = 20 bytes.
 */
#include "rtps/messages/submessages/info_source.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<InfoSource> InfoSource::read_from(const SubmessageHeader& header,
                                             std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  InfoSource out;
  // The unused bytes are passed over whatever they hold, while write_to puts zeros there, so they
  // do not survive a read and rewrite.
  in.skip(4);
  out.version.major = in.u8();
  out.version.minor = in.u8();
  out.vendor_id[0] = in.u8();
  out.vendor_id[1] = in.u8();
  out.guid_prefix = in.guid_prefix();
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return out;
}

void InfoSource::write_to(BodyWriter& out) const {
  out.u32(0);
  out.u8(version.major);
  out.u8(version.minor);
  out.bytes(vendor_id);
  out.guid_prefix(guid_prefix);
}

}  // namespace zorvane::rtps::messages::submessages
