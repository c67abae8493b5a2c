#include "rtps/messages/message_receiver.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "rtps/messages/info_effects_internal.hpp"
#include "serialize/byte_order.hpp"

namespace zorvane::rtps::messages {

namespace {

using namespace submessages;

// Beyond this a message's lists grow as they fill.
constexpr std::size_t kMostExpectedSubmessages = 64;

types::Locator sender_locator(const common::SocketAddress& address) {
  if (const auto* v4 = std::get_if<common::SocketAddressV4>(&address)) {
    return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, v4->ip, 0);
  }
  const auto& v6 = std::get<common::SocketAddressV6>(address);
  return types::Locator::from_ipv6(types::LOCATOR_KIND_UDPv6, v6.ip, 0);
}

// Reads the body of a known kind into `slot`, which the message already holds, so that the
// record is moved once; false for a malformed one.
template <class Body>
bool read_as(Submessage& slot, const SubmessageHeader& header, const serialize::SharedBytes& body) {
  auto record = Body::read_from(header, body);
  if (!record) return false;
  slot.body.template emplace<Body>(std::move(*record));
  return true;
}

bool read_submessage(Submessage& slot, const SubmessageHeader& header,
                     const serialize::SharedBytes& body) {
  switch (header.submessage_id) {
    case PAD:
      slot.body.emplace<Pad>();
      return true;
    case ACKNACK:
      return read_as<AckNack>(slot, header, body);
    case HEARTBEAT:
      return read_as<Heartbeat>(slot, header, body);
    case GAP:
      return read_as<Gap>(slot, header, body);
    case INFO_TS:
      return read_as<InfoTimestamp>(slot, header, body);
    case INFO_SRC:
      return read_as<InfoSource>(slot, header, body);
    case INFO_REPLY_IP4:
      return read_as<InfoReplyIp4>(slot, header, body);
    case INFO_DST:
      return read_as<InfoDestination>(slot, header, body);
    case INFO_REPLY:
      return read_as<InfoReply>(slot, header, body);
    case NACK_FRAG:
      return read_as<NackFrag>(slot, header, body);
    case HEARTBEAT_FRAG:
      return read_as<HeartbeatFrag>(slot, header, body);
    case DATA:
      return read_as<Data>(slot, header, body);
    case DATA_FRAG:
      return read_as<DataFrag>(slot, header, body);
    default:
      return false;
  }
}

std::optional<EntitySubmessageKind> entity_kind(std::uint8_t id) {
  switch (id) {
    case HEARTBEAT:
      return EntitySubmessageKind::Heartbeat;
    case ACKNACK:
      return EntitySubmessageKind::AckNack;
    case DATA:
      return EntitySubmessageKind::Data;
    case DATA_FRAG:
      return EntitySubmessageKind::DataFrag;
    case NACK_FRAG:
      return EntitySubmessageKind::NackFrag;
    case HEARTBEAT_FRAG:
      return EntitySubmessageKind::HeartbeatFrag;
    case GAP:
      return EntitySubmessageKind::Gap;
    default:
      return std::nullopt;
  }
}

bool is_info(std::uint8_t id) {
  return id == INFO_TS || id == INFO_SRC || id == INFO_REPLY_IP4 || id == INFO_DST ||
         id == INFO_REPLY;
}

// A length of 0 runs to the end of the message, except for PAD and INFO_TS, whose bodies may be
// empty.
bool zero_length_runs_to_end(std::uint8_t id) { return id != PAD && id != INFO_TS; }

}  // namespace

MessageReceiver::MessageReceiver(const types::GuidPrefix& own_guid_prefix,
                                 const common::SocketAddress& source_address)
    : own_guid_prefix_(own_guid_prefix), source_address_(source_address) {
  initial_.dest_guid_prefix = own_guid_prefix;
  initial_.unicast_reply_locator_list.push_back(sender_locator(source_address));
  initial_.multicast_reply_locator_list.push_back(types::Locator{types::LOCATOR_KIND_UDPv4, 0, {}});
  states_.push_back(initial_);
}

