// Cost of a take through a query condition per sample, with ORDER BY and without: n held
// samples of `bench::Point { @key long k; long x; long y; long z; }` over 100 instances, all
// satisfying "x > 0", taken in one call, for n = 10 and 10,000. The ordered take should stay
// within 3x per sample of the unordered one: each sample is decoded once, for both its ORDER BY
// values and its query, and the sort compares the values it kept.
//
// The participant it needs lives in a network namespace of the program's own (it needs root);
// nothing is sent beyond it.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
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
using xtypes::DynamicValueKind;
using zorvane::rtps::entities::history::CacheChange;
const auto kMask = infrastructure::STATUS_MASK_ALL;

std::shared_ptr<const xtypes::DynamicTypeSupport> point_type() {
  xtypes::CompleteStructType type;
  type.header.detail.type_name = "bench::Point";
  std::uint32_t id = 0;
  for (const char* name : {"k", "x", "y", "z"}) {
    xtypes::CompleteStructMember member;
    member.common.member_id = ++id;
    if (id == 1) member.common.member_flags.value = xtypes::MemberFlag::kKey;
    member.common.member_type_id = xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32);
    member.detail.name = name;
    type.add_member(std::move(member));
  }
  auto made =
      xtypes::DynamicTypeSupport::create(xtypes::TypeObject{xtypes::CompleteTypeObject(type)});
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

// A reader that keeps every sample, with one query condition.
struct Queried {
  std::shared_ptr<dcps::subscription::DataReader> reader;
  std::optional<dcps::subscription::QueryCondition> condition;
};

struct Bench {
  std::shared_ptr<dcps::domain::DomainParticipantFactory> factory =
      dcps::domain::DomainParticipantFactory::create({});
  std::shared_ptr<dcps::domain::DomainParticipant> participant;
  std::shared_ptr<const xtypes::DynamicTypeSupport> type = point_type();
  std::shared_ptr<dcps::subscription::Subscriber> subscriber;
  std::shared_ptr<dcps::topic::Topic> topic;
  Queried ordered;
  Queried unordered;
  std::vector<zorvane::serialize::SharedBytes> payloads;
  std::int64_t sn = 0;

  Bench() {
    participant = factory->create_participant(0, std::nullopt, nullptr, kMask).value_or(nullptr);
    if (!participant || !type) return;
    subscriber = participant->create_subscriber(std::nullopt, nullptr, kMask).value_or(nullptr);
    topic = participant->create_topic("P", "bench::Point", type, std::nullopt, nullptr, kMask)
                .value_or(nullptr);
    if (!subscriber || !topic) return;
    ordered = queried("x > 0 ORDER BY y, z");
    unordered = queried("x > 0");
    // Values in no particular order, with ties in y that z or the sequence number break.
    for (std::int32_t i = 0; i < 10'000; ++i) {
      xtypes::DynamicData data(*type);
      const std::int32_t values[] = {i % 100, i + 1, (i * 7919) % 1000, i % 7};
      const char* names[] = {"k", "x", "y", "z"};
      for (int m = 0; m < 4; ++m) {
        (void)data.set_value(names[m],
                             xtypes::DynamicValue::make<DynamicValueKind::Int32>(values[m]));
      }
      payloads.push_back(type->serialize(infrastructure::AnyValueRef(data), nullptr).value());
    }
  }

  Queried queried(const std::string& query) {
    infrastructure::qos::DataReaderQos all;
    all.history.kind = infrastructure::qos::HistoryQosPolicyKind::keep_all();
    Queried q;
    q.reader = subscriber->create_datareader(topic, all, nullptr, kMask).value_or(nullptr);
    if (!q.reader) return q;
    auto made = q.reader->create_querycondition({0xffff}, {0xffff}, {0xffff}, query, {});
    if (made) q.condition = std::move(*made);
    return q;
  }

  bool ready() const {
    return ordered.reader && ordered.condition && unordered.reader && unordered.condition;
  }

  void deliver(dcps::subscription::DataReader& to, std::int32_t n) {
    types::Guid writer;
    writer.prefix[0] = 0x42;
    writer.entity_id = types::EntityId{{0, 0, 1}, {0x02}};
    auto rtps_reader = to.get_rtps_reader().value();
    for (std::int32_t i = 0; i < n; ++i) {
      CacheChange c;
      c.writer_guid = writer;
      c.sequence_number = types::SequenceNumber::from_value(++sn);
      c.data_payload.value = payloads[static_cast<std::size_t>(i)];
      c.source_timestamp = types::RtpsTime{100, 0};
      (void)rtps_reader->reader_cache()->lock()->add_change(std::move(c), true);
    }
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void take_through(benchmark::State& state, Queried& queried) {
  Bench& b = bench();
  const auto n = static_cast<std::int32_t>(state.range(0));
  std::size_t taken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.deliver(*queried.reader, n);
    state.ResumeTiming();
    auto samples = queried.reader->take_w_condition(-1, *queried.condition);
    if (!samples) {
      state.SkipWithError(samples.error().to_string().c_str());
      break;
    }
    taken += samples->size();
    benchmark::DoNotOptimize(samples);
  }
  if (taken != static_cast<std::size_t>(n) * state.iterations()) {
    state.SkipWithError("lost samples");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(taken));
}

void BM_QueryTake(benchmark::State& state) { take_through(state, bench().unordered); }
BENCHMARK(BM_QueryTake)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);
void BM_QueryTakeOrderBy(benchmark::State& state) { take_through(state, bench().ordered); }
BENCHMARK(BM_QueryTakeOrderBy)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (unshare(CLONE_NEWNET) != 0 ||
      std::system("ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo") != 0) {
    std::fprintf(stderr, "bench_query_order: needs root for a network namespace of its own\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!bench().ready()) {
    std::fprintf(stderr, "bench_query_order: no reader\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
