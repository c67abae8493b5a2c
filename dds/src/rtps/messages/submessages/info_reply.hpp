#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::messages::submessages {

// Where replies to the submessages that follow go. The multicast list is on the wire only
// when it holds a locator (and M is set then).
struct InfoReply {
  std::vector<types::Locator> unicast_locator_list;
  std::vector<types::Locator> multicast_locator_list;

  static constexpr std::uint8_t kId = INFO_REPLY;

  // A count larger than the rest of the body can hold is refused before any list is sized.
  static RtpsResult<InfoReply> read_from(const SubmessageHeader& header,
                                         std::span<const std::uint8_t> body);
  std::size_t wire_size() const;
  void write_to(BodyWriter& out) const;

  friend bool operator==(const InfoReply&, const InfoReply&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
