/*
 * Keeps the list of reader proxies of a stateful writer: matching adds to it, unmatching and lost
 * participants take from it, and queries read it or copy out of it under its lock. Each change of
 * membership recomputes the acknowledged floor and sets `write_may_ack_` before unlocking, so the
 * acknowledgement code does not go on using a mark that counted a reader now gone or missed a new
 * one. Calls that can re-enter the writer come after the lock is released.
 */
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "rtps/entities/writer/matched_records_internal.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"

namespace zorvane::rtps::entities::writer {

bool StatefulWriter::matched_reader_add(ReaderProxy proxy) {
  auto readers = matched_readers_->lock();
  // ACKNACKs update only the first proxy found for a GUID, so a second reliable one would keep its
  // old mark and hold the floor down.
  if (has_record_of(*readers, proxy.remote_reader_guid)) return false;
  readers->push_back(std::move(proxy));
  refresh_acked_floor(*readers);
  // Makes `lowest_acknowledged` scan the proxies again instead of trusting the floor, which leaves
  // out best-effort readers.
  write_may_ack_.store(true);
  return true;
}

std::optional<ReaderProxy> StatefulWriter::matched_reader_lookup(const types::Guid& reader) const {
  return first_record_of(*matched_readers_->lock(), reader);
}

bool StatefulWriter::has_matched_reader(const types::Guid& reader) const {
  return has_record_of(*matched_readers_->lock(), reader);
}

void StatefulWriter::withdraw_requested_change(types::SequenceNumber sn) {
  auto readers = matched_readers_->lock();
  for (ReaderProxy& proxy : *readers) proxy.withdraw_request(sn);
}

void StatefulWriter::requested_among(std::span<const history::SharedCacheChange> changes,
                                     std::vector<bool>& requested) const {
  // One flag per change, at the same index. Flags are only raised below, so the result is the
  // union over readers: for changes 4, 5, 6 with one reader asking for 5 and another for 6, it is
  // false, true, true.
  requested.assign(changes.size(), false);
  auto readers = matched_readers_->lock();
  for (const ReaderProxy& proxy : *readers) {
    if (proxy.requested_changes.empty() && proxy.requested_fragments.empty()) continue;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const types::SequenceNumber sn = changes[i]->sequence_number;
      if (std::ranges::find(proxy.requested_changes, sn) != proxy.requested_changes.end() ||
          proxy.requested_fragments.contains(sn)) {
        requested[i] = true;
      }
    }
  }
}

std::vector<ReaderProxy> StatefulWriter::matched_readers_snapshot() const {
  return *matched_readers_->lock();
}

std::vector<types::Guid> StatefulWriter::matched_reader_guids() const {
  return record_guids(*matched_readers_->lock());
}

RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
StatefulWriter::matched_subscription_data(const types::Guid& reader) const {
  return subscription_of(*matched_readers_->lock(), reader);
}

RtpsResult<bool> StatefulWriter::matched_reader_remove(const types::Guid& reader) {
  {
    auto readers = matched_readers_->lock();
    auto it = std::ranges::find_if(*readers, of_reader(reader));
    if (it == readers->end()) return false;
    // The last proxy takes the removed one's place.
    if (it != readers->end() - 1) *it = std::move(readers->back());
    readers->pop_back();
    refresh_acked_floor(*readers);
    write_may_ack_.store(true);
  }
  // Reported with the list unlocked, so the listener may query this writer.
  update_publication_matched(-1, types::InstanceHandle::from_guid(reader));
  // Losing the slowest reader can raise the lowest mark: with reliable readers at 5 and 9,
  // removing the first lifts it to 9. Must run unlocked, as it may lock the list itself.
  notify_all_acked();
  return true;
}

std::size_t StatefulWriter::drop_readers_of(const types::GuidPrefix& prefix) {
  std::vector<ReaderProxy> dropped;
  auto readers = matched_readers_->lock();
  auto kept = std::stable_partition(
      readers->begin(), readers->end(),
      [&](const ReaderProxy& proxy) { return proxy.remote_reader_guid.prefix != prefix; });
  // Moved out so that the proxies are destroyed after the unlock below, not while other threads
  // wait for the list.
  dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(readers->end()));
  readers->erase(kept, readers->end());
  refresh_acked_floor(*readers);
  write_may_ack_.store(true);
  readers.unlock();
  return dropped.size();
}

}  // namespace zorvane::rtps::entities::writer
