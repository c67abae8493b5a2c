// ACKNACKs that local reliable writers hear from their remote readers, and the way every
// repair they ask for reaches the sending task.

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <utility>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_feedback_internal.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic {

namespace {

// A reader that has just matched asks with an empty, non-final set starting at 0 or 1: it
// wants to hear what the writer has before it can ask for anything.
bool is_initial_acknack(const messages::submessages::SubmessageHeader& sub,
                        const messages::submessages::AckNack& acknack) {
  const auto& state = acknack.reader_sn_state;
  return state.num_bits == 0 && (sub.flags & messages::submessages::kFinalFlag) == 0 &&
         state.bitmap_base.value() < 2;
}

// The lowest number an ACKNACK asks for, none when it asks for nothing; found without listing
// the set (which reserves room for all 256 numbers).
std::optional<types::SequenceNumber> lowest_requested(const types::SequenceNumberSet& set) {
  const std::uint32_t bits = std::min(set.num_bits, types::kNumberSetMaxBits);
  for (std::uint32_t word = 0; word * 32 < bits; ++word) {
    if (set.bitmap[word] == 0) continue;
    const auto k = static_cast<std::uint32_t>(word * 32 + std::countl_zero(set.bitmap[word]));
    if (k < bits) return set.bitmap_base + k;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void schedule_repair(entities::participant::RtpsParticipant& participant,
                     const entities::writer::StatefulWriter& writer, std::uint8_t timer_kind,
                     const types::Guid& reader, const entities::ports::SendCommand& command) {
  const auto services = participant.services();
  if (!services) return;
  const auto delay = entities::endpoint::to_timer_period(writer.nack_response_delay());
  if (delay <= std::chrono::nanoseconds::zero()) {
    if (auto queue = services->sending_handler()) queue->send_command(command);
    return;
  }
  auto timers = services->timer_service();
  if (!timers) return;
  // Weakly: a timer left waiting never keeps the participant's services alive.
  auto callback = utils::timer::make_timer_callback(
      [link = std::weak_ptr<entities::ports::ParticipantServices>(services), command] {
        auto strong = link.lock();
        auto queue = strong ? strong->sending_handler() : nullptr;
        if (queue) queue->send_command(command);
      });
  timers->add(utils::timer::TimerKey::entity_guid(timer_kind, writer.guid().entity_id, reader),
              delay, std::move(callback), false);
}

RtpsResult<void> send_repair_gaps(const UserLogic& logic, const types::Guid& writer,
                                  const types::Guid& reader,
                                  std::span<const types::Locator> locators,
                                  std::vector<types::SequenceNumber> irrelevant,
                                  std::uint32_t max_message_size) {
  if (irrelevant.empty()) return {};
  std::sort(irrelevant.begin(), irrelevant.end());
  irrelevant.erase(std::unique(irrelevant.begin(), irrelevant.end()), irrelevant.end());
  auto built = messages::creation::create_gap_messages(writer.prefix, reader.prefix,
                                                       reader.entity_id, writer.entity_id,
                                                       std::move(irrelevant), max_message_size);
  if (!built) {
    const std::string& text = built.error().message();
    return rtps_fail(RtpsErrorCode::Io, text.empty() ? "IO Error" : text);
  }
  for (const auto& message : *built) (void)logic.send_to_locators(locators, message.view());
  return {};
}

RtpsResult<void> UserLogic::handle_acknack(const MessageHeader& header,
                                           const messages::submessages::SubmessageHeader& sub,
                                           const messages::submessages::AckNack& acknack) {
  // Whatever follows, the reader's participant answered: its credit window starts afresh.
  shared_send_credit_->remove(header.guid_prefix);
  auto found = find_stateful_writer(acknack.writer_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  entities::writer::StatefulWriter& writer = **found;
  const types::Guid reader{header.guid_prefix, acknack.reader_id};
  const auto unknown = [] {
    return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "Matched remote entity not found");
  };
  if (is_initial_acknack(sub, acknack)) {
    if (!writer.has_matched_reader(reader)) return unknown();
    // Answered at once from this thread: the reader learns the range, and a GAP tells it
    // what it will never get, before it asks again.
    auto cache = writer.writer_cache()->lock();
    const auto proxy = writer.matched_reader_lookup(reader);
    if (!proxy) return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "ReaderProxy not found");
    return send_heartbeat_to_reader_locked(writer, *proxy, true, *cache);
  }

  switch (writer.process_acknack(reader, acknack.reader_sn_state, acknack.count)) {
    case entities::writer::AckNackOutcome::UnknownReader:
      return unknown();
    case entities::writer::AckNackOutcome::Ignored:
      return {};
    case entities::writer::AckNackOutcome::Accepted:
      break;
  }
  // Numbers not yet written were left out of the request; nothing else to repair then.
  // Members increase: the lowest one decides.
  const auto lowest = lowest_requested(acknack.reader_sn_state);
  if (!lowest || writer.last_change_sequence_number() < *lowest) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  schedule_repair(**participant, writer, kAckNackResponseTimer, reader,
                  {entities::ports::AckNackResponse{writer.guid().entity_id, reader}});
  return {};
}

}  // namespace zorvane::rtps::logic
