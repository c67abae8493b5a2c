// Two DCPS bridges of one process on the TCP transport, each on its own port with the other as
// its initial peer, and two on the hybrid transport: they discover each other, exchange
// reliable user data, and the shut-down joins the stream listening thread. With mutual TLS the
// same exchange runs encrypted, and a participant whose certificate another CA issued is kept
// out.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/tls/tls_test_certs.hpp"
#include "types/rtps_time.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

namespace history = entities::history;
namespace infra = zorvane::infrastructure;
using bridge_testing::within;
using std::chrono::milliseconds;

constexpr const char* kTcpTopic = "TcpStream";
constexpr int kTcpSamples = 20;

infra::qos::DomainParticipantQos tcp_qos(std::uint16_t port, std::uint16_t peer_port) {
  infra::qos::DomainParticipantQos qos;
  qos.property.add_property("zorvane.transport", "tcp", false);
  qos.property.add_property("zorvane.transport.TCPv4.bind_port", std::to_string(port), false);
  qos.property.add_property("zorvane.initial_peers", "127.0.0.1:" + std::to_string(peer_port),
                            false);
  return qos;
}

infra::qos::DomainParticipantQos tls_qos(std::uint16_t port, std::uint16_t peer_port,
                                         const transport::tcp::tls_testing::TlsIdentity& id) {
  infra::qos::DomainParticipantQos qos = tcp_qos(port, peer_port);
  qos.property.add_property("zorvane.tls.ca_file", id.ca_file, false);
  qos.property.add_property("zorvane.tls.cert_file", id.cert_file, false);
  qos.property.add_property("zorvane.tls.key_file", id.key_file, false);
  return qos;
}

infra::qos::DomainParticipantQos hybrid_qos() {
  infra::qos::DomainParticipantQos qos;
  qos.property.add_property("zorvane.transport", "hybrid", false);
  return qos;
}

// Discovery, a matched reliable pair, 20 samples in order, then a clean shut-down.
std::string exchange(const infra::qos::DomainParticipantQos& qos_a,
                     const infra::qos::DomainParticipantQos& qos_b) {
  auto a = DcpsBridge::create(0, qos_a);
  auto b = DcpsBridge::create(0, qos_b);
  if (!a || !b) return "create: " + (a ? b.error() : a.error()).to_string();
  DcpsBridge& writer_side = **a;
  DcpsBridge& reader_side = **b;
  if (!writer_side.start() || !reader_side.start()) return "start failed";
  if (!within(milliseconds(8000), [&] {
        return bridge_testing::knows(writer_side, reader_side) &&
               bridge_testing::knows(reader_side, writer_side);
      })) {
    return "no discovery";
  }

  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid =
      writer_side.rtps_participant()->new_entity_guid(entities::participant::kWriterNoKeyKind);
  publication.topic_name = kTcpTopic;
  publication.type_name = "TcpSample";
  publication.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
  auto made_writer = writer_side.create_writer(publication, nullptr);
  if (!made_writer) return "writer: " + made_writer.error().to_string();
  auto writer = std::dynamic_pointer_cast<entities::writer::StatefulWriter>(*made_writer);

  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid =
      reader_side.rtps_participant()->new_entity_guid(entities::participant::kReaderNoKeyKind);
  subscription.set_guid(subscription.endpoint_guid);
  subscription.topic_name = kTcpTopic;
  subscription.type_name = "TcpSample";
  subscription.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
  infra::qos::DataReaderQos reader_qos;
  reader_qos.reliability.kind = subscription.reliability.kind;
  auto made_reader = reader_side.create_reader(subscription, reader_qos, nullptr, nullptr);
  if (!made_reader) return "reader: " + made_reader.error().to_string();
  const auto& reader = *made_reader;
  auto cell = std::make_shared<history::DataReaderHistoryCell>(
      std::make_unique<bridge_testing::TakeEveryChange>());
  if (!reader->set_datareader_cache(cell)) return "reader history";
  auto mutex = std::make_shared<std::mutex>();
  auto payloads = std::make_shared<std::vector<std::string>>();
  reader->set_change_listener(std::make_shared<const entities::endpoint::ChangeCallback>(
      [mutex, payloads](history::SharedCacheChange change) {
        std::lock_guard lock(*mutex);
        const auto bytes = change->data_payload.bytes();
        std::string text(bytes.begin(), bytes.end());
        // The payload comes padded to a multiple of 4 bytes.
        while (!text.empty() && text.back() == '\0') text.pop_back();
        payloads->push_back(std::move(text));
      }));
  if (!within(milliseconds(8000), [&] {
        return writer->matched_reader_guids().size() == 1 &&
               reader->matched_writer_guids().size() == 1;
      })) {
    return "no match";
  }

  for (int i = 0; i < kTcpSamples; ++i) {
    const std::string text = "sample " + std::to_string(i);
    const std::vector<std::uint8_t> payload(text.begin(), text.end());
    auto change = std::make_shared<const history::CacheChange>(writer->new_change(
        history::ChangeKind::Alive, payload, types::InstanceHandle{}, types::RtpsTime::now()));
    if (!writer->writer_cache()->lock()->add_change(std::move(change), *writer)) return "write";
  }
  if (!within(milliseconds(8000), [&] {
        std::lock_guard lock(*mutex);
        return payloads->size() >= kTcpSamples;
      })) {
    return "received " + std::to_string(payloads->size());
  }
  {
    std::lock_guard lock(*mutex);
    for (int i = 0; i < kTcpSamples; ++i) {
      if ((*payloads)[static_cast<std::size_t>(i)] != "sample " + std::to_string(i)) {
        return "out of order at " + std::to_string(i) + ": " +
               (*payloads)[static_cast<std::size_t>(i)] + " of " + std::to_string(payloads->size());
      }
    }
  }
  const auto reader_prefix = reader_side.guid_prefix();
  bool stream_thread = false;
  for (const auto& thread : utils::threads::ThreadRegistry::threads(reader_prefix)) {
    stream_thread = stream_thread || thread.name == "stream_unicast_listening";
  }
  if (!stream_thread) return "no stream listening thread";
  if (!reader_side.shutdown() || !writer_side.shutdown()) return "shutdown failed";
  if (!utils::threads::ThreadRegistry::threads(reader_prefix).empty()) return "threads left";
  return "ok";
}

