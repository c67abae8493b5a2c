/*
 * Keeps the receiver state, the context in which the later submessages of a message are read.
 * initial_receiver_state sets it up for a new message, and each info submessage then changes it
 * for those behind it. apply_info_submessage picks the apply overload for a decoded body, while
 * apply_info_in_place reads INFO_TS and INFO_DST from their raw bytes. Both ways end in
 * set_timestamp and set_destination, so they leave the same state.
 */
#include "rtps/messages/info_effects_internal.hpp"

#include <cstring>

#include "serialize/byte_order.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::messages {

namespace {

using namespace submessages;

// INFO_TS seconds are unsigned: only (0xffffffff, 0xffffffff) is TIME_INVALID. The time is
// kept at nanosecond resolution, as the rest of the system holds times.
void set_timestamp(ReceiverState& state, const types::RtpsTime& wire) {
  state.have_timestamp = true;
  // The invalid time is passed on as it is, because rounding its fraction to nanoseconds could
  // turn it into an ordinary time.
  state.timestamp =
      wire == types::TIME_INVALID
          ? types::TIME_INVALID
          : types::RtpsTime{wire.seconds,
                            nanos_to_fraction_floor(fraction_to_nanos(wire.fraction))};
}

void apply(ReceiverState& state, const InfoTimestamp& info, std::uint8_t flags,
           const types::GuidPrefix&) {
  // The flag wins over any time in the body. Without the flag, a body that has no time leaves
  // have_timestamp true with TIME_INVALID, which is a different state from having none.
  if ((flags & kInvalidateFlag) != 0) {
    state.have_timestamp = false;
    return;
  }
  set_timestamp(state, info.timestamp.value_or(types::TIME_INVALID));
}

void set_destination(ReceiverState& state, const types::GuidPrefix& named,
                     const types::GuidPrefix& own) {
  // An all-zero prefix names no participant in particular, so the submessages that follow count as
  // meant for this one.
  state.dest_guid_prefix = named == types::GuidPrefix{} ? own : named;
}

void apply(ReceiverState& state, const InfoSource& info, std::uint8_t, const types::GuidPrefix&) {
  state.source_version = info.version;
  state.source_vendor_id = info.vendor_id;
  state.source_guid_prefix = info.guid_prefix;
  // Reply addresses and time belonged to the previous source and must not carry over to the new
  // one. Each list is left with just the invalid locator; the destination is not touched.
  state.unicast_reply_locator_list.clear();
  state.unicast_reply_locator_list.push_back(types::LOCATOR_INVALID);
  state.multicast_reply_locator_list.clear();
  state.multicast_reply_locator_list.push_back(types::LOCATOR_INVALID);
  state.have_timestamp = false;
}

void apply(ReceiverState& state, const InfoDestination& info, std::uint8_t,
           const types::GuidPrefix& own) {
  set_destination(state, info.guid_prefix, own);
}

void apply(ReceiverState& state, const InfoReplyIp4& info, std::uint8_t flags,
           const types::GuidPrefix&) {
  state.unicast_reply_locator_list.clear();
  state.unicast_reply_locator_list.push_back(info.unicast_locator.to_locator());
  // Cleared even when no multicast locator follows, so that one from an earlier submessage does
  // not stay in force.
  state.multicast_reply_locator_list.clear();
  if ((flags & kMulticastFlag) != 0 && info.multicast_locator) {
    state.multicast_reply_locator_list.push_back(info.multicast_locator->to_locator());
  }
}

void apply(ReceiverState& state, const InfoReply& info, std::uint8_t flags,
           const types::GuidPrefix&) {
  // The new lists replace the old ones; without the multicast flag the multicast list ends up
  // empty, whatever the body holds.
  state.unicast_reply_locator_list.assign(info.unicast_locator_list);
  state.multicast_reply_locator_list.clear();
  if ((flags & kMulticastFlag) != 0) {
    state.multicast_reply_locator_list.assign(info.multicast_locator_list);
  }
}

types::Locator sender_locator(const common::SocketAddress& address) {
  if (const auto* v4 = std::get_if<common::SocketAddressV4>(&address)) {
    // Only the address is taken from the sender; the port is set to 0, so the locator does not say
    // which port to reply to.
    return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, v4->ip, 0);
  }
  const auto& v6 = std::get<common::SocketAddressV6>(address);
  return types::Locator::from_ipv6(types::LOCATOR_KIND_UDPv6, v6.ip, 0);
}

// Takes the bodies that have no overload of their own and leaves the state alone, which lets the
// visit below compile for every alternative. A new info body without its own overload would also
// land here, with no error.
template <class Body>
void apply(ReceiverState&, const Body&, std::uint8_t, const types::GuidPrefix&) {}

}  // namespace

void apply_info_submessage(ReceiverState& state, const SubmessageBody& info, std::uint8_t flags,
                           const types::GuidPrefix& own) {
  std::visit([&](const auto& body) { apply(state, body, flags, own); }, info);
}

bool apply_info_in_place(ReceiverState& state, const SubmessageHeader& header,
                         std::span<const std::uint8_t> body, const types::GuidPrefix& own) {
  const auto swap = serialize::needs_swap(header.is_little_endian());
  if (header.submessage_id == INFO_TS) {
    // Tested before the length, since an INFO_TS with this flag carries no time and may have an
    // empty body.
    if (header.has_flag(kInvalidateFlag)) {
      state.have_timestamp = false;
      return true;
    }
    // The time is 4 bytes of seconds and 4 of fraction. A shorter body returns false with the
    // state unchanged, as does a short INFO_DST below.
    if (body.size() < 8) return false;
    set_timestamp(state,
                  types::RtpsTime{serialize::load_value<std::uint32_t>(body.data(), swap),
                                  serialize::load_value<std::uint32_t>(body.data() + 4, swap)});
    return true;
  }
  // INFO_DST
  types::GuidPrefix named;
  // Any id other than INFO_TS is read as INFO_DST, so the caller must pass only these two. The
  // prefix is a plain run of bytes and needs no swapping.
  if (body.size() < named.size()) return false;
  std::memcpy(named.data(), body.data(), named.size());
  set_destination(state, named, own);
  return true;
}

ReceiverState initial_receiver_state(const types::GuidPrefix& own,
                                     const common::SocketAddress& source) {
  ReceiverState state;
  // Until an INFO_DST says otherwise, a message is taken as addressed to this participant.
  state.dest_guid_prefix = own;
  state.unicast_reply_locator_list.push_back(sender_locator(source));
  state.multicast_reply_locator_list.push_back(types::Locator{types::LOCATOR_KIND_UDPv4, 0, {}});
  return state;
}

}  // namespace zorvane::rtps::messages
