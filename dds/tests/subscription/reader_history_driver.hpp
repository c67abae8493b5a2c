#pragma once

// A fake data reader for the reader history, and a driver that plays the RTPS reader cache:
// it keeps a real reader cache in its cell, with the history installed in it, and feeds it
// changes as the protocol logic releases them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/history/history_fakes.hpp"
#include "utils/timer/timer_handler.hpp"
#include "utils/timer_test_util.hpp"

namespace zorvane::dcps::subscription::test_support {

namespace types = zorvane::types;
using infrastructure::InstanceStateKind;
using rtps::entities::history::ChangeKind;
using rtps::entities::history::ReaderHistoryCache;
using rtps::entities::history::ReaderHistoryCacheCell;

using rtps::entities::history::test_support::is_locked_elsewhere;

// A participant's timer service for one test, stopped and dropped at its end.
struct TimerServiceFixture : ::testing::Test {
  types::GuidPrefix prefix = utils::timer::test_support::fresh_prefix();
  std::shared_ptr<utils::timer::TimerHandler> service = utils::timer::TimerHandler::create(prefix);
  void TearDown() override {
    service->stop();
    utils::timer::TimerHandler::erase(prefix);
  }
};

inline types::InstanceHandle handle(std::uint8_t n) {
  types::InstanceHandle h;
  h.value[0] = n;
  h.is_defined = true;
  return h;
}

inline types::Guid writer(std::uint8_t n) {
  types::Guid g;
  g.prefix[0] = 0x51;
  g.prefix[11] = n;
  g.entity_id = types::EntityId{{0, 0, 1}, {0x02}};
  return g;
}

// The fields a test sets of a received change.
struct FedChange {
  std::int64_t sn = 1;
  std::uint8_t instance = 1;
  std::uint8_t writer = 1;
  ChangeKind kind = ChangeKind::Alive;
  std::optional<types::RtpsTime> source_timestamp{};
  std::optional<std::int32_t> strength{};
  std::optional<Duration> lifespan{};
  // Member of the writer's coherent set that starts at this number.
  std::optional<std::int64_t> coherent_set{};
  // No payload: with no set, that closes the writer's open set.
  bool empty_payload = false;
};

inline rtps::entities::history::CacheChange make_change(const FedChange& fed) {
  rtps::entities::history::CacheChange change;
  change.kind = fed.kind;
  change.writer_guid = writer(fed.writer);
  change.sequence_number = types::SequenceNumber::from_value(fed.sn);
  change.instance_handle = handle(fed.instance);
  change.source_timestamp = fed.source_timestamp;
  change.writer_ownership_strength = fed.strength;
  change.lifespan_duration = fed.lifespan;
  if (!fed.empty_payload) change.data_payload.value = std::vector<std::uint8_t>{fed.instance};
  if (fed.coherent_set) {
    change.presentation_info.coherent_set = types::SequenceNumber::from_value(*fed.coherent_set);
  }
  return change;
}

// A shared change as it stands once the cache has stamped it.
inline SharedCacheChange stamped(const FedChange& fed,
                                 std::optional<types::RtpsTime> reception = std::nullopt) {
  auto change = make_change(fed);
  change.reception_timestamp = reception;
  return std::make_shared<const rtps::entities::history::CacheChange>(std::move(change));
}

// The data reader as the history sees it: an instance state machine, and a record of every
// call. `cache` and `history` are the cells it locks where a data reader would.
class FakeOwner : public ReaderHistoryOwner {
 public:
  struct StateCall {
    types::InstanceHandle instance;
    InstanceStateKind state;
    bool with_change = false;
    friend bool operator==(const StateCall&, const StateCall&) = default;
  };
  struct Rejection {
    infrastructure::SampleRejectedStatus status;
    bool history_locked = false;
    bool cache_locked = false;
    std::thread::id thread{};
  };

  infrastructure::DdsResult<types::InstanceHandle> instance_handle_of_change(
      const rtps::entities::history::CacheChange& change) override {
    if (handle_failure) return tl::unexpected(*handle_failure);
    const auto bytes = change.data_payload.bytes();
    return handle(bytes.empty() ? 0 : bytes[0]);
  }
  bool is_coherent_access() override { return coherent_access; }
  infrastructure::qos::LifespanReferenceQosPolicyKind lifespan_reference() override {
    return reference;
  }
  bool content_filter_callback(const rtps::entities::history::CacheChange& change) override {
    return !filter || filter(change);
  }

  infrastructure::DdsResult<bool> update_instance_state(
      const types::InstanceHandle& instance, InstanceStateKind state,
      const rtps::entities::history::CacheChange* change) override {
    state_calls.push_back({instance, state, change != nullptr});
    if (state_failure) return tl::unexpected(*state_failure);
    auto [entry, made] = states.try_emplace(instance, InstanceStateKind::ALIVE_INSTANCE_STATE);
    const InstanceStateKind before = entry->second;
    const bool alive = before == InstanceStateKind::ALIVE_INSTANCE_STATE;
    if (state == InstanceStateKind::ALIVE_INSTANCE_STATE || alive) entry->second = state;
    return made || entry->second != before;
  }
  infrastructure::DdsResult<void> set_pending_notification(
      const types::InstanceHandle& instance) override {
    pending.insert(instance);
    return {};
  }
  void remove_instance_info(const types::InstanceHandle& instance) override {
    states.erase(instance);
    pending.erase(instance);
    removed_infos.push_back(instance);
  }
  void changes_expired(const std::vector<SharedCacheChange>& changes) override {
    std::lock_guard lock(mutex);
    expired_count += changes.size();
  }
  infrastructure::Duration minimum_separation() override { return separation; }
  std::optional<types::Guid> rtps_reader_guid() override { return rtps_reader; }
  void deliver_filtered_change(const types::InstanceHandle& instance) override {
    std::lock_guard lock(mutex);
    deliveries.push_back(instance);
  }
  void on_sample_rejected(const infrastructure::SampleRejectedStatus& status) override {
    Rejection seen{status};
    seen.thread = std::this_thread::get_id();
    if (const auto held = history.lock()) seen.history_locked = is_locked_elsewhere(*held);
    if (const auto held = cache.lock()) seen.cache_locked = is_locked_elsewhere(*held);
    std::lock_guard lock(mutex);
    rejections.push_back(seen);
  }

