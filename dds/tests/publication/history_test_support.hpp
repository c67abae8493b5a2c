#pragma once

// A writer history driven without sockets: a fake RTPS side that records what it was handed and
// answers acknowledgements as the test sets them, and a fake writer for the lifespan.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "dcps/publication/data_writer_history.hpp"

namespace zorvane::dcps::publication::testing {

namespace qos = infrastructure::qos;
using types::InstanceHandle;
using types::SequenceNumber;

class FakeRtpsSide final : public HistoryRtpsSide {
 public:
  infrastructure::DdsResult<void> push(SharedCacheChange change) override {
    std::lock_guard lock(mutex_);
    pushed.push_back(change->sequence_number);
    return {};
  }
  infrastructure::DdsResult<void> pull(SharedCacheChange change) override {
    std::lock_guard lock(mutex_);
    pulled.push_back(change->sequence_number);
    return {};
  }
  infrastructure::DdsResult<bool> acked_by_all(SequenceNumber sn) const override {
    if (!stateful) return infrastructure::fail_with("Failed to downcast to StatefulWriter");
    std::lock_guard lock(mutex_);
    return !(acked_up_to < sn);
  }
  void request_acknowledgement() override { ++acknowledgement_requests; }
  // Every change up to `sn`, as a reader's acknowledgement is.
  void acknowledge(SequenceNumber sn) {
    std::lock_guard lock(mutex_);
    acked_up_to = std::max(acked_up_to, sn);
  }
  std::vector<SequenceNumber> pulled_numbers() const {
    std::lock_guard lock(mutex_);
    return pulled;
  }

  std::atomic<bool> stateful{true};
  std::atomic<int> acknowledgement_requests{0};
  std::vector<SequenceNumber> pushed;
  std::vector<SequenceNumber> pulled;
  SequenceNumber acked_up_to{0, 0};

 private:
  mutable std::mutex mutex_;
};

// A writer whose lifespan is tracked when `lifespan` is set; its timers start nothing.
class FakeWriter final : public HistoryWriter {
 public:
  std::optional<infrastructure::Duration> tracked_lifespan() const override {
    ++asked;
    return lifespan;
  }
  utils::timer::TimerCallback lifespan_callback_locked(const types::Guid&,
                                                       const infrastructure::Duration&,
                                                       std::shared_ptr<LifespanTimers>) override {
    return {};
  }
  std::optional<infrastructure::Duration> lifespan;
  // How often the history asked for the lifespan.
  mutable int asked = 0;
};

// The handle of instance `n` (defined, its first byte n); nil for 0.
inline InstanceHandle instance(std::uint8_t n) {
  InstanceHandle handle;
  if (n == 0) return handle;
  handle.value[0] = n;
  handle.is_defined = true;
  return handle;
}

struct HistoryScene {
  std::shared_ptr<HistoryCell> cell;
  std::shared_ptr<FakeRtpsSide> side = std::make_shared<FakeRtpsSide>();
  std::shared_ptr<FakeWriter> writer = std::make_shared<FakeWriter>();
  std::int32_t next = 0;

  explicit HistoryScene(const HistoryAttributes& attributes)
      : cell(std::make_shared<HistoryCell>(attributes)) {
    auto history = cell->lock();
    history->set_rtps_writer(side);
    history->set_writer(writer);
  }

  // A change of instance `n`, numbered in write order, stamped `stamp` seconds when given and
  // carrying `lifespan` when given.
  SharedCacheChange change(std::uint8_t n, std::optional<std::uint32_t> stamp = std::nullopt,
                           std::optional<infrastructure::Duration> lifespan = std::nullopt) {
    auto history = cell->lock();
    CacheChange c = history->take_change();
    c.reset(rtps::entities::history::ChangeKind::Alive, {}, instance(n),
            SequenceNumber{0, static_cast<std::uint32_t>(++next)},
            stamp ? std::optional(types::RtpsTime{*stamp, 0}) : std::nullopt);
    c.lifespan_duration = lifespan;
    return history->share_change(std::move(c));
  }
  infrastructure::DdsResult<void> add(std::uint8_t n,
                                      std::optional<std::uint32_t> stamp = std::nullopt) {
    return add_change(*cell, change(n, stamp));
  }
  // The numbers the history holds, in history order.
  std::vector<std::uint32_t> held() const {
    std::vector<std::uint32_t> numbers;
    for (const auto& c : cell->lock()->changes()) numbers.push_back(c->sequence_number.low);
    return numbers;
  }
};

inline HistoryAttributes attributes(qos::ReliabilityQosPolicyKind reliability,
                                    qos::HistoryQosPolicyKind history,
                                    qos::ResourceLimitsQosPolicy limits = {}, bool keyed = true,
                                    infrastructure::Duration blocking = {0, 0}) {
  return HistoryAttributes{.reliability = {reliability, blocking},
                           .durability = qos::DurabilityQosPolicyKind::TransientLocal,
                           .history = {history, true},
                           .resource_limits = limits,
                           .has_key = keyed,
                           .timer_service = {}};
}

}  // namespace zorvane::dcps::publication::testing
