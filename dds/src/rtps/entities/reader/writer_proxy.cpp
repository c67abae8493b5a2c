#include "rtps/entities/reader/writer_proxy.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::rtps::entities::reader {
namespace {

constexpr types::SequenceNumber kFirstNumber{0, 1};

}  // namespace

bool ChangeFromWriter::counts_as_received() const {
  if (status == ChangeFromWriterStatus::Lost) return true;
  return status == ChangeFromWriterStatus::Received && fragments.complete.value_or(true);
}

WriterProxy::WriterProxy(types::Guid remote_writer_guid,
                         std::vector<types::Locator> unicast_locator_list,
                         std::vector<types::Locator> multicast_locator_list,
                         zorvane::builtin::topic::PublicationBuiltinTopicData publication_data,
                         endpoint::StatusListenerCell status_listener)
    : remote_writer_guid_(remote_writer_guid),
      unicast_locator_list_(std::move(unicast_locator_list)),
      multicast_locator_list_(std::move(multicast_locator_list)),
      publication_data_(std::move(publication_data)),
      status_listener_(std::move(status_listener)) {}

void WriterProxy::adopt_status_listener(endpoint::StatusListenerCell cell) {
  if (!status_listener_) status_listener_ = std::move(cell);
}

bool WriterProxy::is_new_heartbeat(std::uint32_t count, std::chrono::nanoseconds now) const {
  if (!last_heartbeat_count_) return true;
  const auto ahead =
      static_cast<std::int32_t>(count - static_cast<std::uint32_t>(*last_heartbeat_count_));
  if (ahead > 0) return true;
  return !last_heartbeat_time_ || now - *last_heartbeat_time_ >= kHeartbeatRecount;
}

void WriterProxy::record_heartbeat(std::uint32_t count, std::chrono::nanoseconds now) {
  last_heartbeat_count_ = static_cast<std::int32_t>(count);
  last_heartbeat_time_ = now;
}

void WriterProxy::received_change_set(types::SequenceNumber sn, FragmentBookkeeping fragments) {
  auto [record, added] = changes_from_writer_.try_emplace(
      sn, ChangeFromWriter{sn, std::move(fragments), ChangeFromWriterStatus::Received});
  if (!added) record->second.status = ChangeFromWriterStatus::Received;
}

bool WriterProxy::record_receipt(types::SequenceNumber sn) {
  // Below the received prefix a number is folded in already.
  const types::SequenceNumber low = contiguous_end();
  if (sn >= low) {
    if (sn - low >= kMissingWindow) return false;
    received_change_set(sn);
    compact();
  }
  // SEQUENCENUMBER_UNKNOWN is below every number.
  expected_sn_ = std::max(expected_sn_, contiguous_end());
  return true;
}

std::vector<history::CacheChange> WriterProxy::receive_change(history::CacheChange change,
                                                              FragmentBookkeeping fragments) {
  const types::SequenceNumber sn = change.sequence_number;
  // Below the floor a number is released, held or irrelevant already.
  if (sn < expected_sn_ || (floor_ && sn < *floor_) || received_changes_.contains(sn)) return {};
  if (sn == expected_sn_) {
    std::vector<history::CacheChange> released;
    released.push_back(std::move(change));
    advance_past(sn, std::move(fragments));
    for (auto& next : take_deliverable_changes()) released.push_back(std::move(next));
    compact();
    return released;
  }
  if (!hold(std::move(change))) return {};
  received_change_set(sn, std::move(fragments));
  compact();
  return take_deliverable_changes();
}

bool WriterProxy::receive_in_order(types::SequenceNumber sn, FragmentBookkeeping& fragments) {
  if (sn != expected_sn_ || (floor_ && sn < *floor_) || !received_changes_.empty()) return false;
  if (floor_ && *floor_ == sn && fragments.complete.value_or(true)) {
    // The steady case: the expected change right at the floor, its only record (if any) the
    // missing one a HEARTBEAT left. Both marks move past it, and unless a GAP settled the
    // number after it already, nothing else changes.
    auto first = changes_from_writer_.begin();
    const bool unrecorded = first == changes_from_writer_.end() || first->first > sn;
    if (unrecorded || (first->first == sn && first->second.fragments.complete.value_or(true))) {
      if (!unrecorded) first = changes_from_writer_.erase(first);
      expected_sn_ = sn + 1;
      floor_ = sn + 1;
      const bool next_settled = first != changes_from_writer_.end() && first->first == sn + 1 &&
                                first->second.counts_as_received();
      if (!next_settled) return true;
      (void)take_deliverable_changes();
      compact();
      return true;
    }
  }
  advance_past(sn, std::move(fragments));
  // Nothing is held: this only moves the expected number past what a GAP settled.
  (void)take_deliverable_changes();
  compact();
  return true;
}

