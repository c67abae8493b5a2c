/*
 * Sizes, writes and reads the inline QoS list carried by DATA and DATA_FRAG. The size and write
 * functions walk the parameters alike, skipping stored sentinels and adding one at the end, so a
 * change to one needs the same change in the other.
 */
#include "rtps/messages/submessages/inline_qos_wire.hpp"

#include "builtin/parameter_list/parameter_id.hpp"

namespace zorvane::rtps::messages::submessages {

namespace {

using zorvane::builtin::parameter_list::ParameterId;
using zorvane::builtin::parameter_list::pid;

// Adds 3 and clears the two low bits: 5 becomes 8, and 8 stays 8.
constexpr std::size_t round_up_4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

bool is_sentinel(const InlineQosParameter& parameter) {
  return parameter.pid == pid(ParameterId::PID_SENTINEL);
}

}  // namespace

std::size_t inline_qos_wire_size(const InlineQos& qos) {
  std::size_t size = 4;  // the sentinel
  for (const auto& parameter : qos.parameters) {
    if (!is_sentinel(parameter)) size += 4 + round_up_4(parameter.value.size());
  }
  return size;
}

void write_inline_qos(BodyWriter& out, const InlineQos& qos) {
  for (const auto& parameter : qos.parameters) {
    if (is_sentinel(parameter)) continue;
    const std::size_t length = round_up_4(parameter.value.size());
    // The length field has 16 bits, so the largest padded value is 65532 bytes; 65533 would round
    // to 65536. Parameters before the oversized one have already been written when the writer is
    // marked failed.
    if (length > 0xffff) return out.fail();
    out.u16(parameter.pid);
    out.u16(static_cast<std::uint16_t>(length));
    out.bytes(parameter.value.view());
    out.zeros(length - parameter.value.size());
  }
  out.u16(pid(ParameterId::PID_SENTINEL));
  out.u16(0);
}

RtpsResult<std::size_t> read_inline_qos_at(const SubmessageHeader& header,
                                           std::span<const std::uint8_t> body,
                                           std::uint16_t octets_to_inline_qos,
                                           std::optional<InlineQos>& qos) {
  // The offset counts from after its own field, which ends 4 bytes into the body: 16 gives
  // position 20.
  const std::size_t p = 4 + std::size_t{octets_to_inline_qos};
  // The position returned here can lie past the end of the body, so the caller must compare it
  // before slicing.
  if (!header.has_flag(kInlineQosFlag) || p >= body.size()) return p;
  // Read where the record keeps it: the list is not moved afterwards.
  InlineQos& list = qos.emplace();
  auto read = zorvane::builtin::parameter_list::read_inline_qos_into(!header.is_little_endian(),
                                                                     body.subspan(p), list);
  if (!read) {
    // Drops whatever was read before the error, so a failed call leaves no partial list.
    qos.reset();
    return rtps_fail(RtpsErrorCode::InvalidSubmessageBody, std::string(read.error().text()));
  }
  return p + list.consumed;
}

}  // namespace zorvane::rtps::messages::submessages
