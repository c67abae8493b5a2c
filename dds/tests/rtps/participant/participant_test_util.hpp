/*
 * Supplies the doubles and the base fixture for the participant tests. SetUp creates a participant
 * and passes the transport and the factory to init_logics; the factory builds the fakes and keeps
 * a pointer to each, so a test reads through `factory` the very objects the participant calls.
 * Recorded vectors have to be read with the fake's mutex held, or through the functions that
 * return a copy. The add_ helpers draw a fresh id, store the endpoint and insert its discovery
 * data, and TearDown ends the timer service.
 */
#pragma once

// Stand-ins for what a participant is wired to (transport, protocol logics), each recording what
// it was asked behind a mutex, and a fixture that makes a wired participant with local
// endpoints.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/fake_transport.hpp"
#include "infrastructure/participant_properties.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/writer/writer_test_util.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::participant::test_support {

namespace topic = zorvane::builtin::topic;

using zorvane::test_support::FakeTransport;

// Hands back what it was built with. Both members are const, so no lock is needed.
struct FakeSpdpLogic : ports::SpdpLogic {
  FakeSpdpLogic(std::shared_ptr<transport::TransportPlugin> transport,
                std::vector<common::SocketAddress> peers)
      : transport_(std::move(transport)), peers_(std::move(peers)) {}
  std::vector<common::SocketAddress> initial_peers() const override { return peers_; }
  std::shared_ptr<transport::TransportPlugin> transport() const override { return transport_; }

  const std::shared_ptr<transport::TransportPlugin> transport_;
  const std::vector<common::SocketAddress> peers_;
};

// Records what it is asked; `send_to_participant` knows only the prefixes in `known` and fails
// every send with `send_failure` when set.
struct FakeSedpLogic : ports::SedpLogic {
  // Shares the change with the participant, so its kind and timestamp can be checked after the
  // removal has finished.
  struct Termination {
    types::Guid sedp_writer;
    history::SharedCacheChange change;
  };
  struct Sent {
    std::vector<std::uint8_t> bytes;
    types::GuidPrefix destination;
    std::string context;
    // Address of the caller's buffer at the time of the call. It is good for telling whether two
    // sends used the same storage, but must not be read through, since the buffer may be gone;
    // `bytes` holds the copy.
    const std::uint8_t* storage;
  };
  // One record for both kinds of resend. A HEARTBEAT resend carries no message, so `message` is
  // null there.
  struct Resend {
    std::optional<ports::MonotonicInstant> posted_at;
    ports::Duration period;
    // The participant of the SPDP resend, or the one the SEDP HEARTBEAT goes to.
    types::GuidPrefix participant;
    // 00 01 00 c2 for the SPDP resend, else the SEDP writer.
    types::EntityId writer_id;
    ports::SharedMessageBytes message;
    friend bool operator==(const Resend&, const Resend&) = default;
  };

  RtpsResult<void> send_termination(RtpsParticipant&, writer::StatefulWriter& sedp_writer,
                                    const history::SharedCacheChange& dispose) override {
    std::lock_guard lock(mutex);
    // Recorded before the failure is looked at, so a termination that is answered with an error
    // still shows up in the list.
    terminations.push_back({sedp_writer.guid(), dispose});
    if (failure) return tl::unexpected(*failure);
    return {};
  }
  RtpsResult<bool> send_to_participant(std::span<const std::uint8_t> bytes,
                                       const types::GuidPrefix& destination,
                                       std::string_view context) override {
    std::lock_guard lock(mutex);
    // Here the failure comes first, so a send that fails leaves no entry in `sent`, unlike a
    // failed termination.
    if (send_failure) return tl::unexpected(*send_failure);
    sent.push_back({{bytes.begin(), bytes.end()}, destination, std::string(context), bytes.data()});
    // A send to an unknown prefix is recorded as well and answers false, which is not an error.
    // With `known` left empty, every send that does not fail answers false.
    return std::ranges::find(known, destination) != known.end();
  }
  RtpsResult<void> resend_spdp_to_participant(
      std::optional<ports::MonotonicInstant> posted_at, ports::Duration period,
      const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& data,
      const ports::SharedMessageBytes& message) override {
    // Called before the lock is taken, so the hook may block or call resends_seen() itself;
    // std::mutex is not recursive, and doing that under the lock would be undefined.
    if (on_resend) on_resend();
    std::lock_guard lock(mutex);
    resends.push_back(
        {posted_at, period, data->guid.prefix, builtin::data::kSpdpWriterId, message});
    return {};
  }
  RtpsResult<void> resend_sedp_heartbeat(std::optional<ports::MonotonicInstant> posted_at,
                                         ports::Duration period, const types::GuidPrefix& prefix,
                                         const types::EntityId& writer_id) override {
    if (on_resend) on_resend();
    std::lock_guard lock(mutex);
    resends.push_back({posted_at, period, prefix, writer_id, nullptr});
    return {};
  }
  // Returns a copy made under the lock, so a test can look at it while other threads go on
  // recording.
  std::vector<Resend> resends_seen() {
    std::lock_guard lock(mutex);
    return resends;
  }

