// Cost of the data reader's sample access per sample: one take of n NOT_READ samples (one per
// instance, so that instance order and arrival order differ, and all of one instance) for
// n = 10 and 10,000, and
// `lookup_instance` among 10,000 instances. The per-sample figure of the take should stay
// within 2x from 10 to 10,000 samples: no step of a sample searches or copies a table.
//
// The participant it needs lives in a network namespace of the program's own (it needs root);
// nothing is sent beyond it.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/type_object.hpp"

namespace {

namespace dcps = zorvane::dcps;
namespace xtypes = zorvane::xtypes;
namespace types = zorvane::types;
namespace infrastructure = zorvane::infrastructure;
using zorvane::rtps::entities::history::CacheChange;
const auto kMask = infrastructure::STATUS_MASK_ALL;

std::shared_ptr<const xtypes::DynamicTypeSupport> keyed_type() {
  xtypes::CompleteStructType type;
  type.header.detail.type_name = "bench::Keyed";
  xtypes::CompleteStructMember id;
  id.common.member_id = 1;
  id.common.member_flags.value = xtypes::MemberFlag::kKey;
  id.common.member_type_id = xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32);
  id.detail.name = "id";
  type.add_member(std::move(id));
  auto made =
      xtypes::DynamicTypeSupport::create(xtypes::TypeObject{xtypes::CompleteTypeObject(type)});
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

// One enabled reader of a keyed topic, fed straight through its RTPS reader's cache.
struct Bench {
  std::shared_ptr<dcps::domain::DomainParticipantFactory> factory =
      dcps::domain::DomainParticipantFactory::create({});
  std::shared_ptr<dcps::domain::DomainParticipant> participant;
  std::shared_ptr<const xtypes::DynamicTypeSupport> type = keyed_type();
  std::shared_ptr<dcps::subscription::Subscriber> subscriber;
  std::shared_ptr<dcps::topic::Topic> topic;
  std::shared_ptr<dcps::subscription::DataReader> reader;
  // Keeps every sample, for samples of one instance.
  std::shared_ptr<dcps::subscription::DataReader> keep_all;
  std::int64_t sn = 0;

  Bench() {
    participant = factory->create_participant(0, std::nullopt, nullptr, kMask).value_or(nullptr);
    if (!participant || !type) return;
    subscriber = participant->create_subscriber(std::nullopt, nullptr, kMask).value_or(nullptr);
    topic = participant->create_topic("K", "bench::Keyed", type, std::nullopt, nullptr, kMask)
                .value_or(nullptr);
    if (!subscriber || !topic) return;
    reader = subscriber->create_datareader(topic, std::nullopt, nullptr, kMask).value_or(nullptr);
    infrastructure::qos::DataReaderQos all;
    all.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
    keep_all = subscriber->create_datareader(topic, all, nullptr, kMask).value_or(nullptr);
  }

  zorvane::serialize::SharedBytes key_of(std::int32_t n) const {
    xtypes::DynamicData data(*type);
    (void)data.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(n));
    return type->serialize_key(infrastructure::AnyValueRef(data))
        .value_or(zorvane::serialize::SharedBytes());
  }

  // One alive change for each of instances 0 to n - 1 (all of instance 0 when `one_instance`).
  void deliver(dcps::subscription::DataReader& to, std::int32_t n, bool one_instance = false) {
    auto rtps_reader = to.get_rtps_reader().value();
    auto cache = rtps_reader->reader_cache();
    types::Guid writer;
    writer.prefix[0] = 0x42;
    writer.entity_id = types::EntityId{{0, 0, 1}, {0x02}};
    for (std::int32_t i = 0; i < n; ++i) {
      xtypes::DynamicData data(*type);
      (void)data.set_value(
          "id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(one_instance ? 0 : i));
      CacheChange c;
      c.writer_guid = writer;
      c.sequence_number = types::SequenceNumber::from_value(++sn);
      c.data_payload.value = type->serialize(infrastructure::AnyValueRef(data), nullptr).value();
      c.source_timestamp = types::RtpsTime{100, 0};
      (void)cache->lock()->add_change(std::move(c), true);
    }
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void take_not_read(benchmark::State& state, bool one_instance) {
  Bench& b = bench();
  auto& reader = one_instance ? *b.keep_all : *b.reader;
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::uint32_t> not_read{0x2};
  const std::vector<std::uint32_t> any{0xffff};
  std::size_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.deliver(reader, n, one_instance);
    state.ResumeTiming();
    auto samples = reader.take_filtered(-1, types::HANDLE_NIL, not_read, any, any, nullptr, false,
                                        false, true);
    if (!samples) {
      state.SkipWithError(samples.error().to_string().c_str());
      break;
    }
    taken += samples->size();
    benchmark::DoNotOptimize(samples);
  }
  if (taken != static_cast<std::size_t>(n) * state.iterations())
    state.SkipWithError("lost samples");
  state.SetItemsProcessed(static_cast<std::int64_t>(taken));
}

// One change per instance: n instances.
void BM_TakeNotRead(benchmark::State& state) { take_not_read(state, false); }
BENCHMARK(BM_TakeNotRead)->Arg(1)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);
// Every change of one instance.
void BM_TakeNotReadOneInstance(benchmark::State& state) { take_not_read(state, true); }
BENCHMARK(BM_TakeNotReadOneInstance)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// A take that finds nothing: what a listener that takes until NoData pays once per call.
void BM_TakeEmpty(benchmark::State& state) {
  Bench& b = bench();
  const std::vector<std::uint32_t> not_read{0x2};
  const std::vector<std::uint32_t> any{0xffff};
  for (auto _ : state) {
    auto samples = b.reader->take_filtered(-1, types::HANDLE_NIL, not_read, any, any, nullptr,
                                           false, false, true);
    if (samples || samples.error().kind() != infrastructure::DdsError::Kind::NoData) {
      state.SkipWithError("not NoData");
      break;
    }
    benchmark::DoNotOptimize(samples);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeEmpty);

void BM_LookupInstance(benchmark::State& state) {
  Bench& b = bench();
  constexpr std::int32_t kInstances = 10'000;
  // Read, not taken: the instances stay.
  b.deliver(*b.reader, kInstances);
  std::vector<zorvane::serialize::SharedBytes> keys;
  for (std::int32_t i = 0; i < kInstances; i += 97) keys.push_back(b.key_of(i));
  std::size_t next = 0;
  for (auto _ : state) {
    auto handle = b.reader->lookup_instance(keys[next].view());
    benchmark::DoNotOptimize(handle);
    next = (next + 1) % keys.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupInstance);

}  // namespace

int main(int argc, char** argv) {
  if (unshare(CLONE_NEWNET) != 0 ||
      std::system("ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo") != 0) {
    std::fprintf(stderr, "bench_sample_access: needs root for a network namespace of its own\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!bench().reader || !bench().keep_all) {
    std::fprintf(stderr, "bench_sample_access: no reader\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