EntitySubmessage MessageReceiver::entity_submessage(std::size_t i) const {
  const EntityRef& ref = entities_[i];
  const Submessage& submessage = message_->submessages[ref.submessage];
  return {ref.kind, &submessage.header, &submessage.body, &states_[ref.state]};
}

std::vector<EntitySubmessage> MessageReceiver::entity_submessages() const {
  std::vector<EntitySubmessage> out;
  if (!message_) return out;
  out.reserve(entities_.size());
  for (std::size_t i = 0; i < entities_.size(); ++i) out.push_back(entity_submessage(i));
  return out;
}

RtpsResult<std::shared_ptr<const RtpsMessage>> parse_rtps_message(
    MessageReceiver& receiver, const serialize::SharedBytes& bytes) {
  const std::span<const std::uint8_t> all = bytes.view();
  if (all.size() < kRtpsHeaderSize) {
    return rtps_fail(RtpsErrorCode::BufferTooShortForRtpsHeader,
                     fmt::format("Buffer too short to contain RTPS header: {}", all.size()));
  }
  if (!std::equal(kRtpsProtocol.begin(), kRtpsProtocol.end(), all.begin())) {
    return rtps_fail(RtpsErrorCode::InvalidRtpsMagic, "Invalid RTPS magic number");
  }
  if (all[4] > 2) return rtps_fail(RtpsErrorCode::InvalidRtpsHeader, "Invalid RTPS header");

  auto message = std::make_shared<RtpsMessage>();
  std::copy_n(all.begin(), 4, message->protocol.begin());
  message->version = {all[4], all[5]};
  message->vendor_id = {all[6], all[7]};
  std::memcpy(message->guid_prefix.data(), all.data() + 8, message->guid_prefix.size());

  // A packed message carries a DATA and an INFO_TS for every sample: room for what its size
  // suggests, so that the lists do not grow step by step.
  const std::size_t expected = std::min<std::size_t>(kMostExpectedSubmessages, all.size() / 48);
  message->submessages.reserve(expected);
  receiver.states_.clear();
  receiver.states_.reserve(expected / 2 + 1);
  receiver.states_.push_back(receiver.initial_);
  receiver.entities_.clear();
  receiver.entities_.reserve(expected / 2);

  std::size_t at = kRtpsHeaderSize;
  while (all.size() - at >= 4) {
    SubmessageHeader header;
    header.submessage_id = all[at];
    header.flags = all[at + 1];
    header.octets_to_next_header = serialize::load_value<std::uint16_t>(
        all.data() + at + 2, serialize::needs_swap(header.is_little_endian()));
    const std::size_t remaining = all.size() - at - 4;
    std::size_t length = header.octets_to_next_header;
    if (length == 0 && zero_length_runs_to_end(header.submessage_id)) length = remaining;
    if (length > remaining) break;
    const serialize::SharedBytes body = bytes.slice(at + 4, length);
    at += 4 + length;

    const auto index = static_cast<std::uint32_t>(message->submessages.size());
    message->submessages.resize(index + 1);
    Submessage& submessage = message->submessages[index];
    submessage.header = header;
    if (!read_submessage(submessage, header, body)) {
      message->submessages.resize(index);
      continue;
    }
    if (is_info(header.submessage_id)) {
      receiver.states_.push_back(receiver.state());
      apply_info_submessage(receiver.states_[receiver.states_.size() - 1], submessage.body,
                            header.flags, receiver.own_guid_prefix_);
    } else if (auto kind = entity_kind(header.submessage_id)) {
      const auto state = static_cast<std::uint32_t>(receiver.states_.size() - 1);
      receiver.entities_.push_back({*kind, index, state});
    }
  }

  receiver.message_ = message;
  return std::shared_ptr<const RtpsMessage>(std::move(message));
}

}  // namespace zorvane::rtps::messages
