#pragma once

// What the writer side's send passes share: the fragment batches of a change and the sending
// of a fragmented change to one reader's locators.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/ports/wire_buffer_pool.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::logic {

class UserLogic;

// How many fragments of `fragment_size` bytes one DATA_FRAG carries: the maximum message size
// divided by the fragment size, from 1 (also for a fragment size of 0 or above the maximum) to
// 65535.
std::uint32_t fragments_per_data_frag(std::uint32_t max_message_size, std::uint32_t fragment_size);

// The batches covering fragments 1 to `total_fragments` of `change` in order, each as large as
// one DATA_FRAG may be; `marker` is 1 on the batch holding the last fragment. Empty for a
// change that is not fragmented.
std::vector<FragmentBatch> change_fragment_batches(const entities::history::CacheChange& change,
                                                   std::uint32_t max_message_size);

// Where the DATA_FRAGs of one change go.
struct FragmentTarget {
  types::GuidPrefix destination;
  types::EntityId reader_id;
  types::EntityId writer_id;
  std::span<const types::Locator> locators;
};

struct FragmentSends {
  // At least one DATA_FRAG message was sent.
  bool any = false;
  // The message carrying `heartbeat` was sent.
  bool heartbeat = false;
  // The credit let only some of the batches go (`heartbeat` then asked for an answer), or none.
  bool cut = false;
  bool none_allowed = false;
};

// What one reliable reader has left unacknowledged, for the Final flag of the HEARTBEAT that
// rides on what a pass sends it.
struct AnswerState {
  // The highest number the pass sends the reader.
  types::SequenceNumber last_sent;
  types::SequenceNumber acked;
  // The highest number an earlier HEARTBEAT asked an answer for.
  types::SequenceNumber asked;
  // Changes the writer's history holds, and how many it may hold before a write waits (0: no
  // such limit).
  std::size_t held = 0;
  std::size_t history_limit = 0;
};

// How many changes may go unacknowledged before a piggy-backed HEARTBEAT asks for an answer: as
// many as one send pass of a burst gathers (256), fewer when a quarter of the history limit is
// less (but at least 4, or half a smaller limit); larger changes fill a datagram sooner and are
// asked for every few passes. A quarter, so that the answer comes back while the writer still has
// room to write into: asked at half, a writer faster than its reader waited for room on every
// request.
std::size_t answer_watermark(std::size_t history_limit);

// Whether the piggy-backed HEARTBEAT asks for an answer (Final clear): when the changes sent
// since the last acknowledgement or the last request reach the watermark, or the history is
// full. Otherwise the reader answers only when it misses something.
bool piggyback_needs_answer(const AnswerState& state);

// How long after a pass whose HEARTBEATs all were Final the writer asks for an answer anyway,
// so that the tail of a burst is acknowledged without waiting for the heartbeat period. Short:
// a writer that waits for a few samples to be acknowledged (a window of its own, or
// `wait_for_acknowledgments`) waits this long each time. A stream asks at most once per delay.
inline constexpr types::RtpsDuration kTailAnswerDelay{0, 0x0147ae14};  // 5 ms

// How long after a repair that left the reader lacking something the writer asks again, should
// the repair, the HEARTBEAT that ends it or the reader's answer be lost, and again after each
// such HEARTBEAT while the loss goes on: well above a round trip, well below the heartbeat
// period that would otherwise be the next chance.
inline constexpr types::RtpsDuration kRepairFollowUpDelay{0, 0x1999999a};  // 100 ms

// Builds each of `batches` as one DATA_FRAG message in `buffer` and sends it to the target's
// locators; `heartbeat` rides on the batch whose `marker` is 1. A batch that cannot be built is
// skipped and a failed send is not reported: what does not arrive is repaired, or lost for a
// best-effort reader. Every DATA_FRAG of the change carries the same INFO_TS.
FragmentSends send_fragment_batches(
    const UserLogic& logic, const entities::history::CacheChange& change,
    std::span<const FragmentBatch> batches, const FragmentTarget& target,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer);

