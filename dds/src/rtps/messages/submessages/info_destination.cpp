/*
 * Parses an INFO_DST body by checking the header first and then taking one guid prefix from the
 * front.
 */
#include "rtps/messages/submessages/info_destination.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

RtpsResult<InfoDestination> InfoDestination::read_from(const SubmessageHeader& header,
                                                       std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  InfoDestination out{in.guid_prefix()};
  // Failure is asked for after the read, so a prefix cut short never leaves this function.
  if (in.failed()) return tl::unexpected(BodyReader::ended_error());
  return out;
}

}  // namespace zorvane::rtps::messages::submessages
