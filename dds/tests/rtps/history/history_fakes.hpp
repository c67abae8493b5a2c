#pragma once

// Stand-ins for the services the history caches call: the participant (its user logic and
// sending task) and the data reader's history. Each records what it was given, behind a mutex,
// so tests may drive the caches from several threads.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"

namespace zorvane::rtps::entities::history::test_support {

// The built-in writer of endpoint announcements.
inline constexpr types::EntityId kSedpWriter{{0, 0, 3}, {0xc2}};

// True when another thread cannot take `cell`'s lock right now, that is, when it is held.
template <class Cell>
bool is_locked_elsewhere(Cell& cell) {
  bool locked = false;
  std::thread probe([&] { locked = !cell.try_lock().has_value(); });
  probe.join();
  return locked;
}

// Any concrete writer will do: the caches only pass it on to the user logic.
class FakeWriter : public writer::StatefulWriter {
 public:
  FakeWriter()
      : StatefulWriter(writer::WriterAttributes{
            .reliability_level = endpoint::ReliabilityKind::Reliable,
            .topic_kind = types::TopicKind::NoKey,
            .fragment_size = 1024,
        }) {}
};

class FakeUserLogic : public ports::UserLogic {
 public:
  struct Call {
    writer::RtpsWriter* writer = nullptr;
    writer::WriterHistoryCache* history = nullptr;
    std::thread::id thread;
    types::SequenceNumber newest;  // highest number stored when called
  };

  RtpsResult<void> send_new_change_locked(writer::RtpsWriter& writer,
                                          writer::WriterHistoryCache& history) override {
    if (on_send) on_send(history);
    std::lock_guard lock(mutex_);
    calls_.push_back(
        {&writer, &history, std::this_thread::get_id(),
         history.changes().empty() ? types::SequenceNumber{} : history.changes().rbegin()->first});
    if (failure) return tl::unexpected(*failure);
    return {};
  }
  RtpsResult<void> send_acknacks(std::span<const ports::SendAckNack>) override { return {}; }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::optional<RtpsError> failure;
  // Runs first, inside the call.
  std::function<void(writer::WriterHistoryCache&)> on_send;

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class FakeSendingQueue : public ports::SendCommandQueue {
 public:
  void send_command(ports::SendCommand command) override {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  std::vector<ports::SendCommand> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ports::SendCommand> commands_;
};

class FakeParticipant : public writer::WriterHistoryOwner {
 public:
  std::shared_ptr<ports::UserLogic> user_logic() override { return logic; }
  std::shared_ptr<ports::SendCommandQueue> sending_handler() override { return sending; }
  std::shared_ptr<utils::timer::TimerHandler> timer_service() override { return timers; }
  std::shared_ptr<ports::WlpLogic> wlp_logic() override { return nullptr; }

  std::shared_ptr<FakeUserLogic> logic = std::make_shared<FakeUserLogic>();
  std::shared_ptr<FakeSendingQueue> sending = std::make_shared<FakeSendingQueue>();
  // None unless a test makes one (and stops it).
  std::shared_ptr<utils::timer::TimerHandler> timers;
};

// A data reader history that accepts everything unless told otherwise. Its settings are
// fixed before the caches use it; what it records is read under its cell's lock.
class FakeDataReaderHistory : public DataReaderHistory {
 public:
  struct Added {
    types::SequenceNumber sn;
    bool apply_filters = false;
  };

  std::int32_t max_samples() override { return max_samples_limit; }
  bool is_coherent_access() override { return coherent_access; }
  infrastructure::DdsResult<bool> check_batch_limits(
      const std::map<types::InstanceHandle, std::size_t>& per_instance) override {
    batch_checks.push_back(per_instance);
    return batch_fits;
  }
  // The instance is the first payload byte, so tests can tell instances apart.
  infrastructure::DdsResult<void> stamp_change(CacheChange& change) override {
    if (on_call) on_call();
    if (!change.instance_handle.is_defined) {
      change.instance_handle.value[0] =
          change.data_payload.empty() ? 0 : change.data_payload.bytes()[0];
      change.instance_handle.is_defined = true;
    }
    change.reception_timestamp = types::RtpsTime{1, 0};
    return {};
  }
  infrastructure::DdsResult<DataReaderAddResult> add_change(const SharedCacheChange& change,
                                                            bool apply_filters) override {
    if (on_call) on_call();
    const types::SequenceNumber sn = change->sequence_number;
    if (fail_at == sn) return infrastructure::fail(infrastructure::DdsError::Kind::OutOfResources);
    if (refuse.contains(sn.value()))
      return DataReaderAddResult{.refused = true, .no_room = false, .evicted = nullptr};
    if (stored.size() >= room)
      return DataReaderAddResult{.refused = true, .no_room = true, .evicted = nullptr};
    added.push_back({sn, apply_filters});
    stored.push_back(change);
    DataReaderAddResult result;
    if (stored.size() > keep) {
      result.evicted = stored.front();
      stored.erase(stored.begin());
    }
    return result;
  }

  std::vector<types::SequenceNumber> added_sns() const {
    std::vector<types::SequenceNumber> sns;
    for (const Added& a : added) sns.push_back(a.sn);
    return sns;
  }

  // Settings.
  std::int32_t max_samples_limit = 100;
  bool coherent_access = false;
  infrastructure::DdsResult<bool> batch_fits = true;
  std::set<std::int64_t> refuse;
  std::optional<types::SequenceNumber> fail_at;
  std::size_t keep = 1'000'000;  // beyond this many stored, the oldest is evicted
  std::size_t room = 1'000'000;  // with this many stored, the next is refused for want of room
  std::function<void()> on_call;

  // Records.
  std::vector<Added> added;
  std::vector<SharedCacheChange> stored;
  std::vector<std::map<types::InstanceHandle, std::size_t>> batch_checks;
};

}  // namespace zorvane::rtps::entities::history::test_support
