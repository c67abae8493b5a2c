/*
 * Gives the writer tests ready-made writers, matched readers and acknowledgements, with recorders
 * in place of the services a writer calls. A test makes a `FakeServices`, hands it to a writer as
 * owner, drives the writer, then reads what the command queue and the liveliness fake recorded.
 * Statuses take a separate path, through the callback of a `StatusLog`. The recorders append under
 * a mutex, since calls may come from other threads than the test's.
 */
#pragma once

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::writer::test {

namespace topic = zorvane::builtin::topic;
namespace qos = infrastructure::qos;

// Collects what the writer reports to its status listener.
struct StatusLog {
  // The status is type-erased; whoever reads it back has to know its type, which `kind` tells
  // apart.
  struct Entry {
    std::uint32_t kind;
    endpoint::StatusSnapshot status;
  };
  std::mutex mutex;
  std::vector<Entry> entries;

  // The callback captures a plain `this`, so the log must outlive whatever holds the listener.
  // Callbacks from repeated calls feed the same log.
  std::shared_ptr<const endpoint::StatusCallback> listener() {
    return std::make_shared<const endpoint::StatusCallback>(
        [this](std::uint32_t kind, endpoint::StatusSnapshot status) {
          std::lock_guard lock(mutex);
          entries.push_back({kind, std::move(status)});
        });
  }
  template <class Status>
  Status at(std::size_t i) {
    // Answers a copy, valid after the lock is released. An index past the end or a `Status` other
    // than the stored type throws, which fails the test instead of yielding a wrong value.
    std::lock_guard lock(mutex);
    return std::any_cast<Status>(*entries.at(i).status);
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return entries.size();
  }
};

// Records what a writer or the sending task asks of the liveliness logic.
struct FakeWlp : ports::WlpLogic {
  // One `send_heartbeat` call.
  struct Heartbeat {
    bool liveliness = false;
    bool final_flag = false;
    bool user_writer = false;
    types::EntityId writer_id;
    std::optional<types::GuidPrefix> destination;
    // Lets a test compare a whole call, destination included, in one expectation.
    friend bool operator==(const Heartbeat&, const Heartbeat&) = default;
  };

  RtpsResult<void> assert_writer_liveliness(const types::Guid& writer) override {
    std::lock_guard lock(mutex);
    // Recorded before the outcome is decided, so refused assertions are listed too.
    asserted.push_back(writer);
    if (!assert_succeeds) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "not registered");
    return {};
  }
  RtpsResult<void> send_heartbeat(bool liveliness, bool final_flag, bool user_writer,
                                  const types::EntityId& writer_id,
                                  std::optional<types::GuidPrefix> destination) override {
    std::lock_guard lock(mutex);
    // Takes the writer id of each heartbeat, also when its `liveliness` flag is false;
    // `heartbeats` keeps the flags.
    liveliness_sent.push_back(writer_id);
    heartbeats.push_back({liveliness, final_flag, user_writer, writer_id, destination});
    return {};
  }
  RtpsResult<void> send_liveliness_once(
      const zorvane::builtin::topic::ParticipantMessageData& message) override {
    // Called before locking so that the hook may use this object, for example
    // `messages_sent_count`, without deadlocking on the non-recursive mutex. The message being
    // sent is not counted yet at that point.
    if (during_send) during_send();
    std::lock_guard lock(mutex);
    messages_sent.push_back(message);
    // The message is already stored here, so a send that fails still adds to `messages_sent`.
    if (send_failure) return tl::unexpected(*send_failure);
    return {};
  }
  std::vector<ports::LocalWriterLiveliness> local_writers() const override {
    std::lock_guard lock(mutex);
    return writers;
  }
  std::size_t messages_sent_count() const {
    std::lock_guard lock(mutex);
    return messages_sent.size();
  }
  // One `register_local_writer` or `register_monitored_writer` call; the following local reader
  // is kept for the latter.
  struct Registration {
    types::Guid writer;
    qos::LivelinessQosPolicyKind kind = qos::LivelinessQosPolicyKind::Automatic;
    infrastructure::Duration lease_duration;
    std::optional<types::Guid> reader;
    friend bool operator==(const Registration&, const Registration&) = default;
  };

  RtpsResult<void> register_local_writer(const types::Guid& writer,
                                         qos::LivelinessQosPolicyKind kind,
                                         const infrastructure::Duration& lease) override {
    std::lock_guard lock(mutex);
    registered_local.push_back({writer, kind, lease, std::nullopt});
    return {};
  }
  RtpsResult<void> register_monitored_writer(const types::Guid& writer, const types::Guid& reader,
                                             const infrastructure::Duration& lease,
                                             qos::LivelinessQosPolicyKind kind) override {
    std::lock_guard lock(mutex);
    // Lease and kind arrive in the opposite order to `register_local_writer`; the entry puts them
    // in one order for both.
    registered_monitored.push_back({writer, kind, lease, reader});
    return {};
  }
  RtpsResult<void> unregister_local_writer(const types::Guid& writer) override {
    std::lock_guard lock(mutex);
    unregistered_local.push_back(writer);
    return {};
  }
  RtpsResult<void> unregister_monitored_writer(const types::Guid& writer,
                                               const types::Guid& reader) override {
    std::lock_guard lock(mutex);
    unregistered_monitored.emplace_back(writer, reader);
    return {};
  }
  RtpsResult<void> forget_monitored_writer(const types::Guid& writer) override {
    std::lock_guard lock(mutex);
    // Names a writer without a reader, so it is kept apart from the pairs in
    // `unregistered_monitored`.
    forgotten_monitored.push_back(writer);
    return {};
  }

  // Mutable because the const members `local_writers` and `messages_sent_count` lock it as well.
  mutable std::mutex mutex;
  // When false, `assert_writer_liveliness` fails with `RtpsEntityNotFound`.
  bool assert_succeeds = true;
  // While set, `send_liveliness_once` answers with this error; it is not cleared by use.
  std::optional<RtpsError> send_failure;
  // Runs first in each `send_liveliness_once`, without the lock; set before the calls begin.
  std::function<void()> during_send;
  // What `local_writers` answers.
  std::vector<ports::LocalWriterLiveliness> writers;
  std::vector<types::Guid> asserted;
  std::vector<types::EntityId> liveliness_sent;
  std::vector<Heartbeat> heartbeats;
  std::vector<zorvane::builtin::topic::ParticipantMessageData> messages_sent;
  std::vector<Registration> registered_local;
  std::vector<Registration> registered_monitored;
  std::vector<types::Guid> unregistered_local;
  std::vector<std::pair<types::Guid, types::Guid>> unregistered_monitored;  // (writer, reader)
  std::vector<types::Guid> forgotten_monitored;
};

