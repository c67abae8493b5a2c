// Cost of the reader-side content filter per sample: 1 KiB samples delivered to a reader of a
// content-filtered topic ("x > %0" with ["5"], which every sample passes, so that both readers
// store the same) beside a plain reader of its related topic. The filtered reader should stay
// within 1.5x per sample: the type is flat, so the filter reads its field out of the payload
// and a sample it lets through is not decoded for it (only the key step decodes, when the
// change carries no key hash); the filter is a shared snapshot, prepared once, not a copy.
//
// Rows: with the key hash given, as remote writers send it (the plain reader decodes nothing),
// and without it (both readers decode once, for the key). Each row runs `--rounds` interleaved
// rounds of `--samples` deliveries per reader and reports the median of the per-round ratios;
// `--key-hash 1` (or 0) runs one row alone.
//
// Each row also counts the allocations per sample of each reader in one pass of its own (the
// program's `operator new` counts while a pass asks it to).
//
// The participant it needs lives in a network namespace of the program's own (it needs root);
// nothing is sent beyond it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "reader_feed.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/type_object.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace dcps = zorvane::dcps;
namespace xtypes = zorvane::xtypes;
namespace types = zorvane::types;
namespace infrastructure = zorvane::infrastructure;
const auto kMask = infrastructure::STATUS_MASK_ALL;

xtypes::CompleteStructMember member(std::uint32_t id, const char* name, xtypes::TypeIdentifier type,
                                    bool key = false) {
  xtypes::CompleteStructMember m;
  m.common.member_id = id;
  if (key) m.common.member_flags.value = xtypes::MemberFlag::kKey;
  m.common.member_type_id = std::move(type);
  m.detail.name = name;
  return m;
}