// Sends the batches of `change` to one destination like `send_fragment_batches`; traffic of a
// reliable reader first goes through `tracker`'s credit for the destination (only the batches
// it lets go are sent), other traffic goes whole, because a best-effort reader never asks for
// the fragments it missed. `heartbeat` is for reliable traffic and rides on the last batch
// that goes.
FragmentSends send_fragments_within_credit(
    const UserLogic& logic, SendCreditTracker& tracker,
    const entities::participant::RtpsParticipant& participant,
    const entities::history::CacheChange& change, std::vector<FragmentBatch> batches,
    const FragmentTarget& target, bool reliable,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer);

// A change the reader never gets as DATA, only declared irrelevant: one of a coherent set at or
// below `irrelevant_up_to`, or, outside sets, an alive change without payload right after it.
// Inline: asked for every change a pass walks.
inline bool irrelevant_to_reader(const entities::history::CacheChange& change,
                                 types::SequenceNumber irrelevant_up_to) {
  const auto& coherent = change.presentation_info.coherent_set;
  if (coherent && *coherent != types::SEQUENCENUMBER_UNKNOWN) return *coherent <= irrelevant_up_to;
  return change.kind == entities::history::ChangeKind::Alive && change.data_payload.empty() &&
         change.sequence_number == irrelevant_up_to + 1;
}

// Builtin writers (entity kind with high nibble 0xc) are bounded per pass only.
inline bool is_builtin_entity(const types::EntityId& id) {
  return (id.entity_kind.value & 0xf0) == 0xc0;
}

// A send buffer, given back on every way out: the calling thread's own while no other buffer of
// this kind on the thread holds it, else one of the participant's pool. A send pass per written
// sample thus takes no lock for its buffer; a pass nested in another takes from the pool. One
// thread.
class PooledBuffer {
 public:
  // The thread's own buffer and whether a PooledBuffer holds it.
  struct ThreadBuffer {
    std::vector<std::uint8_t> bytes;
    bool held = false;
  };

  explicit PooledBuffer(entities::ports::WireBufferPool& pool)
      : PooledBuffer(&pool, thread_buffer()) {}
  // The pool is asked of `pool_of()` only when the thread's buffer is held already: a pass that
  // is not nested reaches no participant for it. A null pool leaves the buffer not `ready()`.
  template <std::invocable PoolOf>
  explicit PooledBuffer(PoolOf&& pool_of, ThreadBuffer& thread = thread_buffer())
      : PooledBuffer(thread.held ? pool_of() : nullptr, thread) {}
  ~PooledBuffer();
  PooledBuffer(const PooledBuffer&) = delete;
  PooledBuffer& operator=(const PooledBuffer&) = delete;

  bool ready() const { return own_ != nullptr || pool_ != nullptr; }

 private:
  static ThreadBuffer& thread_buffer();
  PooledBuffer(entities::ports::WireBufferPool* pool, ThreadBuffer& thread);

  entities::ports::WireBufferPool* const pool_;
  ThreadBuffer* const own_;
  std::vector<std::uint8_t> pooled_;

 public:
  std::vector<std::uint8_t>& bytes;
};

// Who a packed DATA message goes from and to.
struct PackedTarget {
  types::GuidPrefix sender;
  types::GuidPrefix destination;
  types::EntityId reader_id;
  types::EntityId writer_id;
};

struct PackedData {
  // How many of the changes, from the front, the message holds.
  std::size_t changes = 0;
  // The message ends with `heartbeat`.
  bool heartbeat = false;
};

// Writes into `buffer` one message [INFO_DST, INFO_TS, DATA, (INFO_TS,) DATA ...] holding as
// many of the non-fragmented `changes`, from the front, as fit in `max_message_size` (at least
// one); a DATA gets an INFO_TS of its own only where its source time differs from the one
// before (a change without one counts as sent now). `heartbeat` ends the message when it holds
// the last of `changes`; room for it is kept in every message.
RtpsResult<PackedData> pack_data_message(
    std::span<const entities::history::CacheChange* const> changes, const PackedTarget& target,
    std::uint32_t max_message_size,
    const std::optional<messages::creation::PiggybackHeartbeat>& heartbeat,
    std::vector<std::uint8_t>& buffer);

}  // namespace zorvane::rtps::logic