void WriterProxy::advance_past(types::SequenceNumber sn, FragmentBookkeeping fragments) {
  expected_sn_ = sn + 1;
  // Right at the floor a whole change is folded in at once: a record of its own would only be
  // made, or marked received, for `compact` to drop it. That includes the missing record a
  // HEARTBEAT left for it, unless fragments of it are here.
  if (floor_ && *floor_ == sn && fragments.complete.value_or(true)) {
    const auto first = changes_from_writer_.begin();
    if (first == changes_from_writer_.end() || first->first > sn) {
      floor_ = sn + 1;
      return;
    }
    if (first->first == sn && first->second.fragments.complete.value_or(true)) {
      changes_from_writer_.erase(first);
      floor_ = sn + 1;
      return;
    }
  }
  received_change_set(sn, std::move(fragments));
}

bool WriterProxy::hold(history::CacheChange change) {
  if (received_changes_.size() >= held_limit_) {
    auto highest = std::prev(received_changes_.end());
    if (change.sequence_number > highest->first) return false;
    // The lower number is the more useful one: it is due sooner. The evicted one is missing
    // again and asked for by the next ACKNACK.
    changes_from_writer_.erase(highest->first);
    received_changes_.erase(highest);
  }
  const types::SequenceNumber sn = change.sequence_number;
  received_changes_.emplace(sn, std::move(change));
  return true;
}

std::vector<history::CacheChange> WriterProxy::take_deliverable_changes() {
  // Until the writer's first HEARTBEAT or GAP says where its numbers start, nothing is due.
  if (expected_sn_ == types::SEQUENCENUMBER_UNKNOWN) return {};
  received_changes_.erase(received_changes_.begin(), received_changes_.lower_bound(expected_sn_));
  std::vector<history::CacheChange> released;
  // Every turn releases a held change, jumps to one, or passes one record: bounded by what is
  // stored, not by the numbers.
  while (true) {
    if (!received_changes_.empty() && received_changes_.begin()->first == expected_sn_) {
      auto node = received_changes_.extract(received_changes_.begin());
      expected_sn_ = node.key() + 1;
      released.push_back(std::move(node.mapped()));
      continue;
    }
    if (floor_ && expected_sn_ < *floor_) {
      // Below the floor what is not held was released or is irrelevant.
      expected_sn_ =
          received_changes_.empty() ? *floor_ : std::min(received_changes_.begin()->first, *floor_);
      continue;
    }
    auto record = changes_from_writer_.find(expected_sn_);
    if (record != changes_from_writer_.end() && record->second.counts_as_received()) {
      // Received but not held: declared irrelevant by a GAP.
      ++expected_sn_;
      continue;
    }
    break;
  }
  return released;
}

void WriterProxy::unreceive_from(types::SequenceNumber sn) {
  if (expected_sn_ == types::SEQUENCENUMBER_UNKNOWN || sn >= expected_sn_) return;
  // Without a record (and at or above the floor) a number is not received.
  changes_from_writer_.erase(changes_from_writer_.lower_bound(sn),
                             changes_from_writer_.lower_bound(expected_sn_));
  if (floor_ && *floor_ > sn) floor_ = sn;
  expected_sn_ = sn;
  refused_sn_ = sn;
}

types::SequenceNumber WriterProxy::contiguous_end() const {
  types::SequenceNumber n = floor_.value_or(kFirstNumber);
  for (auto it = changes_from_writer_.lower_bound(n);
       it != changes_from_writer_.end() && it->first == n && it->second.counts_as_received();
       ++it) {
    ++n;
  }
  return n;
}

types::SequenceNumber WriterProxy::lowest_unreceived() const {
  if (floor_) return contiguous_end();
  if (changes_from_writer_.empty()) return kFirstNumber;
  types::SequenceNumber n = changes_from_writer_.begin()->first;
  for (auto it = changes_from_writer_.begin();
       it != changes_from_writer_.end() && it->first == n && it->second.counts_as_received();
       ++it) {
    ++n;
  }
  return n;
}

