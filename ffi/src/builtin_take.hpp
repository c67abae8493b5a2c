#pragma once

// The builtin discovery readers as the C calls take from them: each call waits on a read
// condition of its own in a wait-set of its own, so the application's status condition of the
// builtin reader keeps its enabled statuses and its wake-ups.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "infrastructure/wait_set.hpp"

namespace zorvane::ffi {

using DiscoveryClock = std::chrono::steady_clock;
inline constexpr std::uint32_t kBuiltinAnyState = 0xffff;
inline constexpr std::uint32_t kBuiltinNotRead = 0x2;

// The builtin reader of `Record` with a private wake-up: a NOT_READ read condition over the
// given instance states, attached to a wait-set of its own. Released with the call.
template <class Record>
class BuiltinTake {
 public:
  static infrastructure::DdsResult<BuiltinTake> open(dcps::subscription::Subscriber& subscriber,
                                                     std::vector<std::uint32_t> instance_states) {
    auto reader = subscriber.lookup_datareader(topic_name(), sample_type());
    if (!reader) return tl::unexpected(reader.error());
    auto condition =
        (*reader)->create_readcondition({kBuiltinNotRead}, {kBuiltinAnyState}, instance_states);
    if (!condition) return tl::unexpected(condition.error());
    return BuiltinTake(*reader, std::make_shared<dcps::subscription::ReadCondition>(*condition));
  }

  BuiltinTake(BuiltinTake&&) = default;
  ~BuiltinTake() {
    if (!condition_) return;
    waitset_->detach_condition(*condition_);
    reader_->delete_readcondition(*condition_);
  }

  dcps::subscription::DataReader& reader() { return *reader_; }

  // Waits for a new sample at most `limit`; a time-out or failure is only the end of the wait.
  void wait(DiscoveryClock::duration limit) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::max(limit, DiscoveryClock::duration::zero()))
                        .count();
    waitset_->wait(zorvane::infrastructure::Duration{static_cast<std::int32_t>(ns / 1000000000),
                                                     static_cast<std::uint32_t>(ns % 1000000000)});
  }

 private:
  BuiltinTake(std::shared_ptr<dcps::subscription::DataReader> reader,
              std::shared_ptr<dcps::subscription::ReadCondition> condition)
      : reader_(std::move(reader)),
        condition_(std::move(condition)),
        waitset_(std::make_unique<zorvane::infrastructure::WaitSet>()) {
    waitset_->attach_condition(condition_);
  }

  static constexpr std::string_view topic_name() {
    if constexpr (std::is_same_v<Record, builtin::topic::PublicationBuiltinTopicData>) {
      return "DCPSPublication";
    } else {
      return "DCPSSubscription";
    }
  }
  static constexpr dcps::subscription::SampleType sample_type() {
    if constexpr (std::is_same_v<Record, builtin::topic::PublicationBuiltinTopicData>) {
      return dcps::subscription::SampleType::PublicationBuiltinTopicData;
    } else {
      return dcps::subscription::SampleType::SubscriptionBuiltinTopicData;
    }
  }

  std::shared_ptr<dcps::subscription::DataReader> reader_;
  std::shared_ptr<dcps::subscription::ReadCondition> condition_;
  std::unique_ptr<zorvane::infrastructure::WaitSet> waitset_;
};

// Reads or takes every sample of any sample and view state in `instance_states`; a failed
// read is an empty list.
std::vector<dcps::subscription::Sample> every_builtin_sample(
    dcps::subscription::DataReader& reader, const std::vector<std::uint32_t>& instance_states,
    bool take);

// Now plus the time-out; none for a negative one (no limit).
std::optional<DiscoveryClock::time_point> deadline_of(std::int32_t timeout_ms);

}  // namespace zorvane::ffi