TEST(TcpBridgeTest, TwoParticipantsDiscoverAndExchangeReliableDataOverTcp) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), [] { return exchange(tcp_qos(7811, 7812), tcp_qos(7812, 7811)); }));
}

// Both without a bind port: the system chooses their TCP ports, and they find each other by
// the UDP multicast announcements.
TEST(TcpBridgeTest, TwoHybridParticipantsDiscoverByMulticastAndExchangeDataOverTcp) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), [] { return exchange(hybrid_qos(), hybrid_qos()); }));
}

// Both present certificates of the one CA; each verifies the other as client and as server.
TEST(TcpBridgeTest, TwoParticipantsExchangeReliableDataOverMutualTls) {
  test_support::TempDir dir;
  const transport::tcp::tls_testing::TlsTestCerts certs;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network({}, dir.path(), [&] {
    return exchange(tls_qos(7813, 7814, certs.peer()), tls_qos(7814, 7813, certs.peer()));
  }));
}

// B's certificate comes from another CA: A refuses it as a client and cannot verify it as a
// server, so the two never learn of each other.
std::string foreign_certificate_kept_out(const transport::tcp::tls_testing::TlsTestCerts& certs) {
  auto a = DcpsBridge::create(0, tls_qos(7815, 7816, certs.peer()));
  auto b = DcpsBridge::create(0, tls_qos(7816, 7815, certs.foreign_client()));
  if (!a || !b) return "create: " + (a ? b.error() : a.error()).to_string();
  if (!(*a)->start() || !(*b)->start()) return "start failed";
  // Two SPDP periods: every announcement either way has had its chance.
  if (within(milliseconds(4500),
             [&] { return bridge_testing::knows(**a, **b) || bridge_testing::knows(**b, **a); })) {
    return "discovered across the refused certificate";
  }
  if (!(*a)->shutdown() || !(*b)->shutdown()) return "shutdown failed";
  return "ok";
}

TEST(TcpBridgeTest, ParticipantWithAnotherCasCertificateIsKeptOut) {
  test_support::TempDir dir;
  const transport::tcp::tls_testing::TlsTestCerts certs;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), [&] { return foreign_certificate_kept_out(certs); }));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