// Records what a writer posts to its sending task.
class RecordingCommandQueue : public ports::SendCommandQueue {
 public:
  void send_command(ports::SendCommand command) override {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
    posted_.notify_all();
  }

  // Answers a copy and removes nothing, so commands add up over the life of the queue.
  std::vector<ports::SendCommand> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // Waits until at least `n` commands were posted or `limit` passed; answers the count.
  std::size_t wait_for_commands(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is tested first, so the call returns at once if enough commands are there, and
    // it absorbs spurious wake-ups. The count is a total: after two commands, wait for 3 to see
    // the next. On a timeout the answer is below `n`, which the caller has to check.
    posted_.wait_for(lock, limit, [&] { return commands_.size() >= n; });
    return commands_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<ports::SendCommand> commands_;
};

// A generated prefix per call keeps the writers of different tests from sharing GUIDs.
inline types::GuidPrefix fresh_prefix() { return types::generate_guid_prefix(); }

// Stands in for the services of the participant `prefix`: a recording sending handler, a
// liveliness fake, no user logic and, when asked for, the real timer service, made here as a
// participant makes it and stopped and dropped with the object. Writers hold it weakly, as
// they hold a participant's.
class FakeServices : public WriterHistoryOwner {
 public:
  // In the initializers `prefix` means the parameter, not the member. Without timers the pointer
  // stays null, and `timer_service` answers null.
  explicit FakeServices(const types::GuidPrefix& prefix = fresh_prefix(), bool with_timers = false)
      : prefix(prefix),
        timers(with_timers ? utils::timer::TimerHandler::create(prefix) : nullptr) {}
  ~FakeServices() override {
    if (!timers) return;
    // Stopped before its entry is erased. Members are destroyed after this body, so the queue and
    // the liveliness fake still exist while the timers stop.
    timers->stop();
    utils::timer::TimerHandler::erase(prefix);
  }

  std::shared_ptr<utils::timer::TimerHandler> timer_service() override { return timers; }
  std::shared_ptr<ports::SendCommandQueue> sending_handler() override { return handler; }
  std::shared_ptr<ports::WlpLogic> wlp_logic() override { return wlp; }
  std::shared_ptr<ports::UserLogic> user_logic() override { return nullptr; }

