/*
 * Collects DATA_FRAG fragments into one buffer per key until a sample is whole, within a cap on
 * buffers and two byte budgets. offer() is the way in: it finds or makes the buffer, makes room
 * for each fragment, copies it in, and takes the finished sample out of the map. It holds the
 * mutex from the lookup to the end, and the private helpers rely on that lock; since std::mutex is
 * not recursive, they must not call size() or storage_bytes(). Both byte counters mirror what the
 * buffers hold, so a change in a buffer's storage has to go through account().
 */
#include "rtps/logic/fragment_store.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::rtps::logic {

namespace {

using messages::submessages::FragmentAssemblyBuffer;

bool is_protected(std::span<const FragmentKey> protect, const FragmentKey& key) {
  return std::find(protect.begin(), protect.end(), key) != protect.end();
}

// The budget a buffer's storage counts against: its writer's, for the reader rebuilding it
// (each reader keeps a copy of its own, so two readers of one writer must not share it).
std::pair<types::Guid, types::EntityId> budget_of(const FragmentKey& key) {
  return {key.writer, key.reader};
}

}  // namespace

std::size_t FragmentStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t FragmentStore::storage_bytes() const {
  std::lock_guard lock(mutex_);
  return storage_bytes_;
}

// Both counters move together, or the two budgets would drift apart. A pair whose use reaches zero
// leaves the map, so writers that come and go leave no records behind; make_budget_room() reads a
// missing pair as zero.
void FragmentStore::account(const FragmentKey& key, std::size_t added, std::size_t removed) {
  storage_bytes_ = storage_bytes_ + added - removed;
  auto& used = writer_bytes_[budget_of(key)];
  used = used + added - removed;
  if (used == 0) writer_bytes_.erase(budget_of(key));
}

void FragmentStore::erase(Entries::iterator it) {
  // Accounted first: the key and the buffer's size are read through the iterator, which is dead
  // after the erase.
  account(it->first, 0, it->second.buffer.storage_bytes());
  entries_.erase(it);
}

bool FragmentStore::evict_idlest(const FragmentKey& own, std::span<const FragmentKey> protect,
                                 std::vector<FragmentKey>& evicted) {
  auto victim = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == own || is_protected(protect, it->first)) continue;
    // Equally idle buffers: the first in key order goes.
    if (victim == entries_.end() ||
        it->second.buffer.last_updated_at() < victim->second.buffer.last_updated_at()) {
      victim = it;
    }
  }
  if (victim == entries_.end()) return false;
  // Copied out before the erase destroys the node that holds the key.
  evicted.push_back(victim->first);
  erase(victim);
  return true;
}

// Can return false after some buffers have already gone; those stay evicted and are listed in
// `evicted`. Each turn of either loop removes one entry or returns, so both loops end.
bool FragmentStore::make_budget_room(const FragmentKey& key, std::size_t needed,
                                     std::span<const FragmentKey> protect,
                                     std::vector<FragmentKey>& evicted) {
  const auto used_by_writer = [&] {
    auto found = writer_bytes_.find(budget_of(key));
    return found == writer_bytes_.end() ? std::size_t{0} : found->second;
  };
  // A reliable reader delivers in order: the writer's later samples give way to this one.
  while (used_by_writer() + needed > limits_.writer_bytes) {
    // Keys sort by writer, reader, then sequence number, so the samples sharing this budget that
    // come after `key` lie next to each other, and the last unprotected one is the highest. With
    // 6, 7 and 9 held and room needed for 5, 9 goes first, then 7, then 6.
    auto later = entries_.end();
    for (auto it = entries_.upper_bound(key);
         it != entries_.end() && budget_of(it->first) == budget_of(key); ++it) {
      if (!is_protected(protect, it->first)) later = it;
    }
    if (later == entries_.end()) return false;
    evicted.push_back(later->first);
    erase(later);
  }
  // The participant's budget is shared by all writers, so here the victim may belong to another
  // writer or be an earlier sample of this one.
  while (storage_bytes_ + needed > limits_.participant_bytes) {
    if (!evict_idlest(key, protect, evicted)) {
      return false;
    }
  }
  return true;
}

