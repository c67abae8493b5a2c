// Cost of the data reader's history per received change of 1 KiB, with 1 and with 10,000
// instances: adding a change and taking the oldest, with 10,000 changes stored either way
// (so both take changes of the same age) and with one change per instance, and adding under
// a full sample limit that evicts the oldest change of all. The figures of the instance counts
// should stay close, as no step of a change walks every instance. Also the merge of k
// instances of 10 changes each into destination order, which grows as n log k.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_history_owner.hpp"

namespace {

namespace sub = zorvane::dcps::subscription;
namespace infra = zorvane::infrastructure;
namespace qos = zorvane::infrastructure::qos;
namespace types = zorvane::types;
using zorvane::rtps::entities::history::CacheChange;
using zorvane::rtps::entities::history::SharedCacheChange;

// A data reader that agrees to everything.
class QuietOwner : public sub::ReaderHistoryOwner {
 public:
  infra::DdsResult<types::InstanceHandle> instance_handle_of_change(
      const CacheChange& change) override {
    return change.instance_handle;
  }
  bool is_coherent_access() override { return false; }
  qos::LifespanReferenceQosPolicyKind lifespan_reference() override {
    return qos::LifespanReferenceQosPolicyKind::BySourceTimestamp;
  }
  bool content_filter_callback(const CacheChange&) override { return true; }
  infra::DdsResult<bool> update_instance_state(const types::InstanceHandle&,
                                               infra::InstanceStateKind,
                                               const CacheChange*) override {
    return false;
  }
  infra::DdsResult<void> set_pending_notification(const types::InstanceHandle&) override {
    return {};
  }
  void remove_instance_info(const types::InstanceHandle&) override {}
  void changes_expired(const std::vector<SharedCacheChange>&) override {}
  void on_sample_rejected(const infra::SampleRejectedStatus&) override {}
  // No time-based filter.
  infra::Duration minimum_separation() override { return infra::kDurationZero; }
  std::optional<types::Guid> rtps_reader_guid() override { return std::nullopt; }
  void deliver_filtered_change(const types::InstanceHandle&) override {}
};

types::InstanceHandle instance(std::uint32_t n) {
  types::InstanceHandle h;
  for (int i = 0; i < 4; ++i) h.value[12 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  h.is_defined = true;
  return h;
}

struct Reader {
  explicit Reader(const sub::DataReaderHistoryAttributes& attrs)
      : cell(sub::DataReaderHistory::create(attrs)), owner(std::make_shared<QuietOwner>()) {
    auto locked = cell->lock();
    sub::DataReaderHistory::in(locked).set_owner(owner);
  }
  std::shared_ptr<zorvane::rtps::entities::history::DataReaderHistoryCell> cell;
  std::shared_ptr<QuietOwner> owner;
};

// Received changes share their message's buffer; so do these.
class Changes {
 public:
  Changes() : payload_(std::vector<std::uint8_t>(1024, 0xab)) { writer_.prefix[0] = 1; }
  SharedCacheChange next(std::uint32_t key) {
    auto change = std::make_shared<CacheChange>();
    change->writer_guid = writer_;
    change->sequence_number = types::SequenceNumber::from_value(++sn_);
    change->instance_handle = instance(key);
    change->source_timestamp = types::RtpsTime{static_cast<std::uint32_t>(sn_ / 1000), 0};
    change->reception_timestamp = change->source_timestamp;
    change->data_payload.value = payload_;
    return change;
  }

 private:
  zorvane::serialize::SharedBytes payload_;
  types::Guid writer_;
  std::int64_t sn_ = 0;
};

sub::DataReaderHistoryAttributes keep_all(qos::ReliabilityQosPolicyKind reliability,
                                          std::int32_t max_samples) {
  sub::DataReaderHistoryAttributes attrs;
  attrs.reliability.kind = reliability;
  attrs.history.kind = qos::HistoryQosPolicyKind::keep_all();
  attrs.resource_limits.max_samples = max_samples;
  return attrs;
}

// `held` changes spread round-robin over the instances; a change of the next instance comes
// in and the oldest change is taken, as a reader that keeps up does.
void add_and_take(benchmark::State& state, std::uint32_t instances, std::uint32_t stored) {
  Reader reader(keep_all(qos::ReliabilityQosPolicyKind::Reliable, -1));
  Changes changes;
  std::deque<SharedCacheChange> held;
  for (std::uint32_t i = 0; i < stored; ++i) {
    auto locked = reader.cell->lock();
    auto change = changes.next(i % instances);
    (void)sub::DataReaderHistory::in(locked).add_change(change, true);
    held.push_back(change);
  }
  std::uint32_t key = stored % instances;
  for (auto _ : state) {
    auto change = changes.next(key);
    key = key + 1 == instances ? 0 : key + 1;
    auto locked = reader.cell->lock();
    auto& history = sub::DataReaderHistory::in(locked);
    benchmark::DoNotOptimize(history.add_change(change, true));
    history.remove_change(*held.front());
    held.pop_front();
    held.push_back(std::move(change));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_AddAndTake10kStored(benchmark::State& state) {
  add_and_take(state, static_cast<std::uint32_t>(state.range(0)), 10'000);
}
BENCHMARK(BM_AddAndTake10kStored)->Arg(1)->Arg(100)->Arg(10'000);

void BM_AddAndTakeOnePerInstance(benchmark::State& state) {
  const auto instances = static_cast<std::uint32_t>(state.range(0));
  add_and_take(state, instances, instances);
}
BENCHMARK(BM_AddAndTakeOnePerInstance)->Arg(1)->Arg(100)->Arg(10'000)->Arg(100'000);

// A best-effort KeepAll reader at its sample limit: every change evicts the oldest of all.
void BM_AddEvictingTheOldest(benchmark::State& state) {
  const auto instances = static_cast<std::uint32_t>(state.range(0));
  Reader reader(
      keep_all(qos::ReliabilityQosPolicyKind::BestEffort, static_cast<std::int32_t>(instances)));
  Changes changes;
  for (std::uint32_t i = 0; i < instances; ++i) {
    auto locked = reader.cell->lock();
    (void)sub::DataReaderHistory::in(locked).add_change(changes.next(i), true);
  }
  std::uint32_t key = 0;
  for (auto _ : state) {
    auto change = changes.next(key);
    key = key + 1 == instances ? 0 : key + 1;
    auto locked = reader.cell->lock();
    benchmark::DoNotOptimize(sub::DataReaderHistory::in(locked).add_change(change, true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddEvictingTheOldest)->Arg(1)->Arg(10'000);

// k instances of 10 changes each merged into destination order.
void BM_MergeInDestinationOrder(benchmark::State& state) {
  const auto instances = static_cast<std::uint32_t>(state.range(0));
  auto attrs = keep_all(qos::ReliabilityQosPolicyKind::Reliable, -1);
  attrs.destination_order = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  Reader reader(attrs);
  Changes changes;
  {
    auto locked = reader.cell->lock();
    for (int round = 0; round < 10; ++round) {
      for (std::uint32_t i = 0; i < instances; ++i) {
        (void)sub::DataReaderHistory::in(locked).add_change(changes.next(i), true);
      }
    }
  }
  const auto now = types::RtpsTime::now();
  for (auto _ : state) {
    auto locked = reader.cell->lock();
    benchmark::DoNotOptimize(sub::DataReaderHistory::in(locked).changes_in_destination_order(now));
  }
  state.SetItemsProcessed(state.iterations() * instances * 10);
  state.SetComplexityN(instances * 10);
}
BENCHMARK(BM_MergeInDestinationOrder)->Arg(10)->Arg(100)->Arg(1'000)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