  // Runs first in each resend, without the lock; set before the calls begin.
  std::function<void()> on_resend;
  std::mutex mutex;
  // Affects only send_termination, and stays in force until it is cleared. The resend functions
  // have no failure switch and always succeed.
  std::optional<RtpsError> failure;
  std::optional<RtpsError> send_failure;
  std::vector<types::GuidPrefix> known;
  std::vector<Termination> terminations;
  std::vector<Sent> sent;
  std::vector<Resend> resends;
};

struct FakeUserLogic : ports::UserLogic {
  RtpsResult<void> send_new_change_locked(writer::RtpsWriter& writer,
                                          writer::WriterHistoryCache&) override {
    std::lock_guard lock(mutex);
    // Notes only the writer's guid, once per change sent, so counting a guid in `sent_by` gives
    // the number of its sends. The cache that is passed in is left untouched.
    sent_by.push_back(writer.guid());
    return {};
  }
  void forget_writer(const types::Guid& writer) override {
    std::lock_guard lock(mutex);
    forgotten_writers.push_back(writer);
  }
  void forget_reader(const types::Guid& reader) override {
    std::lock_guard lock(mutex);
    forgotten_readers.push_back(reader);
  }
  void forget_participant(const types::GuidPrefix& prefix) override {
    std::lock_guard lock(mutex);
    forgotten_participants.push_back(prefix);
  }
  RtpsResult<void> send_acknacks(std::span<const ports::SendAckNack> items) override {
    if (on_acknacks) on_acknacks();
    std::lock_guard lock(mutex);
    // One inner vector per call keeps the borders between batches visible. The items are copied
    // because a span does not own them.
    acknack_batches.emplace_back(items.begin(), items.end());
    return {};
  }
  std::vector<std::vector<ports::SendAckNack>> acknack_batches_seen() {
    std::lock_guard lock(mutex);
    return acknack_batches;
  }
  // Runs first in each batch, without the lock; set before the calls begin.
  std::function<void()> on_acknacks;
  std::mutex mutex;
  std::vector<std::vector<ports::SendAckNack>> acknack_batches;
  std::vector<types::Guid> forgotten_writers;
  std::vector<types::Guid> forgotten_readers;
  std::vector<types::GuidPrefix> forgotten_participants;
  std::vector<types::Guid> sent_by;
};

// Makes one fresh logic of each kind per call and keeps the last ones for inspection.
struct FakeLogicFactory : ports::ProtocolLogicFactory {
  std::shared_ptr<ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override {
    // Copied before the next line moves the list into the logic; the other way round `peers` would
    // be taken from a moved-from vector.
    peers = initial_peers;
    return spdp = std::make_shared<FakeSpdpLogic>(transport, std::move(initial_peers));
  }
  // The participant is ignored here and in the other makers. A fake that kept it would form a
  // cycle, because the participant holds its logics.
  std::shared_ptr<ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
    // The assignment yields the member, so the participant and the test share one object. A later
    // call replaces the member but not the logic already handed out.
    return sedp = std::make_shared<FakeSedpLogic>();
  }
  std::shared_ptr<ports::UserLogic> make_user_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
    return user = std::make_shared<FakeUserLogic>();
  }
  std::shared_ptr<ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
    return wlp = std::make_shared<writer::test::FakeWlp>();
  }

  std::vector<common::SocketAddress> peers;
  // This and the pointers below are null until init_logics has run; the fixture does that in
  // SetUp, before the test body.
  std::shared_ptr<FakeSpdpLogic> spdp;
  std::shared_ptr<FakeSedpLogic> sedp;
  std::shared_ptr<FakeUserLogic> user;
  std::shared_ptr<writer::test::FakeWlp> wlp;
};

// A remote participant's prefix, distinct per `n`.
inline types::GuidPrefix remote_prefix(std::uint8_t n) {
  // All zero except the fixed first byte and `n` in the last one, so remote_prefix(1) and
  // remote_prefix(2) differ in a single byte.
  types::GuidPrefix prefix{};
  prefix[0] = 0x52;
  prefix[11] = n;
  return prefix;
}

// For example, remote_guid(9, 1, 0x02) has a prefix ending in 9, the key {0, 0, 1} and the kind
// 0x02. The same key and kind under another participant number give another guid.
inline types::Guid remote_guid(std::uint8_t participant, std::uint8_t key, std::uint8_t kind) {
  return types::Guid{remote_prefix(participant), types::EntityId{{0, 0, key}, {kind}}};
}

