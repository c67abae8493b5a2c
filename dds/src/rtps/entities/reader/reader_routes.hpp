#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "common/published.hpp"
#include "common/small_vector.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::entities::reader {

// The readers of one route. Most writers reach one or two readers, which fit inline.
using RouteReaders = common::SmallVector<std::shared_ptr<RtpsReader>, 2>;

// The readers a received change goes to, each with its processing counter raised. A route
// found again hands out the list it kept, shared and never changed once made, so that a DATA
// costs one reference to it rather than one per reader and a copy of the list.
class DeliveryReaders {
 public:
  DeliveryReaders() = default;
  explicit DeliveryReaders(std::shared_ptr<const RouteReaders> readers)
      : readers_(std::move(readers)) {}
  // A list of one reader, made for a lookup that keeps no route.
  static DeliveryReaders of(std::shared_ptr<RtpsReader> reader) {
    RouteReaders one;
    one.push_back(std::move(reader));
    return DeliveryReaders(std::make_shared<const RouteReaders>(std::move(one)));
  }

  bool empty() const { return !readers_ || readers_->empty(); }
  std::size_t size() const { return readers_ ? readers_->size() : 0; }
  const std::shared_ptr<RtpsReader>& operator[](std::size_t i) const { return (*readers_)[i]; }
  const std::shared_ptr<RtpsReader>* begin() const {
    return readers_ ? readers_->begin() : nullptr;
  }
  const std::shared_ptr<RtpsReader>* end() const { return readers_ ? readers_->end() : nullptr; }
  const std::shared_ptr<const RouteReaders>& shared() const { return readers_; }

 private:
  std::shared_ptr<const RouteReaders> readers_;
};

// Where a writer's change is addressed: every matched reader (an unknown reader id) or the
// reader of one id.
struct RouteKey {
  types::Guid writer;
  types::EntityId reader;

  // Twenty bytes without padding, compared as words rather than by a call of memcmp.
  friend bool operator==(const RouteKey& a, const RouteKey& b) {
    return a.writer == b.writer && a.reader == b.reader;
  }
};
static_assert(sizeof(RouteKey) == 20 && std::has_unique_object_representations_v<RouteKey>);

// Routes are kept for matched writers only, so no sender fills the table with keys of its
// choosing: a multiply-mix serves here, where the keyed GUID hash costs ten times as much.
struct RouteKeyHash {
  std::size_t operator()(const RouteKey& key) const noexcept {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, key.writer.prefix.data(), sizeof head);
    std::memcpy(&tail, key.writer.prefix.data() + sizeof head, sizeof tail);
    const std::uint64_t ids =
        std::uint64_t{word_of(key.writer.entity_id)} << 32 | word_of(key.reader);
    const std::uint64_t mixed =
        head * 0x9E3779B97F4A7C15ULL ^ tail * 0xC2B2AE3D27D4EB4FULL ^ ids * 0x165667B19E3779F9ULL;
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
  }
  static std::uint32_t word_of(const types::EntityId& id) {
    return std::uint32_t{id.entity_key[0]} | std::uint32_t{id.entity_key[1]} << 8 |
           std::uint32_t{id.entity_key[2]} << 16 | std::uint32_t{id.entity_kind.value} << 24;
  }
};

// The readers each writer's changes reached, kept until the store or a reader's matches
// change: `epoch` rises after every such change (its readers raise it on a match or unmatch),
// and every route found under an older value is dropped at the next lookup. Only routes that
// reach a reader are kept, so the table is bounded by the matches. Thread-safe: a lookup reads
// the published table without a lock; keeping a route publishes a new table, and the readers
// a replaced table let go of are released after the lock that serialises the replacements.
class ReaderRoutes {
 public:
  ReaderRoutes() : epoch_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

  // The counter the store's readers raise; shared so that a reader may outlive the store.
  const std::shared_ptr<std::atomic<std::uint64_t>>& epoch() const { return epoch_; }
  void changed() { epoch_->fetch_add(1); }

  // The readers of `key`, their counters raised, when a route to them is kept and nothing
  // changed meanwhile (checked after raising, so that a reader removed since is never handed
  // out past the removal's wait for its counter); false otherwise.
  bool find(const RouteKey& key, DeliveryReaders& out);

  // Keeps `readers` as the route of `key`, unless anything changed since `epoch`, read before
  // they were looked up.
  void keep(const RouteKey& key, const DeliveryReaders& readers, std::uint64_t epoch);

  // Drops every kept route now: a removed reader is let go of at once.
  void clear();

 private:
  using Table = std::unordered_map<RouteKey, std::shared_ptr<const RouteReaders>, RouteKeyHash>;
  // The routes found since the epoch they were found under; never changed once published.
  struct Routes {
    std::uint64_t epoch = 0;
    Table table;
  };

  // Unpublishes a table that an epoch left behind, so that it holds no reader longer.
  void drop_stale();

  std::shared_ptr<std::atomic<std::uint64_t>> epoch_;
  // Serialises the replacements of `published_`.
  std::mutex mutex_;
  common::Published<Routes> published_;
};

}  // namespace zorvane::rtps::entities::reader
