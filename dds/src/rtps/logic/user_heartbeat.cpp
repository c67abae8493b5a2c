// HEARTBEAT of remote writers for local reliable readers, and the ACKNACK that answers it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/acknack_sender.hpp"
#include "rtps/entities/ports/participant_services.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/armed_timers.hpp"
#include "rtps/logic/nack_frag_retry.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace sub = messages::submessages;

// Keeps the ACKNACK a reader asks for; `send` sends it at once, from the listening thread; a
// Final HEARTBEAT that left nothing missing is answered by none. Keeps the first failure for
// the handler.
class ImmediateAcknackSender final : public entities::ports::AcknackSender {
 public:
  ImmediateAcknackSender(const UserLogic& logic, const types::GuidPrefix& own, bool final_flag)
      : logic_(logic), own_(own), final_flag_(final_flag) {}

  void send_acknack(entities::ports::AcknackRequest request) override {
    request_ = std::move(request);
  }
  // Whether the reader took the HEARTBEAT (a duplicate asks for nothing).
  bool asked() const { return request_.has_value(); }

  // A reader with a response delay answers later, from the sending task, with the proxy's
  // state by then; one without answers at once.
  std::chrono::nanoseconds delay() const {
    return request_ ? entities::endpoint::to_timer_period(request_->response_delay)
                    : std::chrono::nanoseconds::zero();
  }
  bool final_flag() const { return final_flag_; }
  bool held_for_room() const { return request_ && request_->held_for_room; }

  void send() {
    if (!request_) return;
    entities::ports::AcknackRequest request = std::move(*request_);
    request_.reset();
    if (final_flag_ && request.reader_sn_state.num_bits == 0) return;
    const std::vector<types::SequenceNumber> missing = request.reader_sn_state.to_vec();
    auto message = messages::creation::create_acknack_message(
        own_, request.writer_guid.prefix, request.reader_guid.entity_id,
        request.writer_guid.entity_id, missing, static_cast<std::int32_t>(request.count),
        request.reader_sn_state.bitmap_base);
    if (!message) {
      return keep(RtpsError(RtpsErrorCode::SerializationError,
                            "Failed to create ACKNACK message: " + message.error().message()));
    }
    const auto& locators = request.unicast_locator_list.empty() ? request.multicast_locator_list
                                                                : request.unicast_locator_list;
    if (auto sent = logic_.send_to_locators(locators, message->view()); !sent) {
      keep(RtpsError(RtpsErrorCode::SerializationError,
                     "Failed to send ACKNACK message: " + sent.error().message()));
    }
  }

  RtpsResult<void> outcome() {
    if (failure_) return tl::unexpected(std::move(*failure_));
    return {};
  }

 private:
  void keep(RtpsError error) {
    if (!failure_) failure_ = std::move(error);
  }

  const UserLogic& logic_;
  types::GuidPrefix own_;
  bool final_flag_;
  std::optional<entities::ports::AcknackRequest> request_;
  std::optional<RtpsError> failure_;
};

// The NACK_FRAG rounds for the samples in the HEARTBEAT's range that are only partly here: each
// is asked for by its missing fragments rather than whole.
std::vector<NackFragRetry> fragment_rounds(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<ArmedTimers>& armed,
    const std::shared_ptr<entities::reader::StatefulReader>& reader, const types::Guid& writer,
    const sub::Heartbeat& heartbeat) {
  std::vector<NackFragRetry> rounds;
  if (heartbeat.last_sn < heartbeat.first_sn) return rounds;
  std::vector<types::SequenceNumber> partial;
  reader->with_matched_writer(writer, [&](entities::reader::WriterProxy& proxy) {
    partial = proxy.incomplete_fragmented(heartbeat.first_sn, heartbeat.last_sn);
  });
  for (const types::SequenceNumber& sn : partial) {
    rounds.push_back({
        .participant = participant,
        .reader = reader,
        .writer = writer,
        .sn = sn,
        .retry_delay = entities::endpoint::to_timer_period(reader->nack_frag_retry_delay()),
        .retries_left = reader->nack_frag_max_retries(),
        .armed = armed,
    });
  }
  return rounds;
}

// Timer kind 4: the delayed answer of one reader to one writer's HEARTBEAT.
constexpr std::uint8_t kHeartbeatResponseTimer = 4;

// After `delay` the sending task is asked for the reader's ACKNACK, built from the proxy's
// state by then. While one is armed, later Final HEARTBEATs add nothing (the timer service
// would ignore the key); a non-final one never waits for it, as it needs an answer whatever
// this one finds. The callback holds the participant weakly: a pending timer must not keep it
// alive.
void schedule_heartbeat_response(
    const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
    const std::shared_ptr<ArmedTimers>& armed, const types::EntityId& reader_id,
    const types::Guid& writer, bool final_flag, std::chrono::nanoseconds delay) {
  const auto timers = participant->services()->timer_service();
  if (!timers) return;
  const auto key = utils::timer::TimerKey::entity_guid(kHeartbeatResponseTimer, reader_id, writer);
  if (!armed->arm(key, common::clock().monotonic(), delay)) return;
  const entities::ports::SendAckNack item{reader_id, writer,
                                          static_cast<std::uint8_t>(final_flag ? 1 : 0), 0};
  auto callback = utils::timer::make_timer_callback(
      [weak = std::weak_ptr<entities::participant::RtpsParticipant>(participant), armed, key,
       item] {
        // Cleared before the post: a HEARTBEAT from here on arms the next response, which the
        // timer service applies after this one-shot timer is gone.
        armed->fired(key);
        const auto strong = weak.lock();
        if (!strong) return;
        if (const auto handler = strong->services()->sending_handler()) {
          handler->send_command({item});
        }
      });
  timers->add(key, delay, std::move(callback), false);
}

