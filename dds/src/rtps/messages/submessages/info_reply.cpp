/*
 * Reads and writes INFO_REPLY, whose body is one or two locator lists, each a 32-bit count
 * followed by that many locators. The M flag in the header decides on reading whether the second
 * list is expected; on writing, a non-empty multicast list decides it.
 */
#include "rtps/messages/submessages/info_reply.hpp"

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

RtpsResult<std::vector<types::Locator>> read_list(BodyReader& in) {
  const std::uint32_t count = in.u32();
  // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 24-byte
  // locators and 50 bytes left, 50 / 24 = 2, so a count of 3 is refused before reserve allocates
  // for it.
  if (in.failed() || in.remaining() / types::kLocatorWireSize < count) {
    return tl::unexpected(BodyReader::ended_error());
  }
  std::vector<types::Locator> list;
  list.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) list.push_back(in.locator());
  return list;
}

void write_list(BodyWriter& out, const std::vector<types::Locator>& list) {
  out.u32(static_cast<std::uint32_t>(list.size()));
  for (const auto& locator : list) out.locator(locator);
}

}  // namespace

RtpsResult<InfoReply> InfoReply::read_from(const SubmessageHeader& header,
                                           std::span<const std::uint8_t> body) {
  if (auto known = check_known_id(header); !known) return tl::unexpected(known.error());
  BodyReader in(body, header.is_little_endian());
  InfoReply out;
  auto unicast = read_list(in);
  if (!unicast) return tl::unexpected(unicast.error());
  out.unicast_locator_list = std::move(*unicast);
  // Without M the multicast list stays empty and bytes after the unicast list are not looked at.
  if (header.has_flag(kMulticastFlag)) {
    auto multicast = read_list(in);
    if (!multicast) return tl::unexpected(multicast.error());
    out.multicast_locator_list = std::move(*multicast);
  }
  return out;
}

std::size_t InfoReply::wire_size() const {
  std::size_t size = 4 + types::kLocatorWireSize * unicast_locator_list.size();
  // Same condition as in write_to, so the two agree: an empty list costs nothing, not even its
  // 4-byte count.
  if (!multicast_locator_list.empty()) {
    size += 4 + types::kLocatorWireSize * multicast_locator_list.size();
  }
  return size;
}

void InfoReply::write_to(BodyWriter& out) const {
  write_list(out, unicast_locator_list);
  if (!multicast_locator_list.empty()) write_list(out, multicast_locator_list);
}

}  // namespace zorvane::rtps::messages::submessages
