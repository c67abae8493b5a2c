/*
 * Collects this host's interface addresses into a process-wide set and uses it to turn locators
 * that lead back to this host into loopback ones. A refresh queries the system first and swaps the
 * result in under the write lock, while the rewrite walks a remote participant's locators under
 * the read lock. Until the first successful refresh or replace the set is empty, so only loopback
 * locators are recognised as local.
 */
#include "rtps/builtin/data/local_addresses.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

namespace zorvane::rtps::builtin::data {

namespace {

using types::Locator;

// A locator keeps an IPv4 address in its last four octets, hence the 127 at index 12.
constexpr std::array<std::uint8_t, 16> kIpv4Loopback{0, 0, 0, 0, 0,   0, 0, 0,
                                                     0, 0, 0, 0, 127, 0, 0, 1};
constexpr std::array<std::uint8_t, 16> kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};

// Answers true only for IPv4 and IPv6 locators, which the rewrite below relies on when it picks
// the loopback address.
bool points_at_this_host(const Locator& locator, const std::vector<LocalAddress>& local) {
  if (locator.is_ipv4()) {
    // The first octet alone decides, so the whole 127 block counts as this host without a look at
    // the set.
    if (locator.address[12] == 127) return true;
    auto address = LocalAddress::ipv4(locator.ipv4_octets());
    return std::find(local.begin(), local.end(), address) != local.end();
  }
  if (locator.is_ipv6()) {
    if (locator.address == kIpv6Loopback) return true;
    auto address = LocalAddress::ipv6(locator.address);
    return std::find(local.begin(), local.end(), address) != local.end();
  }
  return false;
}

// Lists of a few locators are searched directly; longer ones (they come from the network)
// through a hash set, so the walk stays linear.
constexpr std::size_t kLinearSearchLimit = 16;

void push_unique(std::vector<LocalAddress>& out, const LocalAddress& address) {
  if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
}

}  // namespace

LocalAddress LocalAddress::ipv4(const std::array<std::uint8_t, 4>& octets) {
  LocalAddress address{AddressFamily::IPv4, {}};
  // The IPv4 octets go to the front here, unlike in a locator, so the two 16-byte arrays must not
  // be compared directly.
  std::copy(octets.begin(), octets.end(), address.octets.begin());
  return address;
}

LocalAddress LocalAddress::ipv6(const std::array<std::uint8_t, 16>& octets) {
  return LocalAddress{AddressFamily::IPv6, octets};
}

bool LocalAddressSet::contains(const LocalAddress& address) const {
  return read([&](const std::vector<LocalAddress>& all) {
    return std::find(all.begin(), all.end(), address) != all.end();
  });
}

std::vector<LocalAddress> LocalAddressSet::snapshot() const {
  // The lambda returns by value, so the copy is made while the lock is held and no reference to
  // the guarded vector escapes.
  return read([](const std::vector<LocalAddress>& all) { return all; });
}

void LocalAddressSet::replace(std::vector<LocalAddress> addresses) {
  std::vector<LocalAddress> unique;
  unique.reserve(addresses.size());
  for (const auto& a : addresses) push_unique(unique, a);
  // Taken only after the duplicates are removed, so readers are not held up by that quadratic
  // search.
  std::unique_lock lock(mutex_);
  addresses_ = std::move(unique);
}

infrastructure::DdsResult<void> LocalAddressSet::refresh() {
  auto addresses = interface_addresses();
  if (!addresses) return tl::unexpected(addresses.error());
  replace(std::move(*addresses));
  return {};
}

LocalAddressSet& local_addresses() {
  static LocalAddressSet set;
  return set;
}

infrastructure::DdsResult<std::vector<LocalAddress>> interface_addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    // Saved at once, because building the message may allocate and overwrite errno.
    int error = errno;
    return infrastructure::fail_with(std::string("Failed to list network interfaces: ") +
                                     std::strerror(error));
  }
  std::vector<LocalAddress> out;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    const sockaddr* sa = entry->ifa_addr;
    // getifaddrs may list an interface without an address, and reading its family would then
    // dereference null.
    if (sa == nullptr) continue;
    if (sa->sa_family == AF_INET) {
      sockaddr_in in4;
      // Copied into a local of the right type, which avoids reading the generic sockaddr through a
      // pointer to another struct.
      std::memcpy(&in4, sa, sizeof in4);
      std::array<std::uint8_t, 4> octets;
      std::memcpy(octets.data(), &in4.sin_addr, 4);
      push_unique(out, LocalAddress::ipv4(octets));
    } else if (sa->sa_family == AF_INET6) {
      sockaddr_in6 in6;
      std::memcpy(&in6, sa, sizeof in6);
      std::array<std::uint8_t, 16> octets;
      std::memcpy(octets.data(), &in6.sin6_addr, 16);
      push_unique(out, LocalAddress::ipv6(octets));
    }
  }
  // The results are copies, so the system's list can go before they are returned.
  freeifaddrs(list);
  return out;
}

std::vector<Locator> apply_same_host_loopback(std::span<const Locator> locators) {
  return local_addresses().read([&](const std::vector<LocalAddress>& local) {
    std::vector<Locator> out;
    out.reserve(locators.size());
    std::unordered_set<Locator> seen;
    // Chosen once from the input length: 16 locators are searched directly, 17 use the hash set.
    bool hashed = locators.size() > kLinearSearchLimit;
    for (Locator locator : locators) {
      if (points_at_this_host(locator, local)) {
        // Anything not IPv4 must be IPv6 at this point, as other kinds never pass the test above.
        locator.address = locator.is_ipv4() ? kIpv4Loopback : kIpv6Loopback;
      }
      // Runs after the rewrite, so two different addresses of this host with the same kind and
      // port collapse into one loopback locator. The insert reports false for a locator already
      // seen.
      bool repeated = hashed ? !seen.insert(locator).second
                             : std::find(out.begin(), out.end(), locator) != out.end();
      if (!repeated) out.push_back(locator);
    }
    return out;
  });
}

}  // namespace zorvane::rtps::builtin::data