// The non-final HEARTBEATs this thread answers at the end of its receive batch: one ACKNACK
// per reader and writer, however many HEARTBEATs asked, built from the proxy's state then, and
// one NACK_FRAG round per sample of theirs only partly here.
struct PendingAnswer {
  UserLogic* logic;
  entities::ports::SendAckNack item;
  std::vector<NackFragRetry> fragment_rounds;
};
thread_local std::vector<PendingAnswer> t_pending_answers;

void send_pending_answers(UserLogic* logic) {
  std::vector<entities::ports::SendAckNack> items;
  std::vector<NackFragRetry> rounds;
  std::erase_if(t_pending_answers, [&](PendingAnswer& pending) {
    if (pending.logic != logic) return false;
    items.push_back(pending.item);
    std::ranges::move(pending.fragment_rounds, std::back_inserter(rounds));
    return true;
  });
  // A message that cannot go out is recovered by the writer's next HEARTBEAT.
  if (!items.empty()) (void)logic->send_acknacks(items);
  for (const NackFragRetry& round : rounds) (void)run_nack_frag_round(round);
}

}  // namespace

void UserLogic::answer_at_batch_end(const types::EntityId& reader_id, const types::Guid& writer,
                                    std::vector<NackFragRetry> fragment_rounds) {
  const entities::ports::SendAckNack item{reader_id, writer, 0, 0};
  const auto kept = std::ranges::find_if(t_pending_answers, [&](const PendingAnswer& pending) {
    return pending.logic == this && pending.item == item;
  });
  if (kept != t_pending_answers.end()) {
    // The later HEARTBEAT's range is the one that counts; a sample asked for twice is asked
    // for once.
    for (NackFragRetry& round : fragment_rounds) {
      const bool known = std::ranges::any_of(
          kept->fragment_rounds, [&](const NackFragRetry& held) { return held.sn == round.sn; });
      if (!known) kept->fragment_rounds.push_back(std::move(round));
    }
    return;
  }
  t_pending_answers.push_back({this, item, std::move(fragment_rounds)});
  if (!entities::ports::ReceiveBatch::defer(this, [this] { send_pending_answers(this); })) {
    send_pending_answers(this);
  }
}

RtpsResult<void> UserLogic::handle_heartbeat(const MessageHeader& header,
                                             const sub::SubmessageHeader& submessage,
                                             const sub::Heartbeat& heartbeat) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const types::Guid writer{header.guid_prefix, heartbeat.writer_id};
  auto found = find_readers(**participant, writer, heartbeat.reader_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const ScopedReaders readers(std::move(*found));
  for (const auto& candidate : readers.readers()) {
    if (candidate->as_stateful() == nullptr) continue;
    auto reader = std::static_pointer_cast<entities::reader::StatefulReader>(candidate);
    ImmediateAcknackSender acks(*this, (*participant)->guid_prefix(),
                                submessage.has_flag(sub::kFinalFlag));
    if (auto done = reader->process_heartbeat(writer, heartbeat, acks); !done) {
      // A reader that has not matched the writer fails before asking for anything and is
      // passed over: its own lookup saves a second one here.
      if (!acks.asked() && done.error().code() == RtpsErrorCode::MatchedEntityNotFound) continue;
      return done;
    }
    if (!acks.asked()) continue;
    // A HEARTBEAT without Final needs its answer: it goes out once the datagrams waiting
    // behind it are handled (a few of them, on a busy socket), whatever the response delay,
    // and answers them all; a sample only partly here is asked for by fragment then too (the
    // writer that cut it short for its send credit waits for just that). A Final one is
    // answered only for what is missing, after the delay. Either way a round is armed to ask
    // again while fragments stay missing; one already armed keeps its deadline, so a stream of
    // HEARTBEATs cannot put it off.
    const bool answer_now = !acks.final_flag() && !acks.held_for_room();
    std::vector<NackFragRetry> rounds =
        fragment_rounds(*participant, armed_responses(), reader, writer, heartbeat);
    const auto first_round =
        entities::endpoint::to_timer_period(reader->nack_frag_response_delay());
    for (const NackFragRetry& round : rounds) {
      schedule_nack_frag_retry(round, answer_now ? round.retry_delay : first_round);
    }
    if (answer_now) {
      answer_at_batch_end(reader->guid().entity_id, writer, std::move(rounds));
      continue;
    }
    if (const auto delay = acks.delay(); delay != std::chrono::nanoseconds::zero()) {
      schedule_heartbeat_response(*participant, armed_responses(), reader->guid().entity_id, writer,
                                  acks.final_flag() && !acks.held_for_room(), delay);
      continue;
    }
    acks.send();
    if (auto sent = acks.outcome(); !sent) return sent;
  }
  // A liveliness HEARTBEAT that came on the user-traffic port asserts its writer as one that
  // came with the discovery traffic does.
  if (submessage.has_flag(sub::kLivelinessFlag) && !readers.readers().empty()) {
    if (const auto wlp = (*participant)->wlp_logic())
      return wlp->assert_remote_writer_alive(writer);
  }
  return {};
}

}  // namespace zorvane::rtps::logic
