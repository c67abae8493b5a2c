/*
 * Tells known submessage ids from foreign ones and formats a header for diagnostics.
 */
#include "rtps/messages/submessages/submessage_header.hpp"

#include <fmt/format.h>

namespace zorvane::rtps::messages::submessages {

bool is_known_submessage_id(std::uint8_t id) {
  // An id constant added to the header file counts as unknown until it is listed here too.
  switch (id) {
    case PAD:
    case ACKNACK:
    case HEARTBEAT:
    case GAP:
    case INFO_TS:
    case INFO_SRC:
    case INFO_REPLY_IP4:
    case INFO_DST:
    case INFO_REPLY:
    case NACK_FRAG:
    case HEARTBEAT_FRAG:
    case DATA:
    case DATA_FRAG:
      return true;
    default:
      return false;
  }
}

std::string debug_string(const SubmessageHeader& header) {
  // The doubled braces print as single ones, and fmt prints 8-bit integers as numbers.
  return fmt::format(
      "SubmessageHeader {{ submessage_id: {}, flags: {}, octets_to_next_header: {} }}",
      header.submessage_id, header.flags, header.octets_to_next_header);
}

}  // namespace zorvane::rtps::messages::submessages