// `bench::Filtered { @key long id; long x; string text; }`.
std::shared_ptr<const xtypes::DynamicTypeSupport> filtered_type() {
  using Kind = xtypes::TypeIdentifier::Kind;
  xtypes::CompleteStructType type;
  type.header.detail.type_name = "bench::Filtered";
  type.add_member(member(1, "id", xtypes::TypeIdentifier(Kind::Int32), true));
  type.add_member(member(2, "x", xtypes::TypeIdentifier(Kind::Int32)));
  type.add_member(member(3, "text", xtypes::TypeIdentifier(Kind::String8)));
  auto made =
      xtypes::DynamicTypeSupport::create(xtypes::TypeObject{xtypes::CompleteTypeObject(type)});
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

struct Bench {
  std::shared_ptr<dcps::domain::DomainParticipantFactory> factory =
      dcps::domain::DomainParticipantFactory::create({});
  std::shared_ptr<dcps::domain::DomainParticipant> participant;
  std::shared_ptr<const xtypes::DynamicTypeSupport> type = filtered_type();
  std::shared_ptr<dcps::topic::Topic> topic;
  std::shared_ptr<dcps::topic::ContentFilteredTopic> filtered;
  std::shared_ptr<dcps::subscription::DataReader> plain;
  std::shared_ptr<dcps::subscription::DataReader> filtering;
  // 64 instances of one sample each, x = 10.
  std::vector<zorvane::serialize::SharedBytes> payloads;
  std::vector<types::InstanceHandle> handles;
  std::int64_t sn = 0;

  Bench() {
    participant = factory->create_participant(0, std::nullopt, nullptr, kMask).value_or(nullptr);
    if (!participant || !type) return;
    auto subscriber = participant->create_subscriber(std::nullopt, nullptr, kMask);
    topic = participant->create_topic("B", "bench::Filtered", type, std::nullopt, nullptr, kMask)
                .value_or(nullptr);
    if (!subscriber || !topic) return;
    filtered =
        participant->create_contentfilteredtopic("FB", topic, "x > %0", {"5"}).value_or(nullptr);
    if (!filtered) return;
    plain = (*subscriber)->create_datareader(topic, std::nullopt, nullptr, kMask).value_or(nullptr);
    filtering =
        (*subscriber)->create_datareader(filtered, std::nullopt, nullptr, kMask).value_or(nullptr);
    for (std::int32_t i = 0; i < 64; ++i) {
      xtypes::DynamicData data(*type);
      (void)data.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(i));
      (void)data.set_value("x", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(10));
      (void)data.set_value("text", xtypes::DynamicValue::make<xtypes::DynamicValueKind::String>(
                                       std::string(1024, 'x')));
      payloads.push_back(type->serialize(infrastructure::AnyValueRef(data), nullptr).value());
      handles.push_back(type->instance_handle(infrastructure::AnyValueRef(data)));
    }
  }
  bool ready() const { return plain && filtering; }

  // One change announced to the reader as the RTPS reader announces what its history kept;
  // false when the history did not keep it.
  bool arrive(dcps::subscription::DataReader& to, std::size_t which, bool key_hash) {
    const std::size_t i = which % payloads.size();
    return zorvane::bench::feed(to, zorvane::bench::alive_change(
                                        ++sn, payloads[i],
                                        key_hash ? std::optional(handles[i]) : std::nullopt)) == 1;
  }

  // Apart, so that callgrind tells the two readers' instructions apart.
  [[gnu::noinline]] double plain_per_sample(int n, bool key_hash) {
    return per_sample(*plain, n, key_hash);
  }
  [[gnu::noinline]] double filtered_per_sample(int n, bool key_hash) {
    return per_sample(*filtering, n, key_hash);
  }

  // Allocations per sample of `n` deliveries to the plain reader (or the filtering one).
  double allocations_per_sample(bool filtering_reader, int n, bool key_hash) {
    allocations.store(0);
    counting.store(true);
    const double ns =
        filtering_reader ? filtered_per_sample(n, key_hash) : plain_per_sample(n, key_hash);
    counting.store(false);
    return ns <= 0 ? -1 : static_cast<double>(allocations.load()) / n;
  }

  // Nanoseconds per sample of `n` deliveries.
  double per_sample(dcps::subscription::DataReader& to, int n, bool key_hash) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      if (!arrive(to, static_cast<std::size_t>(i), key_hash)) return -1;
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / n;
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

int arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (!zorvane::bench::enter_private_network("bench_content_filter")) return 1;
  const int rounds = std::max(3, arg(argc, argv, "--rounds", 7));
  const int samples = std::max(1, arg(argc, argv, "--samples", 20000));
  Bench b;
  if (!b.ready()) {
    std::fprintf(stderr, "bench_content_filter: no reader\n");
    return 1;
  }
  std::printf("1 KiB delivery, %d rounds of %d samples per reader\n", rounds, samples);
  // `--key-hash 1` or `0` runs that row alone (for callgrind).
  const int only = arg(argc, argv, "--key-hash", -1);
  for (const bool key_hash : {true, false}) {
    if (only >= 0 && key_hash != (only == 1)) continue;
    // Warmed up first: the pools and the histories fill once.
    (void)b.plain_per_sample(samples / 10, key_hash);
    (void)b.filtered_per_sample(samples / 10, key_hash);
    std::vector<double> plain, filtering, ratios;
    for (int round = 0; round < rounds; ++round) {
      // The order alternates, so that neither reader always runs on a warmer cache.
      const bool plain_first = round % 2 == 0;
      const double a = plain_first ? b.plain_per_sample(samples, key_hash) : 0;
      const double f = b.filtered_per_sample(samples, key_hash);
      const double p = plain_first ? a : b.plain_per_sample(samples, key_hash);
      if (p <= 0 || f <= 0) {
        std::fprintf(stderr, "bench_content_filter: a sample was not kept\n");
        return 1;
      }
      plain.push_back(p);
      filtering.push_back(f);
      ratios.push_back(f / p);
    }
    std::printf("%-28s plain %8.0f ns  filtered %8.0f ns  ratio %.2fx (median of rounds)\n",
                key_hash ? "key hash given:" : "key decoded by the reader:", median(plain),
                median(filtering), median(ratios));
    std::printf("%-28s plain %8.2f       filtered %8.2f allocations per sample\n", "",
                b.allocations_per_sample(false, samples, key_hash),
                b.allocations_per_sample(true, samples, key_hash));
  }
  return 0;
}