// A wired participant; its timer service is stopped and dropped at the end.
// `stop_timers` does it earlier, as a participant's shut-down does.
class ParticipantTest : public ::testing::Test {
 protected:
  // create() alone leaves the slots empty, and logics() aborts on such a participant, so the
  // wiring has to come before any test body.
  void SetUp() override {
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    participant->init_logics(transport, infrastructure::PropertyQosPolicy{}, factory);
  }
  void TearDown() override {
    // A test may have stopped it already, as a participant's shut-down does.
    if (auto timers = utils::timer::TimerHandler::find(participant->guid_prefix())) timers->stop();
    // The service is looked up by prefix and not through the participant, so it has to be dropped
    // explicitly, after it was stopped.
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  void stop_timers() {
    // The result of find is used directly, so the service must still be registered: call this at
    // most once in a test. TearDown copes with its absence.
    utils::timer::TimerHandler::find(participant->guid_prefix())->stop();
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  types::Guid local_guid(std::uint8_t kind) { return participant->new_entity_guid(kind); }

  // Stores the writer `make` builds under a new id, with its announcement.
  template <class Make>
  auto add_writer(const std::string& topic_name, Make make) {
    // The same guid goes into the discovery data, the writer and the store. The data is complete
    // before `make` runs, because the writer takes a copy of it as an attribute.
    const types::Guid guid = local_guid(kWriterWithKeyKind);
    topic::PublicationBuiltinTopicData data;
    data.endpoint_guid = guid;
    data.topic_name = topic_name;
    auto writer = make(guid, data);
    // Stores the writer and its publication separately. Nothing is written to the SEDP writer's
    // history, so a test that needs an announcement there has to add it.
    participant->add_local_writer(topic_name, writer);
    participant->insert_publication(topic_name, guid, data);
    return writer;
  }

  std::shared_ptr<writer::StatefulWriter> add_stateful_writer(const std::string& topic_name) {
    return add_writer(topic_name,
                      [&](const types::Guid& guid, const topic::PublicationBuiltinTopicData& data) {
                        // The owner is the participant's services object, through which the writer
                        // reaches the timer service, the logics and the sending handler. A writer
                        // built without it would not show up in the fakes.
                        return std::make_shared<writer::StatefulWriter>(writer::WriterAttributes{
                            .guid = guid,
                            .reliability_level = endpoint::ReliabilityKind::Reliable,
                            .topic_kind = types::TopicKind::WithKey,
                            .fragment_size = 1024,
                            .publication_data = data,
                            .owner = participant->services(),
                        });
                      });
  }

  std::shared_ptr<writer::StatelessWriter> add_stateless_writer(const std::string& topic_name) {
    return add_writer(topic_name,
                      [&](const types::Guid& guid, const topic::PublicationBuiltinTopicData& data) {
                        // Differs from the stateful helper in being best effort, so tests can
                        // cover the removal of a writer that keeps no reader proxies.
                        return std::make_shared<writer::StatelessWriter>(
                            writer::WriterAttributes{
                                .guid = guid,
                                .reliability_level = endpoint::ReliabilityKind::BestEffort,
                                .topic_kind = types::TopicKind::WithKey,
                                .fragment_size = 1024,
                                .publication_data = data,
                                .owner = participant->services(),
                            },
                            true, types::RtpsDuration{2, 0});
                      });
  }

  template <class Reader = reader::StatefulReader>
  std::shared_ptr<Reader> add_reader(
      const std::string& topic_name,
      std::shared_ptr<const endpoint::StatusCallback> listener = nullptr) {
    const types::Guid guid = local_guid(kReaderWithKeyKind);
    // Only StatefulReader itself is made reliable. is_same does not look at inheritance, so a
    // class derived from it becomes best effort, just as StatelessReader does.
    auto reader = std::make_shared<Reader>(reader::ReaderAttributes{
        .guid = guid,
        .topic_kind = types::TopicKind::WithKey,
        .reliability_level = std::is_same_v<Reader, reader::StatefulReader>
                                 ? endpoint::ReliabilityKind::Reliable
                                 : endpoint::ReliabilityKind::BestEffort,
        .status_listener = std::move(listener),
    });
    // As with writers, the endpoint and its subscription data go into the store as two entries,
    // and a removal has to clear both.
    participant->add_local_reader(topic_name, reader);
    topic::SubscriptionBuiltinTopicData data;
    data.endpoint_guid = guid;
    data.topic_name = topic_name;
    participant->insert_subscription(topic_name, guid, data);
    return reader;
  }

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  FakeLogicFactory factory;
  // Declared last and so destroyed first, while the factory and the transport still exist.
  std::shared_ptr<RtpsParticipant> participant;
};

}  // namespace zorvane::rtps::entities::participant::test_support
