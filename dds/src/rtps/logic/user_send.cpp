// The writer side: a change just added to a writer's history goes to every matched reader; and
// the HEARTBEAT and GAP that go to one reader proxy.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/wire_buffer_pool.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/messages/creation/heartbeat.hpp"

namespace zorvane::rtps::logic {

namespace {

// The thread's own send buffer, kept with its capacity for the thread's life.
thread_local PooledBuffer::ThreadBuffer t_send_buffer;

}  // namespace

// Defined out of line so that t_send_buffer can stay private to this translation unit while the
// constructors declared in the header still reach it.
PooledBuffer::ThreadBuffer& PooledBuffer::thread_buffer() { return t_send_buffer; }

// The members are initialized in the order the class declares them, and each step leans on the one
// before: own_ reads thread.held before the body sets it, pooled_ is taken only when own_ is null,
// and bytes, declared last, binds to whichever vector was chosen. Moving a declaration would make
// one of them read an uninitialized member.
PooledBuffer::PooledBuffer(entities::ports::WireBufferPool* pool, ThreadBuffer& thread)
    : pool_(pool),
      own_(thread.held ? nullptr : &thread),
      pooled_(own_ != nullptr || pool == nullptr ? std::vector<std::uint8_t>{} : pool->take()),
      bytes(own_ != nullptr ? thread.bytes : pooled_) {
  if (own_ != nullptr) own_->held = true;
}

PooledBuffer::~PooledBuffer() {
  if (own_ != nullptr) {
    // Only the flag is cleared; the vector stays with the thread, so its capacity and its old
    // contents are there for the next holder.
    own_->held = false;
  } else if (pool_ != nullptr) {
    pool_->give_back(std::move(pooled_));
  }
}

std::size_t answer_watermark(std::size_t history_limit) {
  // What one burst's pass gathers: about one answer per pass.
  return entities::writer::WriterHistoryCache::burst_batch(history_limit);
}

bool piggyback_needs_answer(const AnswerState& state) {
  if (state.history_limit != 0 && state.held >= state.history_limit) return true;
  // Counts from the later of the last acknowledgement and the last request, so one stretch of
  // changes is not asked for twice. The floor of 0 keeps a negative number from inflating the
  // difference. With acked 40, asked 100 and a watermark of 256, sending up to 300 leaves 200
  // unanswered and asks nothing; 356 reaches 256 and asks.
  const std::int64_t since = std::max({state.acked.value(), state.asked.value(), std::int64_t{0}});
  const std::int64_t unanswered = state.last_sent.value() - since;
  return unanswered >= static_cast<std::int64_t>(answer_watermark(state.history_limit));
}

RtpsResult<void> UserLogic::send_new_change_locked(entities::writer::RtpsWriter& writer,
                                                   entities::writer::WriterHistoryCache& history) {
  if (auto* stateful = writer.as_stateful()) return send_stateful_locked(*stateful, history);
  if (auto* stateless = writer.as_stateless()) {
    return send_stateless_locked(*stateless, history);
  }
  return rtps_fail(RtpsErrorCode::DowncastError, "Failed to downcast writer");
}

// Announces the range of numbers the history holds to one reliable reader, then, if asked to,
// declares the irrelevant ones among them with a GAP. For a best-effort reader it does nothing and
// reports success.
RtpsResult<void> UserLogic::send_heartbeat_to_reader_locked(
    entities::writer::StatefulWriter& writer, const entities::writer::ReaderProxy& proxy,
    bool send_gap, const entities::writer::WriterHistoryCache& history) {
  if (!proxy.is_reliable()) return {};
  const auto& changes = history.changes();
  const types::SequenceNumber last_written = history.max_sequence_number();
  // An empty history is announced as a range whose first number is one past its last: after 7
  // written and removed changes it says 8 to 7, which tells the reader that nothing up to 7 can be
  // had any more.
  const types::SequenceNumber first_sn =
      changes.empty() ? last_written + 1 : changes.begin()->first;
  const types::SequenceNumber last_sn = changes.empty() ? last_written : changes.rbegin()->first;
  const types::Guid writer_guid = writer.guid();

  auto message = messages::creation::create_heartbeat_message(
      writer_guid.prefix, proxy.remote_reader_guid,
      static_cast<std::int32_t>(writer.heartbeat_count()), proxy.reader_entity_id,
      writer_guid.entity_id, first_sn, last_sn, false, false);
  if (!message) {
    return rtps_fail(RtpsErrorCode::Io, "Failed to create heartbeat message for reader proxy");
  }
  if (auto sent = send_to_locators(proxy.unicast_locator_list, message->view()); !sent) {
    return sent;
  }
  // Counted only once the send has succeeded, so a failed HEARTBEAT leaves its count to the next
  // one. The proxy passed in is const, so the flag is set through the writer, on its own record of
  // the reader.
  writer.increment_heartbeat_count();
  writer.with_matched_reader(proxy.remote_reader_guid, [](entities::writer::ReaderProxy& matched) {
    matched.heartbeat_sent = true;
  });

  if (!send_gap || changes.empty()) return {};
  const types::SequenceNumber first = changes.begin()->first;
  // With 5 as the lowest number held, an irrelevant_up_to_sn of 4 needs no GAP, while 9 gives one
  // from 5 to 9. An error from that GAP is returned although the HEARTBEAT has already gone out
  // and been counted.
  if (proxy.irrelevant_up_to_sn < first) return {};
  return send_gap_to_reader(writer_guid, proxy, writer_guid.entity_id, first,
                            proxy.irrelevant_up_to_sn);
}

RtpsResult<void> UserLogic::send_gap_to_reader(const types::Guid& writer,
                                               const entities::writer::ReaderProxy& proxy,
                                               const types::EntityId& writer_id,
                                               types::SequenceNumber start,
                                               types::SequenceNumber end) {
  auto message = messages::creation::create_gap_message(writer.prefix, proxy.remote_reader_guid,
                                                        proxy.remote_reader_guid.entity_id,
                                                        writer_id, start, end);
  if (!message) {
    const std::string& text = message.error().message();
    return rtps_fail(RtpsErrorCode::Io, text.empty() ? "IO Error" : text);
  }
  return send_to_locators(proxy.unicast_locator_list, message->view());
}

}  // namespace zorvane::rtps::logic
