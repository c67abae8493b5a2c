/*
 * Gives the bridge tests started pairs that know each other, plus counts of ports and threads read
 * from procfs. The counts cover a whole network namespace or process, so a body run through the
 * private-network wrapper sees no sockets of the host's namespace. Failures come back as text,
 * which the forked child passes on as its report.
 */
#include "transport/bridge_test_support.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "transport/udp_test_support.hpp"

namespace zorvane::rtps::dcps_bridge::bridge_testing {
namespace {

// The "local_address" column of /proc/net/udp{,6} is "<hex address>:<hex port>".
void read_udp_ports(const char* path, std::set<std::uint16_t>& ports) {
  std::ifstream table(path);
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot;
    std::string local;
    fields >> slot >> local;
    // The slot token, such as "0:", is read first only to get past it. From "0100007F:1CE8" the
    // part after the colon is parsed as base 16, giving port 7400.
    const auto colon = local.rfind(':');
    if (colon == std::string::npos) continue;
    ports.insert(static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
  }
}

}  // namespace

tl::expected<BridgePair, std::string> discovered_pair() {
  logic::LogicFactory logics;
  return discovered_pair(logics);
}

tl::expected<BridgePair, std::string> discovered_pair(
    entities::ports::ProtocolLogicFactory& a_logics) {
  const infrastructure::qos::DomainParticipantQos qos;
  auto a = DcpsBridge::create(0, qos, a_logics);
  auto b = DcpsBridge::create(0, qos);
  if (!a || !b) return tl::unexpected(std::string("create failed"));
  if (!(*a)->start() || !(*b)->start()) return tl::unexpected(std::string("start failed"));
  // Both directions must hold, since one bridge can learn of the other before it is known itself.
  if (!within(milliseconds(1500), [&] { return knows(**a, **b) && knows(**b, **a); })) {
    return tl::unexpected(std::string("no discovery"));
  }
  return BridgePair{std::move(*a), std::move(*b)};
}

std::set<std::uint16_t> udp_ports_in_use() {
  // A port bound in both tables, or by several sockets, appears once, so the size counts distinct
  // ports.
  std::set<std::uint16_t> ports;
  read_udp_ports("/proc/self/net/udp", ports);
  read_udp_ports("/proc/self/net/udp6", ports);
  return ports;
}

std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

std::size_t baseline_thread_count() {
  std::thread([] {}).join();
  return thread_count();
}

test_support::ChildResult run_in_private_network(const std::vector<test_support::EnvSetting>& env,
                                                 const std::filesystem::path& dir,
                                                 const std::function<std::string()>& body) {
  return test_support::run_in_child(env, dir, [&body]() -> std::string {
    // Entered before the body runs, so that sockets the body opens belong to the new namespace.
    if (auto reason = transport::udp_testing::enter_private_network(true)) {
      return "skip: " + *reason;
    }
    return body();
  });
}

}  // namespace zorvane::rtps::dcps_bridge::bridge_testing
