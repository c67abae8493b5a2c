/*
 * Lists the host's interface addresses as text and reduces such a list to what a participant
 * announces. The listing copies everything out of the system's structures, and the choice works on
 * plain values, so it can equally be given a list made by hand.
 */
#include "rtps/transport/socket/interface_address.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "common/ip_address.hpp"

namespace zorvane::rtps::transport::socket {
namespace {

constexpr const char* kLoopbackV4 = "127.0.0.1";

bool is_loopback_interface(const std::string& name) {
  // The colon keeps names that merely begin with "lo", such as "lowpan0", from matching.
  return name == "lo" || name.starts_with("lo:");
}

bool is_loopback_address(const std::string& text) {
  if (auto v4 = common::parse_ipv4(text)) return (*v4)[0] == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool is_ipv4_text(const std::string& text) { return common::parse_ipv4(text).has_value(); }

std::vector<InterfaceAddress> enumerate_interface_addresses() {
  std::vector<InterfaceAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const sockaddr* sa = entry->ifa_addr;
    // An interface can be listed without an address.
    if (sa == nullptr || entry->ifa_name == nullptr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET) {
      sockaddr_in in4;
      std::memcpy(&in4, sa, sizeof in4);
      inet_ntop(AF_INET, &in4.sin_addr, text, sizeof text);
    } else if (sa->sa_family == AF_INET6) {
      sockaddr_in6 in6;
      std::memcpy(&in6, sa, sizeof in6);
      inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    out.push_back({entry->ifa_name, text});
  }
  // Names and texts were copied into `out`, so nothing there points into the freed list.
  freeifaddrs(list);
  return out;
}

std::vector<std::string> choose_addresses(std::span<const InterfaceAddress> interfaces,
                                          bool use_loopback) {
  std::vector<std::string> addresses;
  for (const InterfaceAddress& entry : interfaces) {
    if (!use_loopback && is_loopback_interface(entry.name)) continue;
    if (is_loopback_address(entry.address)) continue;
    addresses.push_back(entry.address);
  }
  if ((addresses.empty() || use_loopback) &&
      std::find(addresses.begin(), addresses.end(), kLoopbackV4) == addresses.end()) {
    addresses.emplace_back(kLoopbackV4);
  }
  return addresses;
}

}  // namespace zorvane::rtps::transport::socket
