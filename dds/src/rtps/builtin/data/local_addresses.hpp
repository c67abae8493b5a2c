#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

#include "infrastructure/error.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::builtin::data {

enum class AddressFamily : std::uint8_t { IPv4, IPv6 };

// One IP address of this host, tagged with its family. An IPv4 address occupies the first four
// octets (network order) and the other twelve stay zero, so equal addresses compare equal.
struct LocalAddress {
  AddressFamily family = AddressFamily::IPv4;
  std::array<std::uint8_t, 16> octets{};

  static LocalAddress ipv4(const std::array<std::uint8_t, 4>& octets);
  static LocalAddress ipv6(const std::array<std::uint8_t, 16>& octets);

  friend bool operator==(const LocalAddress&, const LocalAddress&) = default;
  friend std::strong_ordering operator<=>(const LocalAddress&, const LocalAddress&) = default;
};

// The set of this host's IP addresses, shared by the whole process behind a read-write lock.
// It starts empty; the participant factory refreshes it from the network interfaces, and the
// discovery threads read it (the same-host locator rewrite). Thread-safe.
class LocalAddressSet {
 public:
  // Calls `walk(const std::vector<LocalAddress>&)` under the read lock and answers its result.
  // `walk` must not call back into the set's writers.
  template <class Walk>
  decltype(auto) read(Walk&& walk) const {
    std::shared_lock lock(mutex_);
    return std::forward<Walk>(walk)(std::as_const(addresses_));
  }

  bool contains(const LocalAddress& address) const;
  std::vector<LocalAddress> snapshot() const;

  // Replaces the set under the write lock; repeated addresses are kept once, in first order.
  void replace(std::vector<LocalAddress> addresses);
  // Replaces the set with the addresses of the network interfaces (`interface_addresses`).
  // On failure the set is left as it was.
  infrastructure::DdsResult<void> refresh();

 private:
  mutable std::shared_mutex mutex_;
  std::vector<LocalAddress> addresses_;
};

// The process-wide set, created empty on first use.
LocalAddressSet& local_addresses();

// The IPv4 and IPv6 addresses of every network interface (getifaddrs), in the order the system
// lists them, repeated ones once. Fails with `Error` "Failed to list network interfaces: " and
// the system's reason.
infrastructure::DdsResult<std::vector<LocalAddress>> interface_addresses();

// The locators of a remote participant with every one that points at this host (a loopback
// address, or an address of the local address set) turned into the loopback address of its
// family, kind and port kept; equal results are kept once, first occurrence first. Kinds other
// than UDP and TCP pass unchanged. Holds the local set's read lock for the whole walk.
std::vector<types::Locator> apply_same_host_loopback(std::span<const types::Locator> locators);

}  // namespace zorvane::rtps::builtin::data
