#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/clock.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateful_writer_internal.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

// Replaces `requested` with the numbers of `set` up to `last`, increasing: at most 256 (the
// set never reads past its eight words). Its room is kept, most ACKNACKs asking for none.
void requested_up_to(const types::SequenceNumberSet& set, types::SequenceNumber last,
                     std::vector<types::SequenceNumber>& requested) {
  requested.clear();
  const std::uint32_t bits = std::min(set.num_bits, types::kNumberSetMaxBits);
  for (std::uint32_t word = 0; word * 32 < bits; ++word) {
    for (std::uint32_t rest = set.bitmap[word]; rest != 0;) {
      const auto bit = static_cast<std::uint32_t>(std::countl_zero(rest));
      const std::uint32_t k = word * 32 + bit;
      if (k >= bits) return;
      const types::SequenceNumber sn = set.bitmap_base + k;
      if (last < sn) return;
      requested.push_back(sn);
      rest &= ~(0x80000000u >> bit);
    }
  }
}

}  // namespace

bool acked_by_all(const std::vector<ReaderProxy>& readers, types::SequenceNumber sn) {
  return std::ranges::all_of(readers, [sn](const ReaderProxy& proxy) {
    return !proxy.is_reliable() || proxy.acked_sn >= sn;
  });
}

bool all_changes_acked(const SharedWriterCache& cache, const MatchedReaders& readers) {
  std::optional<types::SequenceNumber> highest;
  {
    auto locked = cache->lock();
    const auto& changes = locked->changes();
    if (!changes.empty()) highest = changes.rbegin()->first;
  }
  if (!highest) return true;
  return acked_by_all(*readers->lock(), *highest);
}

void StatefulWriter::refresh_acked_floor(const std::vector<ReaderProxy>& readers) {
  std::int64_t floor = kNoReliableReader;
  std::size_t at_floor = 0;
  for (const ReaderProxy& proxy : readers) {
    if (!proxy.is_reliable()) continue;
    const std::int64_t mark = proxy.acked_sn.value();
    if (mark < floor) {
      floor = mark;
      at_floor = 0;
    }
    if (mark == floor) ++at_floor;
  }
  at_acked_floor_ = at_floor;
  acked_floor_.store(floor);
}

void StatefulWriter::advance_acked_floor(const std::vector<ReaderProxy>& readers,
                                         types::SequenceNumber before) {
  // A proxy above the lowest mark leaves it where it is; one of several at it only leaves
  // their company.
  if (before.value() != acked_floor_.load(std::memory_order_relaxed)) return;
  if (at_acked_floor_ > 1) {
    --at_acked_floor_;
    return;
  }
  refresh_acked_floor(readers);
}

bool StatefulWriter::is_acked_by_all(types::SequenceNumber sn) const {
  return sn.value() <= acked_floor_.load();
}

bool StatefulWriter::all_changes_acked() const {
  // Nothing stored can be above the last written number.
  if (is_acked_by_all(last_change_sequence_number())) return true;
  return writer::all_changes_acked(writer_cache(), matched_readers_);
}

AckNackOutcome StatefulWriter::process_acknack(const types::Guid& reader,
                                               const types::SequenceNumberSet& reader_sn_state,
                                               std::uint32_t count) {
  const types::SequenceNumber last_written = last_change_sequence_number();
  const auto now = common::clock().monotonic();
  const auto signed_count = static_cast<std::int32_t>(count);
  {
    auto readers = matched_readers_->lock();
    auto it = std::ranges::find_if(
        *readers, [&](const ReaderProxy& proxy) { return proxy.remote_reader_guid == reader; });
    if (it == readers->end()) return AckNackOutcome::UnknownReader;
    if (!it->accepts_acknack(signed_count, now)) return AckNackOutcome::Ignored;
    const types::SequenceNumber before = it->acked_sn;
    it->record_acknack(reader_sn_state.bitmap_base, signed_count, now, last_written);
    if (it->is_reliable() && before < it->acked_sn) advance_acked_floor(*readers, before);
    // A number not yet written cannot be repaired.
    requested_up_to(reader_sn_state, last_written, it->requested_changes);
  }
  notify_all_acked();
  cancel_heartbeat_if_all_acked();
  return AckNackOutcome::Accepted;
}

void StatefulWriter::set_all_acked_callback(AllAckedCallback callback) {
  all_acked_callback_.store(std::make_shared<const AllAckedCallback>(std::move(callback)));
  all_acked_callback_set_.store(true);
}

std::optional<types::SequenceNumber> StatefulWriter::lowest_acknowledged() {
  // With reliable readers only and no change to them since the last look, the kept mark is
  // the answer.
  if (!write_may_ack_.load()) {
    const std::int64_t floor = acked_floor_.load();
    if (floor != kNoReliableReader) return types::SequenceNumber::from_value(floor);
  }
  std::optional<types::SequenceNumber> minimum;
  std::optional<types::SequenceNumber> unsent_best_effort;
  {
    auto readers = matched_readers_->lock();
    for (const auto& proxy : *readers) {
      std::optional<types::SequenceNumber>& low =
          proxy.is_reliable() ? minimum : unsent_best_effort;
      const types::SequenceNumber mark =
          proxy.is_reliable() ? proxy.acked_sn : proxy.highest_sent_sn;
      if (!low || mark < *low) low = mark;
    }
    write_may_ack_.store(!minimum || unsent_best_effort);
  }
  if (!minimum) minimum = writer_cache()->lock()->max_sequence_number();
  // What a best-effort reader was not sent yet (a burst waiting for its pass) is not let go
  // either.
  if (unsent_best_effort && *unsent_best_effort < *minimum) minimum = unsent_best_effort;
  return minimum;
}

void StatefulWriter::notify_all_acked() {
  if (!all_acked_callback_set_.load()) return;
  const std::optional<types::SequenceNumber> minimum = lowest_acknowledged();
  const std::int64_t packed = minimum->value();
  // Most calls find nothing newly acknowledged: they go before touching the callback.
  if (!(last_acked_notify_sn_.load() < packed)) return;
  const std::shared_ptr<const AllAckedCallback> callback = all_acked_callback_.load();
  if (!callback || !*callback) return;
  std::int64_t offered = offered_acked_sn_.load();
  while (offered < packed && !offered_acked_sn_.compare_exchange_weak(offered, packed)) {
  }
  bool acted = false;
  {
    // The callback may let go of many changes, each posting its removal: one wake-up for all.
    const ports::ThreadBatch batch;
    acted = (*callback)(*minimum);
  }
  if (!acted) return;
  std::int64_t last = last_acked_notify_sn_.load();
  while (last < packed && !last_acked_notify_sn_.compare_exchange_weak(last, packed)) {
  }
}

void StatefulWriter::notify_all_acked_after_write() {
  if (!all_acked_callback_set_.load()) return;
  // With reliable readers only, the lowest acknowledged number moves with their ACKNACKs and
  // removals, which call `notify_all_acked` themselves.
  if (!write_may_ack_.load() && !(last_acked_notify_sn_.load() < offered_acked_sn_.load())) {
    return;
  }
  notify_all_acked();
}

}  // namespace zorvane::rtps::entities::writer
