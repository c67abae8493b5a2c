/*
 * Value form of the INFO_DST body, a single guid prefix that sets the destination for the
 * submessages after it in the same message.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages::submessages {

// The participant the submessages that follow are for; all zero means any.
struct InfoDestination {
  types::GuidPrefix guid_prefix{};

  static constexpr std::uint8_t kId = INFO_DST;

  static RtpsResult<InfoDestination> read_from(const SubmessageHeader& header,
                                               std::span<const std::uint8_t> body);
  // A guid prefix is 12 octets and nothing else is written, so the size is constant.
  std::size_t wire_size() const { return 12; }
  void write_to(BodyWriter& out) const { out.guid_prefix(guid_prefix); }

  friend bool operator==(const InfoDestination&, const InfoDestination&) = default;
};

}  // namespace zorvane::rtps::messages::submessages