  // Constant because the destructor must erase the timer service under the prefix it was created
  // with.
  const types::GuidPrefix prefix;
  const std::shared_ptr<utils::timer::TimerHandler> timers;
  std::shared_ptr<RecordingCommandQueue> handler = std::make_shared<RecordingCommandQueue>();
  std::shared_ptr<FakeWlp> wlp = std::make_shared<FakeWlp>();
};

// Shared by `make_writer` and `make_stateless_writer`: two of their writers under one prefix have
// equal GUIDs, so give each its own prefix where they must differ.
inline const types::EntityId kWriterId{{0, 0, 1}, types::EntityKind{0x02}};

// The remote prefix is fixed, so one key gives the same GUID on each call, and readers differ only
// in the last byte of the key.
inline types::Guid reader_guid(std::uint8_t key) {
  types::GuidPrefix remote{};
  remote[0] = 0x77;
  return types::Guid{remote, types::EntityId{{0, 0, key}, types::EntityKind{0x07}}};
}

// Keeps only a weak pointer to `services`; the test must hold the shared one for as long as the
// writer needs it.
inline std::shared_ptr<StatefulWriter> make_writer(
    const types::GuidPrefix& prefix = fresh_prefix(),
    std::shared_ptr<const endpoint::StatusCallback> listener = nullptr,
    topic::PublicationBuiltinTopicData data = {}, std::weak_ptr<WriterHistoryOwner> services = {}) {
  return std::make_shared<StatefulWriter>(WriterAttributes{
      .guid = types::Guid{prefix, kWriterId},
      .reliability_level = endpoint::ReliabilityKind::Reliable,
      .topic_kind = types::TopicKind::WithKey,
      .fragment_size = 1024,
      .status_listener = std::move(listener),
      .publication_data = std::move(data),
      .owner = std::move(services),
  });
}

// A best-effort writer as the DCPS bridge makes one: push mode, heartbeat period 2 s.
inline std::shared_ptr<StatelessWriter> make_stateless_writer(
    const types::GuidPrefix& prefix = fresh_prefix(),
    std::shared_ptr<const endpoint::StatusCallback> listener = nullptr,
    topic::PublicationBuiltinTopicData data = {}, std::weak_ptr<WriterHistoryOwner> services = {}) {
  return std::make_shared<StatelessWriter>(
      WriterAttributes{
          .guid = types::Guid{prefix, kWriterId},
          .reliability_level = endpoint::ReliabilityKind::BestEffort,
          .topic_kind = types::TopicKind::WithKey,
          .fragment_size = 1024,
          .status_listener = std::move(listener),
          .publication_data = std::move(data),
          .owner = std::move(services),
      },
      true, types::RtpsDuration{2, 0});
}

// The GUID comes from `reader_guid(key)`, so a test can name the same reader again by its key.
// Other policies keep their defaults.
inline topic::SubscriptionBuiltinTopicData subscription(std::uint8_t key,
                                                        qos::ReliabilityQosPolicyKind reliability,
                                                        qos::DurabilityQosPolicyKind durability) {
  topic::SubscriptionBuiltinTopicData data;
  data.endpoint_guid = reader_guid(key);
  data.reliability.kind = reliability;
  data.durability.kind = durability;
  return data;
}

// A matched reader proxy as endpoint discovery builds it for `writer` now.
inline ReaderProxy user_proxy(
    const StatefulWriter& writer, std::uint8_t key,
    qos::ReliabilityQosPolicyKind reliability = qos::ReliabilityQosPolicyKind::Reliable,
    qos::DurabilityQosPolicyKind durability = qos::DurabilityQosPolicyKind::TransientLocal) {
  // Reads the writer's last number at the time of the call, so it matters whether the proxy is
  // made before or after a write: after three changes it is given 3.
  return ReaderProxy::for_user_reader(subscription(key, reliability, durability), {}, {},
                                      writer.last_change_sequence_number());
}

// An ACKNACK set that acknowledges everything below `base` and asks for nothing.
inline types::SequenceNumberSet ack_below(types::SequenceNumber base) {
  types::SequenceNumberSet set;
  // Only the base is set. A base of 5 acknowledges 1 to 4; a base of 1 acknowledges nothing, as
  // numbers start at 1.
  set.bitmap_base = base;
  return set;
}

}  // namespace zorvane::rtps::entities::writer::test
