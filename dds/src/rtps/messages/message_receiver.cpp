/*
 * Turns the bytes of one received message into a shared RtpsMessage plus two lists kept in the
 * receiver. `states_` holds the initial state and a snapshot after each INFO submessage read;
 * `entities_` pairs an entity submessage's index with the index of the state in force there.
 * Parsing fills both, and the entity accessors join the indices back into pointers.
 */
#include "rtps/messages/message_receiver.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "rtps/messages/info_effects_internal.hpp"
#include "rtps/messages/submessage_reading_internal.hpp"

namespace zorvane::rtps::messages {

namespace {

// Beyond this a message's lists grow as they fill.
constexpr std::size_t kMostExpectedSubmessages = 64;

}  // namespace

MessageReceiver::MessageReceiver(const types::GuidPrefix& own_guid_prefix,
                                 const common::SocketAddress& source_address)
    : own_guid_prefix_(own_guid_prefix),
      source_address_(source_address),
      initial_(initial_receiver_state(own_guid_prefix, source_address)) {
  states_.push_back(initial_);
}

// `i` is not checked and `message_` must be set, so callers stay below `entity_count()`, which is
// 0 without a message.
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
  auto head = read_message_head(all);
  if (!head) return tl::unexpected(std::move(head.error()));

  auto message = std::make_shared<RtpsMessage>();
  message->protocol = head->protocol;
  message->version = head->version;
  message->vendor_id = head->vendor_id;
  message->guid_prefix = head->guid_prefix;

  // A packed message carries a DATA and an INFO_TS for every sample: room for what its size
  // suggests, so that the lists do not grow step by step.
  const std::size_t expected = std::min<std::size_t>(kMostExpectedSubmessages, all.size() / 48);
  // A 960-byte message gives 20: room for 20 submessages, 11 states and 10 entity entries.
  message->submessages.reserve(expected);
  // The lists are reset only once the header was accepted, so a refused header leaves the previous
  // message and its states as they were.
  receiver.states_.clear();
  receiver.states_.reserve(expected / 2 + 1);
  receiver.states_.push_back(receiver.initial_);
  receiver.entities_.clear();
  receiver.entities_.reserve(expected / 2);

  std::size_t at = kRtpsHeaderSize;
  while (const auto cut = cut_submessage(all, at)) {
    const SubmessageHeader& header = cut->header;

    const auto index = static_cast<std::uint32_t>(message->submessages.size());
    // The slot is made first so that the body is read in place; a refused body shrinks the list
    // again and the next submessage takes the same index.
    message->submessages.resize(index + 1);
    Submessage& submessage = message->submessages[index];
    submessage.header = header;
    if (!read_submessage_body(submessage.body, *cut, bytes)) {
      message->submessages.resize(index);
      continue;
    }
    if (is_info(header.submessage_id)) {
      // The last state is copied and the copy changed, so entity submessages already listed keep
      // the state they saw.
      receiver.states_.push_back(receiver.state());
      apply_info_submessage(receiver.states_[receiver.states_.size() - 1], submessage.body,
                            header.flags, receiver.own_guid_prefix_);
    } else if (auto kind = entity_kind(header.submessage_id)) {
      // For INFO_DST, INFO_TS, DATA the DATA gets submessage 2 and state 2, state 0 being the
      // initial one.
      const auto state = static_cast<std::uint32_t>(receiver.states_.size() - 1);
      receiver.entities_.push_back({*kind, index, state});
    }
  }

  receiver.message_ = message;
  return std::shared_ptr<const RtpsMessage>(std::move(message));
}

}  // namespace zorvane::rtps::messages
