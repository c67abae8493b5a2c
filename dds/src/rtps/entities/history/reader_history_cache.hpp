#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "common/mutexed.hpp"
#include "common/small_vector.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/cache_change_pool.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/held_changes.hpp"
#include "rtps/entities/history/pending_coherent_set.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::history {

// What identifies a received change: its writer and its number.
struct ChangeKey {
  types::Guid writer_guid;
  types::SequenceNumber sequence_number;

  friend bool operator==(const ChangeKey&, const ChangeKey&) = default;
  friend std::strong_ordering operator<=>(const ChangeKey&, const ChangeKey&) = default;
};

// A builtin sample as it was received, for `add_builtin_change`.
struct BuiltinReception {
  types::Guid writer_guid;
  // The DATA submessage's writer sequence number.
  types::SequenceNumber writer_sn;
  // From INFO_TS, when one was received.
  std::optional<types::RtpsTime> source_timestamp;
  std::span<const std::uint8_t> data;
};

// The changes one call accepted; a received change usually releases only itself.
using AcceptedChanges = common::SmallVector<SharedCacheChange, 2>;

// An RTPS reader's cache of received changes, between the protocol logic that releases them in
// sequence order and the data reader's history that applies the DCPS rules. It holds back the
// changes of open coherent sets and hands the others on. The data reader's history is then the
// one holder of a change it accepted: the cache keeps no reference of its own (what reliability
// needs, the sequence numbers, the writer proxies keep), so neither an eviction nor a take comes
// back here. Until a data reader's history is installed, a builtin reader keeps at most
// `kMaxBuiltinChanges` on its own, recycled through the cache's pool, and a user reader refuses
// changes.
//
// Not locked itself: the reader keeps it in a `ReaderHistoryCacheCell` and every operation is
// called with that lock held. While it is held, the cache locks the data reader's history, so
// the lock order is reader cache first, data reader history second. Nothing is notified from
// inside: the caller tells the reader's listeners about the accepted changes after it has
// released the cache.
class ReaderHistoryCache {
 public:
  static constexpr std::size_t kMaxBuiltinChanges = 2000;
  // Most idle changes the pool keeps.
  static constexpr std::size_t kMaxIdleChanges = 1024;
  // Largest open coherent set when the data reader sets no sample limit: a writer that never
  // closes its set must not make the reader hold changes without bound.
  static constexpr std::size_t kDefaultCoherentSetCap = 4096;

  // No changes, no data reader history, an empty pool and no open sets.
  explicit ReaderHistoryCache(types::EntityId owner_id);

  // Installs the data reader's history and, when it is alive, takes its sample limit as the
  // pool's capacity (clamped to 0..=kMaxIdleChanges) and as the largest open coherent set
  // (`kDefaultCoherentSetCap` when the limit is below 1).
  void set_datareader_cache(std::weak_ptr<DataReaderHistoryCell> history);

  // Takes a change released by the protocol logic (`apply_filters` true) or re-added by the
  // data reader's history (false). Answers the changes accepted by this call, in order: empty
  // when it was held back or refused. Code 404 for a user reader without a data reader
  // history; a failure of that history as code 600, after which the changes accepted before
  // the failing one stay accepted.
  RtpsResult<std::vector<SharedCacheChange>> add_change(CacheChange change, bool apply_filters);
  // The same, appending the accepted changes to `accepted` (on failure it is left as it was),
  // and locking the data reader's history once.
  RtpsResult<void> add_change_to(CacheChange&& change, bool apply_filters,
                                 AcceptedChanges& accepted);
  // The first number the data reader's history refused for want of room in the last
  // `add_change_to`: that call's change, or the first change of the coherent set it closed
  // when the history refused the set whole (a set of that one writer). Whatever follows it
  // must be offered again; nothing when all fitted.
  std::optional<types::SequenceNumber> refused_from() const { return refused_from_; }

  // Locks `cell`, builds a change for the received builtin sample with instance handle `key`
  // from a pooled change and adds it without filters: the changes the data reader's history
  // took, for the reader to announce once the lock is released (none on a refusal).
  static std::vector<SharedCacheChange> add_builtin_change(
      common::Mutexed<ReaderHistoryCache>& cell, const BuiltinReception& reception,
      const std::array<std::uint8_t, 16>& key, ChangeKind kind);

  // The removals below concern the changes the cache keeps itself, those of a builtin reader
  // without a data reader's history; with one installed it holds none and they find nothing.
  //
  // Removes `change` and gives both references back to the pool: in constant time (amortised)
  // when it is the object this cache handed on, else the first change with its key, found by
  // a search (none is no error).
  void remove_change(SharedCacheChange change);
  // Removes every change whose key is in `keys`, keeping the order of the rest: one pass
  // through all of them.
  void remove_changes(const std::set<ChangeKey>& keys);
  // Removes the very changes given (those it handed on; others are left alone), keeping the
  // order of the rest, in time linear in their number.
  void remove_held_changes(const std::vector<SharedCacheChange>& changes);
  // Forgets `writer`'s open coherent set and its held-back changes.
  void drop_pending_coherent_set(const types::Guid& writer);

  const types::EntityId& owner_id() const { return owner_id_; }
  // Built-in when the entity kind's upper four bits are 0xC.
  bool is_builtin() const;
  // The changes the cache keeps itself (none while a data reader's history is installed), in
  // order of acceptance.
  const HeldChanges& changes() const { return changes_; }
  const CacheChangePool& pool() const { return pool_; }
  const PendingCoherentSets& coherent_pending() const { return coherent_pending_; }
  std::size_t coherent_pending_cap() const { return coherent_pending_cap_; }

 private:
  // A change on its way to the data reader's history, where it is moved once, into its
  // shared block; the released changes of a set are owned by the vector they came in.
  struct Incoming {
    CacheChange* change = nullptr;
    bool apply_filters = false;
  };
  struct Released {
    std::vector<CacheChange> changes;
    std::vector<Incoming> batch;
  };

  // `add_change_to` without restoring `accepted` on failure.
  RtpsResult<void> add_to(CacheChange&& change, bool apply_filters, AcceptedChanges& accepted);
  RtpsResult<void> hold_back(DataReaderHistory& history, CacheChange&& change,
                             types::SequenceNumber set, Released released,
                             AcceptedChanges& accepted);
  // `batch` to the data reader's history in `cell` (locked here), or kept without one.
  RtpsResult<void> deliver(DataReaderHistoryCell* cell, std::span<Incoming> batch,
                           AcceptedChanges& accepted);
  // `batch` to the locked history.
  RtpsResult<void> deliver_to(DataReaderHistory& history, std::span<Incoming> batch,
                              AcceptedChanges& accepted);
  RtpsResult<void> keep_without_datareader(std::span<Incoming> batch, AcceptedChanges& accepted);
  Released release(const types::Guid& writer, types::SequenceNumber bound);

  types::EntityId owner_id_;
  HeldChanges changes_;
  std::optional<std::weak_ptr<DataReaderHistoryCell>> datareader_cache_;
  CacheChangePool pool_;
  PendingCoherentSets coherent_pending_;
  std::size_t coherent_pending_cap_;
  std::optional<types::SequenceNumber> refused_from_;
};

// How a reader keeps its cache: shared with the protocol logic, behind its own lock.
using ReaderHistoryCacheCell = common::Mutexed<ReaderHistoryCache>;

}  // namespace zorvane::rtps::entities::history