void WriterProxy::compact() {
  const types::SequenceNumber end = contiguous_end();
  if (end <= floor_.value_or(kFirstNumber)) return;
  floor_ = end;
  changes_from_writer_.erase(changes_from_writer_.begin(), changes_from_writer_.lower_bound(end));
}

std::vector<types::SequenceNumber> WriterProxy::missing_changes(types::SequenceNumber first,
                                                                types::SequenceNumber last) const {
  std::vector<types::SequenceNumber> missing;
  if (first > last) return missing;
  // Unsigned: the distance may pass the signed range.
  const std::uint64_t span =
      static_cast<std::uint64_t>(last.value()) - static_cast<std::uint64_t>(first.value());
  const std::int64_t count =
      static_cast<std::int64_t>(std::min<std::uint64_t>(span, kMissingWindow - 1)) + 1;
  auto record = changes_from_writer_.lower_bound(first);
  for (std::int64_t k = 0; k < count; ++k) {
    const types::SequenceNumber n = first + k;
    if (floor_ && n < *floor_) continue;
    while (record != changes_from_writer_.end() && record->first < n) ++record;
    const bool known = record != changes_from_writer_.end() && record->first == n;
    // A sample partly here is asked for fragment by fragment (NACK_FRAG), not again whole.
    if (known && record->second.fragments.complete == false) continue;
    if (!known || record->second.status == ChangeFromWriterStatus::Missing) missing.push_back(n);
  }
  return missing;
}

HeartbeatOutcome WriterProxy::update_from_heartbeat(types::SequenceNumber first,
                                                    types::SequenceNumber last) {
  if (first > expected_sn_) expected_sn_ = first;

  HeartbeatOutcome outcome;
  if (floor_ && changes_from_writer_.empty() && first <= *floor_ && last < *floor_) {
    // Everything announced is here already: no record to drop or add, nothing missing.
    outcome.base = *floor_;
    return outcome;
  }
  const auto gone = changes_from_writer_.lower_bound(first);
  for (auto it = changes_from_writer_.begin(); it != gone; ++it) {
    if (it->second.status == ChangeFromWriterStatus::Missing) ++outcome.lost;
  }
  changes_from_writer_.erase(changes_from_writer_.begin(), gone);
  if (!floor_ || *floor_ < first) floor_ = first;
  compact();

  // Only the window an ACKNACK can name is recorded, however far `last` reaches.
  const types::SequenceNumber low = contiguous_end();
  if (low <= last) {
    const std::uint64_t span =
        static_cast<std::uint64_t>(last.value()) - static_cast<std::uint64_t>(low.value());
    const std::int64_t count =
        static_cast<std::int64_t>(std::min<std::uint64_t>(span, kMissingWindow - 1)) + 1;
    for (std::int64_t k = 0; k < count; ++k) {
      auto [record, added] = changes_from_writer_.try_emplace(
          low + k, ChangeFromWriter{low + k, {}, ChangeFromWriterStatus::Missing});
      if (!added && record->second.status == ChangeFromWriterStatus::Unknown) {
        record->second.status = ChangeFromWriterStatus::Missing;
      }
    }
  }
  outcome.base = lowest_unreceived();
  outcome.missing = missing_changes(std::max(first, outcome.base), last);
  return outcome;
}

void WriterProxy::record_received_fragments(types::SequenceNumber sn, std::uint32_t total,
                                            std::span<const std::uint32_t> fragments) {
  const types::SequenceNumber low = contiguous_end();
  if (sn < low || sn < expected_sn_ || sn - low >= kMissingWindow) return;
  auto [it, added] = changes_from_writer_.try_emplace(
      sn, ChangeFromWriter{sn, {}, ChangeFromWriterStatus::Missing});
  FragmentBookkeeping& record = it->second.fragments;
  if (!added && it->second.status == ChangeFromWriterStatus::Received && !record.complete) {
    return;  // arrived whole, or declared irrelevant
  }
  if (record.complete.value_or(false)) return;
  record.total_fragments = total;
  record.complete = false;
  for (const std::uint32_t n : fragments) {
    if (n <= total) record.fragments.insert(n);
  }
}

void WriterProxy::record_last_fragment(types::SequenceNumber sn, std::uint32_t last_fragment) {
  auto it = changes_from_writer_.find(sn);
  if (it != changes_from_writer_.end()) it->second.fragments.last_announced = last_fragment;
}

void WriterProxy::complete_fragments(types::SequenceNumber sn) {
  auto it = changes_from_writer_.find(sn);
  if (it == changes_from_writer_.end() || !it->second.fragments.complete) return;
  it->second.fragments.complete = true;
  it->second.fragments.fragments.clear();
}

