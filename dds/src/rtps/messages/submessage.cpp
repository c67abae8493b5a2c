/*
 * Builds a submessage from its body alone, taking the id and length from whichever record the
 * variant holds.
 */
#include "rtps/messages/submessage.hpp"

namespace zorvane::rtps::messages {

Submessage Submessage::from_body(SubmessageBody body, std::uint8_t flags) {
  Submessage out;
  out.header.submessage_id = std::visit([](const auto& b) { return b.kId; }, body);
  out.header.flags = static_cast<std::uint8_t>(flags | submessages::kEndiannessFlag);
  const std::size_t size = std::visit([](const auto& b) { return b.wire_size(); }, body);
  out.header.octets_to_next_header = size > 0xffff ? 0 : static_cast<std::uint16_t>(size);
  // The id and size are read before this move. A size of 65535 still fits the length field; 65536
  // gives 0.
  out.body = std::move(body);
  return out;
}

std::size_t Submessage::body_wire_size() const {
  return std::visit([](const auto& b) { return b.wire_size(); }, body);
}

}  // namespace zorvane::rtps::messages
