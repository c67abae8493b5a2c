// The batched ACKNACKs of the sending task: one message per remote writer participant and
// locator list, each built from the writer proxy's state at sending time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"
#include "rtps/messages/submessages/info_destination.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace acksub = messages::submessages;

// One ACKNACK ready to go, with where it goes.
struct PreparedAcknack {
  acksub::AckNack acknack;
  bool final_flag = false;
  types::GuidPrefix writer_prefix{};
  std::vector<types::Locator> locators;
};

struct AcknackGroup {
  types::GuidPrefix writer_prefix{};
  std::vector<types::Locator> locators;
  std::vector<PreparedAcknack> items;
};

types::SequenceNumberSet acknack_number_set(types::SequenceNumber base,
                                            const std::vector<types::SequenceNumber>& missing) {
  types::SequenceNumberSet set;
  set.bitmap_base = base;
  for (const auto& sn : missing) {
    const std::int64_t offset = sn - base;
    // An ACKNACK names at most 256 numbers from its base; the rest are asked for later.
    if (offset < 0 || offset >= static_cast<std::int64_t>(types::kNumberSetMaxBits)) continue;
    set.bitmap[static_cast<std::size_t>(offset / 32)] |= 0x8000'0000u >> (offset % 32);
    set.num_bits = std::max(set.num_bits, static_cast<std::uint32_t>(offset + 1));
  }
  return set;
}

// The item's ACKNACK from the proxy's state, the proxy's count raised for it; nothing when the
// item asks for none (or its reader or writer is gone, which the next HEARTBEAT recovers).
std::optional<PreparedAcknack> prepare_acknack(const entities::participant::RtpsParticipant& owner,
                                               const entities::ports::SendAckNack& item) {
  auto reader = std::dynamic_pointer_cast<entities::reader::StatefulReader>(
      owner.local_endpoints().reader(item.reader_id));
  if (!reader) return std::nullopt;
  std::optional<PreparedAcknack> prepared;
  reader->with_matched_writer(item.writer, [&](entities::reader::WriterProxy& proxy) {
    types::SequenceNumber base;
    std::vector<types::SequenceNumber> missing;
    if (item.after_match == 0) {
      base = proxy.lowest_unreceived();
      missing = proxy.missing_changes(base, proxy.highest_recorded());
      if (missing.empty() && item.final_flag != 0) return;
    } else {
      // A matching-time ACKNACK only tells a writer it has not heard of yet that the reader
      // is there; once the writer spoke, its HEARTBEATs are answered instead. Its set is
      // based at 1: a set based at 0 is not a valid sequence number set, and peers drop the
      // whole submessage as malformed. Based at 1 and empty it acknowledges nothing.
      if (proxy.expected_sn() != types::SEQUENCENUMBER_UNKNOWN) return;
      base = types::SequenceNumber::from_value(1);
    }
    PreparedAcknack out;
    out.acknack.reader_id = item.reader_id;
    out.acknack.writer_id = item.writer.entity_id;
    out.acknack.reader_sn_state = acknack_number_set(base, missing);
    out.acknack.count = proxy.next_acknack_count();
    out.final_flag = missing.empty() && item.after_match == 0;
    out.writer_prefix = item.writer.prefix;
    // A writer known only by multicast locators is answered there.
    out.locators = proxy.unicast_locator_list().empty() ? proxy.multicast_locator_list()
                                                        : proxy.unicast_locator_list();
    prepared = std::move(out);
  });
  return prepared;
}

void add_to_group(std::vector<AcknackGroup>& groups, PreparedAcknack prepared) {
  for (auto& group : groups) {
    if (group.writer_prefix == prepared.writer_prefix && group.locators == prepared.locators) {
      group.items.push_back(std::move(prepared));
      return;
    }
  }
  AcknackGroup group{prepared.writer_prefix, prepared.locators, {}};
  group.items.push_back(std::move(prepared));
  groups.push_back(std::move(group));
}

RtpsResult<std::vector<std::uint8_t>> acknack_group_message(const types::GuidPrefix& own,
                                                            const AcknackGroup& group) {
  messages::RtpsMessage message;
  message.guid_prefix = own;
  message.submessages.push_back(
      messages::Submessage::from_body(acksub::InfoDestination{group.writer_prefix}));
  for (const auto& item : group.items) {
    message.submessages.push_back(messages::Submessage::from_body(
        item.acknack, item.final_flag ? acksub::kFinalFlag : std::uint8_t{0}));
  }
  return message.write_to_vec();
}

}  // namespace

RtpsResult<void> UserLogic::send_acknacks(std::span<const entities::ports::SendAckNack> items) {
  std::vector<AcknackGroup> groups;
  {
    auto participant = this->participant();
    if (!participant) return {};
    for (const auto& item : items) {
      if (auto prepared = prepare_acknack(**participant, item)) {
        add_to_group(groups, std::move(*prepared));
      }
    }
  }
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const types::GuidPrefix own = (*participant)->guid_prefix();
  for (const auto& group : groups) {
    auto bytes = acknack_group_message(own, group);
    if (!bytes) {
      return rtps_fail(RtpsErrorCode::SerializationError,
                       "Failed to create ACKNACK message: " + bytes.error().message());
    }
    if (auto sent = send_to_locators(group.locators, *bytes); !sent) {
      return rtps_fail(RtpsErrorCode::SerializationError,
                       "Failed to send ACKNACK message: " + sent.error().message());
    }
  }
  return {};
}

}  // namespace zorvane::rtps::logic