  std::vector<Rejection> rejections_seen() {
    std::lock_guard lock(mutex);
    return rejections;
  }
  std::size_t expired_reported() {
    std::lock_guard lock(mutex);
    return expired_count;
  }
  std::vector<types::InstanceHandle> deliveries_seen() {
    std::lock_guard lock(mutex);
    return deliveries;
  }

  bool coherent_access = false;
  infrastructure::qos::LifespanReferenceQosPolicyKind reference =
      infrastructure::qos::LifespanReferenceQosPolicyKind::BySourceTimestamp;
  std::function<bool(const rtps::entities::history::CacheChange&)> filter;
  std::optional<infrastructure::DdsError> state_failure;
  std::optional<infrastructure::DdsError> handle_failure;
  // The time-based filter's: zero filters nothing; no RTPS reader arms no delivery.
  infrastructure::Duration separation = infrastructure::kDurationZero;
  std::optional<types::Guid> rtps_reader = types::Guid{{0x52}, types::EntityId{{0, 0, 7}, {0x07}}};

  // Read with the history's cell locked (they change under it).
  std::map<types::InstanceHandle, InstanceStateKind> states;
  std::vector<StateCall> state_calls;
  std::set<types::InstanceHandle> pending;
  std::vector<types::InstanceHandle> removed_infos;

  std::weak_ptr<ReaderHistoryCacheCell> cache;
  std::weak_ptr<DataReaderHistoryCell> history;

 private:
  std::mutex mutex;
  std::vector<Rejection> rejections;
  std::size_t expired_count = 0;
  std::vector<types::InstanceHandle> deliveries;
};

// Plays the RTPS reader: a user reader's cache with the history installed, fed change by
// change or by batches, as the protocol logic would.
class Driver {
 public:
  explicit Driver(DataReaderHistoryAttributes attrs)
      : cell(DataReaderHistory::create(attrs)),
        owner(std::make_shared<FakeOwner>()),
        cache(std::make_shared<ReaderHistoryCacheCell>(types::EntityId{{0, 0, 7}, {0x07}})) {
    owner->cache = cache;
    owner->history = cell;
    {
      auto locked = cell->lock();
      DataReaderHistory::in(locked).set_owner(owner);
    }
    cache->lock()->set_datareader_cache(cell);
  }

  // What the cache accepted of the change.
  std::vector<SharedCacheChange> feed(const FedChange& fed) {
    auto added = cache->lock()->add_change(make_change(fed), true);
    EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().message());
    return added ? *added : std::vector<SharedCacheChange>{};
  }

  // Runs `body` on the history with its cell locked.
  template <class Body>
  decltype(auto) with_history(Body&& body) {
    auto locked = cell->lock();
    return std::forward<Body>(body)(DataReaderHistory::in(locked));
  }

  // The sequence numbers the history holds, in listing order.
  std::vector<std::int64_t> stored() {
    return with_history([](DataReaderHistory& h) { return numbers(h.all_changes()); });
  }
  // The sequence numbers the cache holds, in its order.
  std::vector<std::int64_t> cached() {
    auto locked = cache->lock();
    std::vector<std::int64_t> result;
    for (const auto& c : locked->changes()) result.push_back(c->sequence_number.value());
    return result;
  }

  static std::vector<std::int64_t> numbers(const std::vector<SharedCacheChange>& changes) {
    std::vector<std::int64_t> result;
    for (const auto& c : changes) result.push_back(c->sequence_number.value());
    return result;
  }

  std::shared_ptr<DataReaderHistoryCell> cell;
  std::shared_ptr<FakeOwner> owner;
  std::shared_ptr<ReaderHistoryCacheCell> cache;
};

// Attributes of a keyed reader: KeepLast `depth` (0: KeepAll) under `reliability`.
inline DataReaderHistoryAttributes keep(
    std::int32_t depth, infrastructure::qos::ReliabilityQosPolicyKind reliability =
                            infrastructure::qos::ReliabilityQosPolicyKind::Reliable) {
  DataReaderHistoryAttributes attrs;
  attrs.reader_guid = types::Guid{{0x52}, types::EntityId{{0, 0, 7}, {0x07}}};
  attrs.reliability.kind = reliability;
  attrs.history.kind = depth > 0 ? infrastructure::qos::HistoryQosPolicyKind::keep_last(depth)
                                 : infrastructure::qos::HistoryQosPolicyKind::keep_all();
  return attrs;
}

}  // namespace zorvane::dcps::subscription::test_support
