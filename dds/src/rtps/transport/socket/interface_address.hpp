#pragma once

#include <span>
#include <string>
#include <vector>

namespace zorvane::rtps::transport::socket {

// One address of one network interface, as the system lists them: the interface name (an
// alias keeps its label, "lo:1") and the address text (dotted IPv4, or the standard IPv6 form
// without scope).
struct InterfaceAddress {
  std::string name;
  std::string address;
  friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

// Every IPv4 and IPv6 address of every interface (getifaddrs), in the system's order. A
// failing enumeration answers no entries and reports nothing.
std::vector<InterfaceAddress> enumerate_interface_addresses();

// The addresses a participant announces, in the order of `interfaces`, repeated ones kept:
// loopback addresses (127.x.x.x, ::1) never, the interfaces "lo" and "lo:<alias>" only with
// `use_loopback`; then "127.0.0.1" when the list is empty or `use_loopback` is set, unless it
// is already there. Never empty.
std::vector<std::string> choose_addresses(std::span<const InterfaceAddress> interfaces,
                                          bool use_loopback);

// True for a text that is an IPv4 address in dotted form.
bool is_ipv4_text(const std::string& text);

}  // namespace zorvane::rtps::transport::socket
