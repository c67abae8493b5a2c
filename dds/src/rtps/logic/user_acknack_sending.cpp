// The batched ACKNACKs of the sending task: one message per remote writer participant and
// locator list, each built from the writer proxy's state at sending time.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/small_vector.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessage.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"
#include "rtps/messages/submessages/info_destination.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace acksub = messages::submessages;

// Where an ACKNACK goes: as a rule one locator, kept inline.
using AcknackLocators = common::SmallVector<types::Locator, 2>;

// One ACKNACK ready to go, with where it goes.
struct PreparedAcknack {
  acksub::AckNack acknack;
  bool final_flag = false;
  types::GuidPrefix writer_prefix{};
  AcknackLocators locators;
};

// The ACKNACKs of one message: one writer participant, one list of locators (the first
// item's).
struct AcknackGroup {
  common::SmallVector<PreparedAcknack, 1> items;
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
  const auto found = owner.local_endpoints().reader(item.reader_id);
  entities::reader::StatefulReader* reader = found ? found->as_stateful() : nullptr;
  if (reader == nullptr) return std::nullopt;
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
    PreparedAcknack& out = prepared.emplace();
    out.acknack.reader_id = item.reader_id;
    out.acknack.writer_id = item.writer.entity_id;
    out.acknack.reader_sn_state = acknack_number_set(base, missing);
    out.acknack.count = proxy.next_acknack_count();
    out.final_flag = missing.empty() && item.after_match == 0;
    out.writer_prefix = item.writer.prefix;
    // A writer known only by multicast locators is answered there.
    const auto& locators = proxy.unicast_locator_list().empty() ? proxy.multicast_locator_list()
                                                                : proxy.unicast_locator_list();
    out.locators.assign(locators);
  });
  return prepared;
}

void add_to_group(common::SmallVector<AcknackGroup, 1>& groups, PreparedAcknack&& prepared) {
  for (auto& group : groups) {
    const PreparedAcknack& first = group.items[0];
    if (first.writer_prefix == prepared.writer_prefix &&
        std::ranges::equal(first.locators.view(), prepared.locators.view())) {
      group.items.push_back(std::move(prepared));
      return;
    }
  }
  groups.emplace_back().items.push_back(std::move(prepared));
}

// [INFO_DST, ACKNACK...] of the group written straight into `out`: the bytes the message
// record of those submessages gives.
RtpsResult<void> write_group_message(const types::GuidPrefix& own, const AcknackGroup& group,
                                     std::vector<std::uint8_t>& out) {
  const acksub::InfoDestination destination{group.items[0].writer_prefix};
  std::size_t size = messages::kRtpsHeaderSize + 4 + destination.wire_size();
  for (const auto& item : group.items) size += 4 + item.acknack.wire_size();
  messages::DirectMessage message(out, size, own);
  message.add(destination);
  for (const auto& item : group.items) {
    message.add(item.acknack, item.final_flag ? acksub::kFinalFlag : std::uint8_t{0});
  }
  return message.finish();
}

}  // namespace

RtpsResult<void> UserLogic::send_acknacks(std::span<const entities::ports::SendAckNack> items) {
  common::SmallVector<AcknackGroup, 1> groups;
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
  // Each message is sent before the next is written: the thread's send buffer serves them all.
  PooledBuffer buffer((*participant)->wire_buffer_pool());
  std::vector<std::uint8_t>& bytes = buffer.bytes;
  for (const auto& group : groups) {
    if (auto written = write_group_message(own, group, bytes); !written) {
      return rtps_fail(RtpsErrorCode::SerializationError,
                       "Failed to create ACKNACK message: " + written.error().message());
    }
    if (auto sent = send_to_locators(group.items[0].locators.view(), bytes); !sent) {
      return rtps_fail(RtpsErrorCode::SerializationError,
                       "Failed to send ACKNACK message: " + sent.error().message());
    }
  }
  return {};
}

}  // namespace zorvane::rtps::logic