FragmentOffer FragmentStore::offer(const FragmentKey& key,
                                   const messages::submessages::DataFrag& frag, bool little_endian,
                                   const std::optional<types::RtpsTime>& timestamp,
                                   std::optional<std::uint32_t> max_sample_size,
                                   std::span<const FragmentKey> protect) {
  FragmentOffer out;
  if (frag.fragment_size == 0) return out;
  if (max_sample_size && frag.sample_size > *max_sample_size) return out;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // Room is made before the new entry exists, so the count stays within the limit: at 128
    // buffers one goes, and the new one is the 128th again. When only protected buffers are left,
    // the sample is refused.
    while (entries_.size() >= limits_.max_buffers) {
      if (!evict_idlest(key, protect, out.evicted)) {
        return out;
      }
    }
    it = entries_
             .emplace(key,
                      Entry{FragmentAssemblyBuffer(key.sn, frag.sample_size, frag.fragment_size),
                            std::nullopt, std::nullopt, little_endian})
             .first;
  }
  Entry& entry = it->second;
  // Set before the sizes are compared: a fragment with other sizes is refused, yet the caller
  // still learns that a buffer for the sample exists.
  out.buffered = true;
  out.total_fragments = entry.buffer.total_fragments();
  // Cut to other sizes, its bytes would land in the wrong places.
  if (entry.buffer.sample_size() != frag.sample_size ||
      entry.buffer.fragment_size() != frag.fragment_size) {
    return out;
  }
  if (!entry.source_timestamp) entry.source_timestamp = timestamp;
  if (!entry.inline_qos && frag.inline_qos) {
    entry.inline_qos = frag.inline_qos;
    // The byte order belongs to the inline QoS, so the two are replaced together; later fragments
    // leave both alone.
    entry.little_endian = little_endian;
  }

  std::span<const std::uint8_t> rest = frag.serialized_payload.view();
  // One submessage may carry several fragments, and the last may be short. With a fragment size of
  // 1000, starting number 3, a count of 2 and 1500 payload bytes, fragment 3 gets 1000 bytes and
  // fragment 4 gets 500. The loop also ends when the payload runs out before the announced count.
  for (std::uint32_t k = 0; k < frag.fragments_in_submessage && !rest.empty(); ++k) {
    const std::size_t length = std::min<std::size_t>(frag.fragment_size, rest.size());
    const std::span<const std::uint8_t> slice = rest.first(length);
    rest = rest.subspan(length);
    const std::uint32_t number = frag.fragment_starting_num + k;
    const std::size_t needed = entry.buffer.storage_needed(number, slice.size());
    // A refused fragment is skipped rather than ending the loop, as a later one may need less
    // storage. `entry` stays valid across evictions: neither budget loop picks `key` itself, and
    // erasing other nodes of a std::map leaves references intact.
    if (needed > 0 && !make_budget_room(key, needed, protect, out.evicted)) continue;
    // Measured after the evictions and around the insert, so the budgets are charged the real
    // growth of the buffer, not the estimate.
    const std::size_t before = entry.buffer.storage_bytes();
    if (entry.buffer.insert_fragment(number, slice)) out.accepted.push_back(number);
    account(key, entry.buffer.storage_bytes() - before, 0);
  }
  if (!entry.buffer.is_complete()) return out;

  // Takes the node out of the map without copying the entry; the storage is given back to the
  // budgets before the sample is assembled.
  auto node = entries_.extract(it);
  Entry& done = node.mapped();
  account(key, 0, done.buffer.storage_bytes());
  out.buffered = false;
  out.completed =
      CompletedSample{done.buffer.assemble(), done.source_timestamp, std::move(done.inline_qos),
                      done.little_endian, done.buffer.total_fragments()};
  return out;
}

}  // namespace zorvane::rtps::logic
