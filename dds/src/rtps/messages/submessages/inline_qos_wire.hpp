#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "builtin/parameter_list/inline_qos.hpp"
#include "rtps/messages/submessages/body_writer.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::messages::submessages {

using zorvane::builtin::parameter_list::InlineQos;
using zorvane::builtin::parameter_list::InlineQosParameter;

// The inline QoS list of DATA and DATA_FRAG as the writers put it: each parameter's id, its
// value length rounded up to a multiple of 4, the value and zero padding; then PID_SENTINEL with
// length 0. A sentinel entry kept in the record (the reader keeps the one it met) is not
// written twice.
std::size_t inline_qos_wire_size(const InlineQos& qos);
void write_inline_qos(BodyWriter& out, const InlineQos& qos);

// The inline QoS of a DATA or DATA_FRAG body: with Q set and bytes left at 4 +
// octets_to_inline_qos, reads the list there into `qos` and answers the position after its
// sentinel; otherwise leaves `qos` empty and answers that position. A list not closed by
// PID_SENTINEL makes the submessage invalid: 105 with the list reader's text.
RtpsResult<std::size_t> read_inline_qos_at(const SubmessageHeader& header,
                                           std::span<const std::uint8_t> body,
                                           std::uint16_t octets_to_inline_qos,
                                           std::optional<InlineQos>& qos);

// Zero bytes after a payload of `length` bytes up to a multiple of 4.
constexpr std::size_t padding_after(std::size_t length) { return (4 - length % 4) % 4; }

}  // namespace zorvane::rtps::messages::submessages