void WriterProxy::reset_fragments(types::SequenceNumber sn) {
  auto it = changes_from_writer_.find(sn);
  if (it == changes_from_writer_.end() || it->second.fragments.complete.value_or(true)) return;
  it->second.fragments.fragments.clear();
}

std::vector<std::uint32_t> WriterProxy::missing_fragments(types::SequenceNumber sn,
                                                          std::uint32_t up_to) const {
  std::vector<std::uint32_t> missing;
  auto it = changes_from_writer_.find(sn);
  if (it == changes_from_writer_.end() || it->second.fragments.complete.value_or(true)) {
    return missing;
  }
  const FragmentBookkeeping& record = it->second.fragments;
  const std::uint32_t last = std::min(record.total_fragments, up_to);
  for (std::uint32_t n = 1; n <= last; ++n) {
    if (!record.fragments.contains(n)) missing.push_back(n);
  }
  return missing;
}

bool WriterProxy::is_settled(types::SequenceNumber sn) const {
  if (expected_sn_ != types::SEQUENCENUMBER_UNKNOWN && sn < expected_sn_) return true;
  if ((floor_ && sn < *floor_) || received_changes_.contains(sn)) return true;
  auto it = changes_from_writer_.find(sn);
  return it != changes_from_writer_.end() && it->second.counts_as_received();
}

std::vector<types::SequenceNumber> WriterProxy::incomplete_fragmented(
    types::SequenceNumber first, types::SequenceNumber last) const {
  std::vector<types::SequenceNumber> partial;
  for (auto it = changes_from_writer_.lower_bound(first);
       it != changes_from_writer_.end() && it->first <= last; ++it) {
    const auto& complete = it->second.fragments.complete;
    if (complete && !*complete) partial.push_back(it->first);
  }
  return partial;
}

void WriterProxy::mark_irrelevant(types::SequenceNumber sn) {
  auto [record, added] = changes_from_writer_.try_emplace(
      sn, ChangeFromWriter{sn, {}, ChangeFromWriterStatus::Received});
  // The writer will send no fragment of it any more.
  record->second.status = ChangeFromWriterStatus::Received;
  record->second.fragments.complete.reset();
  received_changes_.erase(sn);
}

std::vector<history::CacheChange> WriterProxy::apply_gap(types::SequenceNumber gap_start,
                                                         const types::SequenceNumberSet& gap_list) {
  const std::optional<types::SequenceNumber> floor_before = floor_;
  const types::SequenceNumber low = contiguous_end();
  const types::SequenceNumber range_end = gap_list.bitmap_base - 1;
  if (gap_start <= range_end) {
    if (gap_start <= low) {
      // Joins the received prefix: the whole range folds into the floor at once.
      const types::SequenceNumber past = range_end + 1;
      if (!floor_ || *floor_ < past) {
        floor_ = past;
        changes_from_writer_.erase(changes_from_writer_.begin(),
                                   changes_from_writer_.lower_bound(past));
        received_changes_.erase(received_changes_.lower_bound(gap_start),
                                received_changes_.lower_bound(past));
      }
    } else {
      // Beyond the window nothing is recorded: those numbers are asked for and gapped again.
      const std::uint64_t span = static_cast<std::uint64_t>(range_end.value()) -
                                 static_cast<std::uint64_t>(gap_start.value());
      const std::int64_t room = kMissingWindow - (gap_start - low);
      const std::int64_t count = std::min<std::int64_t>(
          room, static_cast<std::int64_t>(std::min<std::uint64_t>(span, kMissingWindow - 1)) + 1);
      for (std::int64_t k = 0; k < count; ++k) mark_irrelevant(gap_start + k);
    }
  }
  const types::SequenceNumber window_low = contiguous_end();
  gap_list.for_each([&](types::SequenceNumber sn) {
    if (sn >= window_low && sn - window_low < kMissingWindow) mark_irrelevant(sn);
  });
  compact();
  // Before any HEARTBEAT the numbers from 1 are the writer's: a GAP that settles them up to
  // where it ends sets the mark. One beyond a hole says nothing of where the writer started.
  if (expected_sn_ == types::SEQUENCENUMBER_UNKNOWN && floor_ != floor_before) {
    expected_sn_ = kFirstNumber;
  }
  return take_deliverable_changes();
}

}  // namespace zorvane::rtps::entities::reader
