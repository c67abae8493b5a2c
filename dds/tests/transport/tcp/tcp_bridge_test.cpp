// Two DCPS bridges of one process on the TCP transport, each on its own port with the other as
// its initial peer, and two on the hybrid transport: they discover each other, exchange
// reliable user data, and the shut-down joins the stream listening thread. With mutual TLS the
// same exchange runs encrypted, and a participant whose certificate another CA issued is kept
// out.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/tcp/tcp_bridge_support.hpp"
#include "transport/tls/tls_test_certs.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

namespace infra = zorvane::infrastructure;
using bridge_testing::tcp_qos;
using bridge_testing::within;
using std::chrono::milliseconds;

constexpr const char* kTcpTopic = "TcpStream";
constexpr int kTcpSamples = 20;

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

  auto pair = bridge_testing::ReliablePair::create(writer_side, reader_side, kTcpTopic);
  if (!pair) return pair.error();
  if (!within(milliseconds(8000), [&] { return pair->matched(); })) return "no match";
  if (!pair->write(kTcpSamples)) return "write";
  within(milliseconds(8000), [&] { return pair->payloads().size() >= kTcpSamples; });
  if (auto order = pair->check_in_order(kTcpSamples); order != "ok") return order;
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
