// Cost of one write into a full reliable keep-all writer history of one instance, as a window-
// bound writer meets it on every write: the oldest change acknowledged but not yet removed
// (it gives way), or nothing acknowledged (the write is refused at once, max_blocking_time 0).
// The RTPS side is a stand-in that only answers acknowledgements; the argument is the window.
// Under callgrind, instructions per iteration are the history's own cost per write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "dcps/publication/data_writer_history.hpp"

namespace {

namespace publication = zorvane::dcps::publication;
namespace qos = zorvane::infrastructure::qos;
namespace types = zorvane::types;
using zorvane::rtps::entities::history::ChangeKind;
using zorvane::rtps::entities::history::SharedCacheChange;

class AckOnlySide final : public publication::HistoryRtpsSide {
 public:
  zorvane::infrastructure::DdsResult<void> push(SharedCacheChange) override { return {}; }
  zorvane::infrastructure::DdsResult<void> pull(SharedCacheChange) override { return {}; }
  zorvane::infrastructure::DdsResult<bool> acked_by_all(types::SequenceNumber sn) const override {
    return !(acked_up_to < sn);
  }
  types::SequenceNumber acked_up_to{0, 0};
};

struct FullHistory {
  std::shared_ptr<publication::HistoryCell> cell;
  std::shared_ptr<AckOnlySide> side = std::make_shared<AckOnlySide>();
  types::InstanceHandle instance;
  std::uint32_t window;
  std::uint32_t next = 0;

  explicit FullHistory(std::int64_t size) : window(static_cast<std::uint32_t>(size)) {
    publication::HistoryAttributes a;
    a.reliability = {qos::ReliabilityQosPolicyKind::Reliable, {0, 0}};
    a.durability = qos::DurabilityQosPolicyKind::Volatile;
    a.history = {qos::HistoryQosPolicyKind::keep_all(), true};
    const auto limit = static_cast<std::int32_t>(size);
    a.resource_limits = {limit, -1, limit};
    a.has_key = true;
    cell = std::make_shared<publication::HistoryCell>(a);
    cell->lock()->set_rtps_writer(side);
    instance.value[0] = 1;
    instance.is_defined = true;
    for (std::uint32_t i = 0; i < window; ++i) (void)write();
  }
  bool write() {
    SharedCacheChange change;
    {
      auto history = cell->lock();
      auto c = history->take_change();
      c.reset(ChangeKind::Alive, {}, instance, types::SequenceNumber{0, ++next}, std::nullopt);
      change = history->share_change(std::move(c));
    }
    return publication::add_change(*cell, std::move(change)).has_value();
  }
};

// One history per window and case for the whole run, so that filling it is paid once.
FullHistory& full_history(std::int64_t window, bool acknowledging) {
  static std::map<std::pair<std::int64_t, bool>, FullHistory> made;
  return made.try_emplace({window, acknowledging}, window).first->second;
}

void BM_FullWithTheOldestAcknowledged(benchmark::State& state) {
  FullHistory& history = full_history(state.range(0), true);
  for (auto _ : state) {
    // The oldest held change, and nothing after it.
    history.side->acked_up_to = types::SequenceNumber{0, history.next - history.window + 1};
    if (!history.write()) state.SkipWithError("the write found no room");
  }
}
BENCHMARK(BM_FullWithTheOldestAcknowledged)->Arg(128)->Arg(1024);

void BM_FullWithNothingAcknowledged(benchmark::State& state) {
  FullHistory& history = full_history(state.range(0), false);
  for (auto _ : state) {
    if (history.write()) state.SkipWithError("the write was not refused");
  }
}
BENCHMARK(BM_FullWithNothingAcknowledged)->Arg(128)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
