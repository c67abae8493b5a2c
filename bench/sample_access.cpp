// Cost of the data reader's sample access per sample: one take of n NOT_READ samples (one per
// instance, so that instance order and arrival order differ, and all of one instance) for
// n = 10 and 10,000, and
// `lookup_instance` among 10,000 instances. The per-sample figure of the take should stay
// within 2x from 10 to 10,000 samples: no step of a sample searches or copies a table.
//
// Read and query conditions: the delivery of 1 KiB samples to a reader with one read and one
// query condition beside one without (within 1.5x per sample; with the conditions on a
// wait-set each arrival evaluates the query on the sample its key step decoded, not decoding it
// a second time), and the take of n NOT_READ samples with both conditions attached beside the same
// take without (within 2x per sample: one recompute per call, each condition stopping at its
// first satisfying change).
//
// The participant it needs lives in a network namespace of the program's own (it needs root);
// nothing is sent beyond it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/wait_set.hpp"
#include "reader_feed.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/type_object.hpp"

namespace {

namespace dcps = zorvane::dcps;
namespace xtypes = zorvane::xtypes;
namespace types = zorvane::types;
namespace infrastructure = zorvane::infrastructure;
const auto kMask = infrastructure::STATUS_MASK_ALL;

// `bench::Keyed { @key long id; }`, with a string member `text` after it when `with_text`.
std::shared_ptr<const xtypes::DynamicTypeSupport> keyed_type(bool with_text = false) {
  xtypes::CompleteStructType type;
  type.header.detail.type_name = with_text ? "bench::Blob" : "bench::Keyed";
  xtypes::CompleteStructMember id;
  id.common.member_id = 1;
  id.common.member_flags.value = xtypes::MemberFlag::kKey;
  id.common.member_type_id = xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32);
  id.detail.name = "id";
  type.add_member(std::move(id));
  if (with_text) {
    xtypes::CompleteStructMember text;
    text.common.member_id = 2;
    text.common.member_type_id = xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::String8);
    text.detail.name = "text";
    type.add_member(std::move(text));
  }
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
  // As `reader`, with a read and a query condition.
  std::shared_ptr<dcps::subscription::DataReader> conditioned;
  // Readers of 1 KiB samples, without and with the two conditions.
  std::shared_ptr<const xtypes::DynamicTypeSupport> blob_type = keyed_type(true);
  std::shared_ptr<dcps::topic::Topic> blob_topic;
  std::shared_ptr<dcps::subscription::DataReader> blob_plain;
  std::shared_ptr<dcps::subscription::DataReader> blob_conditioned;
  // The same with the conditions on a wait-set, so that every arrival evaluates the query.
  std::shared_ptr<dcps::subscription::DataReader> blob_watched;
  infrastructure::WaitSet waitset;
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
    conditioned = with_conditions(
        subscriber->create_datareader(topic, std::nullopt, nullptr, kMask).value_or(nullptr));
    blob_topic =
        participant->create_topic("B", "bench::Blob", blob_type, std::nullopt, nullptr, kMask)
            .value_or(nullptr);
    if (!blob_topic) return;
    blob_plain =
        subscriber->create_datareader(blob_topic, std::nullopt, nullptr, kMask).value_or(nullptr);
    blob_conditioned = with_conditions(
        subscriber->create_datareader(blob_topic, std::nullopt, nullptr, kMask).value_or(nullptr));
    blob_watched = with_conditions(
        subscriber->create_datareader(blob_topic, std::nullopt, nullptr, kMask).value_or(nullptr));
    if (!blob_watched) return;
    const auto conditions = blob_watched->snapshot_read_conditions();
    for (const auto& condition : *conditions) {
      (void)waitset.attach_condition(condition);
    }
  }

  // NOT_READ samples of any view and instance state, and a query on the key.
  static std::shared_ptr<dcps::subscription::DataReader> with_conditions(
      std::shared_ptr<dcps::subscription::DataReader> r) {
    if (!r || !r->create_readcondition({0x2}, {0xffff}, {0xffff}) ||
        !r->create_querycondition({0xffff}, {0xffff}, {0xffff}, "id > %0", {"5"})) {
      return nullptr;
    }
    return r;
  }

  zorvane::serialize::SharedBytes key_of(std::int32_t n) const {
    xtypes::DynamicData data(*type);
    (void)data.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(n));
    return type->serialize_key(infrastructure::AnyValueRef(data))
        .value_or(zorvane::serialize::SharedBytes());
  }

  // One alive change for each of instances 0 to n - 1 (all of instance 0 when `one_instance`),
  // each announced to the reader as the RTPS reader announces what its history kept.
  void deliver(dcps::subscription::DataReader& to, std::int32_t n, bool one_instance = false) {
    for (std::int32_t i = 0; i < n; ++i) {
      xtypes::DynamicData data(*type);
      (void)data.set_value(
          "id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(one_instance ? 0 : i));
      arrive(to, type->serialize(infrastructure::AnyValueRef(data), nullptr).value());
    }
  }

  void arrive(dcps::subscription::DataReader& to, zorvane::serialize::SharedBytes payload) {
    (void)zorvane::bench::feed(to, zorvane::bench::alive_change(++sn, std::move(payload)));
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

enum class Taking { AllOfOneInstance, OnePerInstance, OnePerInstanceWithConditions };

void take_not_read(benchmark::State& state, Taking taking) {
  Bench& b = bench();
  const bool one_instance = taking == Taking::AllOfOneInstance;
  auto& reader = one_instance                       ? *b.keep_all
                 : taking == Taking::OnePerInstance ? *b.reader
                                                    : *b.conditioned;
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
void BM_TakeNotRead(benchmark::State& state) { take_not_read(state, Taking::OnePerInstance); }
BENCHMARK(BM_TakeNotRead)->Arg(1)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);
// Every change of one instance.
void BM_TakeNotReadOneInstance(benchmark::State& state) {
  take_not_read(state, Taking::AllOfOneInstance);
}
BENCHMARK(BM_TakeNotReadOneInstance)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);
// As BM_TakeNotRead, with a read and a query condition attached.
void BM_TakeNotReadWithConditions(benchmark::State& state) {
  take_not_read(state, Taking::OnePerInstanceWithConditions);
}
BENCHMARK(BM_TakeNotReadWithConditions)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// One 1 KiB sample after another delivered to a reader, over 64 instances of one sample each.
void deliver_blobs(benchmark::State& state, dcps::subscription::DataReader& reader) {
  Bench& b = bench();
  std::vector<zorvane::serialize::SharedBytes> payloads;
  for (std::int32_t i = 0; i < 64; ++i) {
    xtypes::DynamicData data(*b.blob_type);
    (void)data.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(i));
    (void)data.set_value("text", xtypes::DynamicValue::make<xtypes::DynamicValueKind::String>(
                                     std::string(1024, 'x')));
    payloads.push_back(b.blob_type->serialize(infrastructure::AnyValueRef(data), nullptr).value());
  }
  std::size_t next = 0;
  for (auto _ : state) {
    b.arrive(reader, payloads[next]);
    next = (next + 1) % payloads.size();
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_DeliverBlob(benchmark::State& state) { deliver_blobs(state, *bench().blob_plain); }
BENCHMARK(BM_DeliverBlob);
// The conditions stay true and no wait-set listens: the query is not evaluated again.
void BM_DeliverBlobWithConditions(benchmark::State& state) {
  deliver_blobs(state, *bench().blob_conditioned);
}
BENCHMARK(BM_DeliverBlobWithConditions);
// A wait-set listens: every arrival evaluates the query on the sample its key step decoded.
void BM_DeliverBlobWithConditionsOnWaitSet(benchmark::State& state) {
  deliver_blobs(state, *bench().blob_watched);
}
BENCHMARK(BM_DeliverBlobWithConditionsOnWaitSet);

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
  if (!zorvane::bench::enter_private_network("bench_sample_access")) return 1;
  benchmark::Initialize(&argc, argv);
  if (!bench().reader || !bench().keep_all || !bench().conditioned || !bench().blob_plain ||
      !bench().blob_conditioned || !bench().blob_watched) {
    std::fprintf(stderr, "bench_sample_access: no reader\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
