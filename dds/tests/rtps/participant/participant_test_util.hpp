#pragma once

// Stand-ins for what a participant is wired to (transport, protocol logics), each recording what
// it was asked behind a mutex, and a fixture that makes a wired participant with local
// endpoints.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fake_transport.hpp"
#include "dcps/infrastructure/participant_properties.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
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

namespace topic = common::builtin::topic;

using zorvane::test_support::FakeTransport;

struct FakeSpdpLogic : ports::SpdpLogic {};

struct FakeSedpLogic : ports::SedpLogic {
  struct Termination {
    types::Guid sedp_writer;
    history::SharedCacheChange change;
  };
  RtpsResult<void> send_termination(RtpsParticipant&, writer::StatefulWriter& sedp_writer,
                                    const history::SharedCacheChange& dispose) override {
    std::lock_guard lock(mutex);
    terminations.push_back({sedp_writer.guid(), dispose});
    if (failure) return tl::unexpected(*failure);
    return {};
  }
  std::mutex mutex;
  std::optional<RtpsError> failure;
  std::vector<Termination> terminations;
};

struct FakeUserLogic : ports::UserLogic {
  RtpsResult<void> send_new_change(writer::RtpsWriter& writer,
                                   writer::WriterHistoryCache&) override {
    std::lock_guard lock(mutex);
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
  std::mutex mutex;
  std::vector<types::Guid> forgotten_writers;
  std::vector<types::Guid> forgotten_readers;
  std::vector<types::GuidPrefix> forgotten_participants;
  std::vector<types::Guid> sent_by;
};

// Makes one fresh logic of each kind per call and keeps the last ones for inspection.
struct FakeLogicFactory : ports::ProtocolLogicFactory {
  std::shared_ptr<ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<RtpsParticipant>&, const std::shared_ptr<transport::TransportPlugin>&,
      std::vector<common::SocketAddress> initial_peers) override {
    peers = std::move(initial_peers);
    return spdp = std::make_shared<FakeSpdpLogic>();
  }
  std::shared_ptr<ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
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
  std::shared_ptr<FakeSpdpLogic> spdp;
  std::shared_ptr<FakeSedpLogic> sedp;
  std::shared_ptr<FakeUserLogic> user;
  std::shared_ptr<writer::test::FakeWlp> wlp;
};

// A remote participant's prefix, distinct per `n`.
inline types::GuidPrefix remote_prefix(std::uint8_t n) {
  types::GuidPrefix prefix{};
  prefix[0] = 0x52;
  prefix[11] = n;
  return prefix;
}

inline types::Guid remote_guid(std::uint8_t participant, std::uint8_t key, std::uint8_t kind) {
  return types::Guid{remote_prefix(participant), types::EntityId{{0, 0, key}, {kind}}};
}

// A wired participant; its timer service is stopped and dropped at the end.
// `stop_timers` does it earlier, as a participant's shut-down does.
class ParticipantTest : public ::testing::Test {
 protected:
  void SetUp() override {
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    participant->init_logics(transport, dcps::infrastructure::PropertyQosPolicy{}, factory);
  }
  void TearDown() override {
    // A test may have stopped it already, as a participant's shut-down does.
    if (auto timers = utils::timer::TimerHandler::find(participant->guid_prefix())) timers->stop();
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  void stop_timers() {
    utils::timer::TimerHandler::find(participant->guid_prefix())->stop();
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  types::Guid local_guid(std::uint8_t kind) { return participant->new_entity_guid(kind); }

  // Stores the writer `make` builds under a new id, with its announcement.
  template <class Make>
  auto add_writer(const std::string& topic_name, Make make) {
    const types::Guid guid = local_guid(kWriterWithKeyKind);
    topic::PublicationBuiltinTopicData data;
    data.endpoint_guid = guid;
    data.topic_name = topic_name;
    auto writer = make(guid, data);
    participant->add_local_writer(topic_name, writer);
    participant->insert_publication(topic_name, guid, data);
    return writer;
  }

  std::shared_ptr<writer::StatefulWriter> add_stateful_writer(const std::string& topic_name) {
    return add_writer(topic_name,
                      [&](const types::Guid& guid, const topic::PublicationBuiltinTopicData& data) {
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
    auto reader = std::make_shared<Reader>(reader::ReaderAttributes{
        .guid = guid,
        .topic_kind = types::TopicKind::WithKey,
        .reliability_level = std::is_same_v<Reader, reader::StatefulReader>
                                 ? endpoint::ReliabilityKind::Reliable
                                 : endpoint::ReliabilityKind::BestEffort,
        .status_listener = std::move(listener),
    });
    participant->add_local_reader(topic_name, reader);
    topic::SubscriptionBuiltinTopicData data;
    data.endpoint_guid = guid;
    data.topic_name = topic_name;
    participant->insert_subscription(topic_name, guid, data);
    return reader;
  }

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  FakeLogicFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
};

}  // namespace zorvane::rtps::entities::participant::test_support
