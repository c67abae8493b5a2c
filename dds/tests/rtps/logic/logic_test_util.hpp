#pragma once

// A real participant wired with the protocol logic over a recording transport, its sending task
// replaced by a queue that records the commands posted, and remote SPDP announcements to feed
// it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/fake_transport.hpp"
#include "infrastructure/participant_properties.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "rtps/logic/participant_message_processor.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/task/sending_test_util.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::logic::test_support {

namespace ports = entities::ports;
using builtin::data::SpdpDiscoveredParticipantData;
using entities::participant::RtpsParticipant;
using zorvane::test_support::FakeTransport;

// Stands in for the participant's sending task.
struct RecordingQueue final : ports::SendCommandQueue {
  void send_command(ports::SendCommand command) override {
    std::lock_guard lock(mutex);
    commands.push_back(std::move(command));
  }
  std::vector<ports::SendCommand> seen() {
    std::lock_guard lock(mutex);
    return commands;
  }
  std::vector<std::uint8_t> kinds() {
    std::vector<std::uint8_t> out;
    for (const auto& command : seen()) out.push_back(command.kind());
    return out;
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return commands.size();
  }
  // The kinds posted, without the periodic writer HEARTBEATs: their timers run on their own,
  // so a slow run sees one more or fewer of them whatever the code under test did.
  std::vector<std::uint8_t> answers() {
    std::vector<std::uint8_t> out;
    for (std::uint8_t kind : kinds()) {
      if (kind != kWriterHeartbeatKind) out.push_back(kind);
    }
    return out;
  }
  static constexpr std::uint8_t kWriterHeartbeatKind = 7;

  std::mutex mutex;
  std::vector<ports::SendCommand> commands;
};

inline types::GuidPrefix peer_prefix(std::uint8_t n) {
  types::GuidPrefix prefix{};
  prefix[0] = 0x77;
  prefix[11] = n;
  return prefix;
}

inline types::Locator udp4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                           std::uint32_t port) {
  return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {a, b, c, d}, port);
}

// Remote participant `n` of `domain_id` as its announcement reads: every builtin endpoint,
// metatraffic at 10.1.0.n:7410, user traffic at 10.1.0.n:7411.
inline SpdpDiscoveredParticipantData peer_announcement(
    std::uint8_t n, std::uint32_t domain_id = 0,
    std::uint32_t builtin_endpoints = builtin::data::kLocalBuiltinEndpoints) {
  SpdpDiscoveredParticipantData data(domain_id, peer_prefix(n), builtin_endpoints);
  data.metatraffic_unicast_locator_list = {udp4(10, 1, 0, n, 7410)};
  data.default_unicast_locator_list = {udp4(10, 1, 0, n, 7411)};
  return data;
}

using task::test_support::eventually;

// A message the participant sent, as remote participant 1 at 127.0.0.1 reads it.
struct ParsedSend {
  std::shared_ptr<const messages::RtpsMessage> message;
  // The destination the message's INFO_DST named last.
  types::GuidPrefix destination{};
};
// Fails the test when the bytes do not parse.
inline std::optional<ParsedSend> parse_sent(const std::vector<std::uint8_t>& bytes) {
  messages::MessageReceiver receiver(peer_prefix(1), common::SocketAddressV4{{127, 0, 0, 1}, 7400});
  auto parsed = messages::parse_rtps_message(receiver, serialize::SharedBytes(bytes));
  EXPECT_TRUE(parsed);
  if (!parsed) return std::nullopt;
  return ParsedSend{*parsed, receiver.state().dest_guid_prefix};
}

// Takes a wired participant apart as its shut-down does: the lease monitor, then the timers.
inline void release_participant(const std::shared_ptr<RtpsParticipant>& participant,
                                LogicFactory& factory) {
  if (!participant) return;
  if (factory.spdp()) factory.spdp()->stop_liveliness_monitor();
  if (auto timers = utils::timer::TimerHandler::find(participant->guid_prefix())) timers->stop();
  utils::timer::TimerHandler::erase(participant->guid_prefix());
}

template <class Transport = FakeTransport>
class WiredParticipantTest : public ::testing::Test {
 protected:
  void SetUp() override { wire(); }
  void TearDown() override { release_participant(participant, factory); }

  // A fresh participant (the one before is taken apart) with `properties` and `user_data`.
  void wire(const infrastructure::PropertyQosPolicy& properties = {},
            std::vector<std::uint8_t> user_data = {}) {
    release_participant(participant, factory);
    factory = LogicFactory{};
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {}, std::move(user_data));
    participant->init_logics(transport, properties, factory);
    participant->set_sending_handler(queue);
    spdp = factory.spdp();
    sedp = factory.sedp();
  }

  // An announcement of `data` from its own participant, off IP unless `source` is given.
  RtpsResult<void> receive(SpdpDiscoveredParticipantData data,
                           std::optional<common::SocketAddress> source = std::nullopt) {
    const types::GuidPrefix sender = data.guid.prefix;
    return handle_discovered_participant_data(*spdp, std::move(data), sender, source);
  }
  bool known(const types::GuidPrefix& prefix) {
    return participant->remote_participant_proxy_data(prefix).has_value();
  }

  std::shared_ptr<Transport> transport = std::make_shared<Transport>();
  std::shared_ptr<RecordingQueue> queue = std::make_shared<RecordingQueue>();
  LogicFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
  std::shared_ptr<SpdpLogic> spdp;
  std::shared_ptr<SedpLogic> sedp;
};

}  // namespace zorvane::rtps::logic::test_support
