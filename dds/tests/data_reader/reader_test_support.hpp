#pragma once

// Helpers of the data reader tests: listeners that record what they hear, a keyed test type,
// and a scene of one participant with a subscriber and a topic. Every participant lives in a
// forked child inside a network namespace of its own (`run_in_private_network`).

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_listener.hpp"
#include "dcps/subscription/subscriber_listener.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps_entities/entities_test_support.hpp"

namespace zorvane::dcps::subscription::testing {

namespace status = infrastructure;
using infrastructure::StatusKind;

// SUBSCRIPTION_MATCHED's status bit.
inline constexpr std::uint32_t kMatched = 0x4000;

// What the listeners of one test heard, in order: "<who> <what> <counts>".
struct CallLog {
  std::mutex mutex;
  std::vector<std::string> calls;

  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// Records every callback under `who`; `on_call` (when set) runs after each status callback,
// inside it, with the reader.
template <class Base>
class Recording : public Base {
 public:
  Recording(std::shared_ptr<CallLog> log, std::string who) : log_(std::move(log)), who_(who) {}
  std::function<void(DataReader&)> on_call;

  void on_sample_rejected(DataReader& r, const status::SampleRejectedStatus& s) override {
    note(r, fmt::format("rejected {} {}", s.total_count, s.total_count_change));
  }
  void on_liveliness_changed(DataReader& r, const status::LivelinessChangedStatus& s) override {
    note(r, fmt::format("liveliness {} {} {} {}", s.alive_count, s.not_alive_count,
                        s.alive_count_change, s.not_alive_count_change));
  }
  void on_requested_deadline_missed(DataReader& r,
                                    const status::RequestedDeadlineMissedStatus& s) override {
    note(r, fmt::format("deadline {} {}", s.total_count, s.total_count_change));
  }
  void on_requested_incompatible_qos(DataReader& r,
                                     const status::RequestedIncompatibleQosStatus& s) override {
    note(r, fmt::format("qos {} {}", s.total_count, s.total_count_change));
  }
  void on_data_available(DataReader& r) override { note(r, "data"); }
  void on_subscription_matched(DataReader& r, const status::SubscriptionMatchedStatus& s) override {
    note(r, fmt::format("matched {} {} {} {}", s.total_count, s.total_count_change, s.current_count,
                        s.current_count_change));
  }
  void on_sample_lost(DataReader& r, const status::SampleLostStatus& s) override {
    note(r, fmt::format("lost {} {}", s.total_count, s.total_count_change));
  }

 protected:
  void note(DataReader& reader, const std::string& what) {
    log_->add(who_ + " " + what);
    if (on_call) on_call(reader);
  }
  std::shared_ptr<CallLog> log_;
  std::string who_;
};

class ReaderRecorder final : public Recording<DataReaderListener> {
  using Recording::Recording;
};

class SubscriberRecorder final : public Recording<SubscriberListener> {
 public:
  using Recording::Recording;
  void on_data_on_readers(Subscriber& /*subscriber*/) override { log_->add(who_ + " readers"); }
};

class ParticipantRecorder final : public Recording<domain::DomainParticipantListener> {
 public:
  using Recording::Recording;
  void on_data_on_readers(Subscriber& /*subscriber*/) override { log_->add(who_ + " readers"); }
};

// A type support with a key, registered under "Keyed".
inline std::shared_ptr<const xtypes::TypeSupport> keyed_type() {
  return std::make_shared<topic::RawTypeSupport>(
      topic::RawTypeSupport::Attributes{.type_name = "Keyed", .has_key = true});
}

// A payload of the status kind's record for the dispatcher.
template <class Status>
rtps::entities::endpoint::StatusSnapshot payload(Status status) {
  return std::make_shared<const std::any>(std::move(status));
}

inline types::InstanceHandle writer_handle(std::uint8_t n) {
  types::Guid guid;
  guid.prefix[0] = 0x77;
  guid.prefix[11] = n;
  guid.entity_id = types::EntityId{{0, 0, n}, {0x02}};
  return types::InstanceHandle::from_guid(guid);
}

inline status::SubscriptionMatchedStatus matched(std::int32_t delta, std::uint8_t writer) {
  status::SubscriptionMatchedStatus s;
  s.current_count_change = delta;
  s.last_publication_handle = writer_handle(writer);
  return s;
}

// A participant (enabled when asked), a subscriber and a keyless topic "T" of it.
struct ReaderScene : entities_testing::Scene {
  std::shared_ptr<Subscriber> subscriber;
  std::shared_ptr<topic::Topic> topic;

  explicit ReaderScene(bool enabled = true,
                       std::optional<infrastructure::qos::SubscriberQos> qos = std::nullopt)
      : Scene(enabled) {
    if (!participant) return;
    subscriber = Scene::subscriber(std::move(qos)).value_or(nullptr);
    topic = Scene::topic("T").value_or(nullptr);
  }
  bool ready() const { return participant && subscriber && topic; }

  infrastructure::DdsResult<std::shared_ptr<DataReader>> reader(
      std::optional<infrastructure::qos::DataReaderQos> qos = std::nullopt,
      std::shared_ptr<DataReaderListener> listener = nullptr,
      infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL) {
    return subscriber->create_datareader(topic, std::move(qos), std::move(listener), mask);
  }
};

inline bool has_bits(const infrastructure::DdsResult<infrastructure::StatusMask>& changes,
                     std::uint32_t bits) {
  return changes && (changes->to_bits() & bits) == bits;
}
inline bool lacks_bits(const infrastructure::DdsResult<infrastructure::StatusMask>& changes,
                       std::uint32_t bits) {
  return changes && (changes->to_bits() & bits) == 0;
}

}  // namespace zorvane::dcps::subscription::testing
