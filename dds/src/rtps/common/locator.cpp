/*
 * Converts locators between wire bytes, address octets and text, and rewrites those that point at
 * this host to loopback. Both wire readers share one bounds-checked routine. The loopback pass
 * compares each locator with the local address list, then drops repeats, using the hash defined at
 * the end for long lists. IPv4 addresses sit in the last four of the sixteen address bytes
 * throughout.
 */
#include "rtps/common/locator.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "rtps/common/endian_io.hpp"
#include "rtps/common/local_addresses.hpp"

namespace zorvane::rtps::common {

namespace {

constexpr std::array<std::uint8_t, 16> kIpv4Loopback{0, 0, 0, 0, 0,   0, 0, 0,
                                                     0, 0, 0, 0, 127, 0, 0, 1};
constexpr std::array<std::uint8_t, 16> kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                     0, 0, 0, 0, 0, 0, 0, 1};

// Layout: kind in 4 bytes, port in 4, address in 16. The byte order applies to kind and port only;
// the address is copied as it stands. Parsing works on a copy of the span, so on short input the
// caller's stream has not moved.
serialize::SerializeResult<Locator> read_locator(std::span<const std::uint8_t>& stream,
                                                 bool little_endian) {
  if (stream.size() < kLocatorWireSize) return serialize::insufficient_data();
  auto rest = stream;
  Locator locator;
  // The size check above covers both reads, so their results are dereferenced without a test.
  locator.kind = static_cast<std::int32_t>(*take_endian_u32(rest, little_endian));
  locator.port = *take_endian_u32(rest, little_endian);
  std::copy_n(rest.begin(), 16, locator.address.begin());
  stream = stream.subspan(kLocatorWireSize);
  return locator;
}

bool points_at_this_host(const Locator& locator, const std::vector<LocalAddress>& local) {
  if (locator.is_ipv4()) {
    if (locator.address[12] == 127) return true;
    auto address = LocalAddress::ipv4(locator.ipv4_octets());
    return std::find(local.begin(), local.end(), address) != local.end();
  }
  if (locator.is_ipv6()) {
    if (locator.address == kIpv6Loopback) return true;
    auto address = LocalAddress::ipv6(locator.address);
    return std::find(local.begin(), local.end(), address) != local.end();
  }
  // Kinds that are neither IPv4 nor IPv6 never match, so apply_same_host_loopback leaves their
  // address alone.
  return false;
}

// Lists of a few locators are searched directly; longer ones (they come from the network)
// through a hash set, so the walk stays linear.
constexpr std::size_t kLinearSearchLimit = 16;

}  // namespace

Locator Locator::from_ipv4(std::int32_t kind, const std::array<std::uint8_t, 4>& octets,
                           std::uint32_t port) {
  Locator locator{kind, port, {}};
  // The first twelve address bytes stay zero.
  std::copy(octets.begin(), octets.end(), locator.address.begin() + 12);
  return locator;
}

// The most significant byte is the first octet: 0xC0A80105 becomes 192.168.1.5.
Locator Locator::from_ipv4(std::int32_t kind, std::uint32_t address, std::uint32_t port) {
  return from_ipv4(
      kind,
      {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)},
      port);
}

Locator Locator::from_ipv6(std::int32_t kind, const std::array<std::uint8_t, 16>& address,
                           std::uint32_t port) {
  return Locator{kind, port, address};
}

// The kind is not checked; the result is meaningful only for an IPv4 locator.
std::array<std::uint8_t, 4> Locator::ipv4_octets() const {
  return {address[12], address[13], address[14], address[15]};
}

serialize::SerializeResult<Locator> Locator::read_from(std::span<const std::uint8_t>& stream,
                                                       bool little_endian) {
  return read_locator(stream, little_endian);
}

serialize::SerializeResult<Locator> read_legacy_locator(std::span<const std::uint8_t>& bytes) {
  return read_locator(bytes, true);
}

std::vector<Locator> apply_same_host_loopback(std::span<const Locator> locators) {
  return local_addresses().read([&](const std::vector<LocalAddress>& local) {
    std::vector<Locator> out;
    out.reserve(locators.size());
    std::unordered_set<Locator> seen;
    // Chosen once from the input length: 16 locators still search the output directly, 17 use the
    // set. The set stays empty in the direct case.
    bool hashed = locators.size() > kLinearSearchLimit;
    for (Locator locator : locators) {
      if (points_at_this_host(locator, local)) {
        locator.address = locator.is_ipv4() ? kIpv4Loopback : kIpv6Loopback;
      }
      bool repeated = hashed ? !seen.insert(locator).second
                             : std::find(out.begin(), out.end(), locator) != out.end();
      if (!repeated) out.push_back(locator);
    }
    return out;
  });
}

std::string locator_kind_name(std::int32_t kind) {
  switch (kind) {
    case LOCATOR_KIND_INVALID:
      return "INVALID";
    case LOCATOR_KIND_RESERVED:
      return "RESERVED";
    case LOCATOR_KIND_UDPv4:
      return "UDPv4";
    case LOCATOR_KIND_UDPv6:
      return "UDPv6";
    case LOCATOR_KIND_TCPv4:
      return "TCPv4";
    case LOCATOR_KIND_TCPv6:
      return "TCPv6";
    case LOCATOR_KIND_SHM:
      return "SHM";
    default:
      return fmt::format("KIND({})", kind);
  }
}

std::string to_string(const Locator& locator) {
  std::string kind = locator_kind_name(locator.kind);
  if (locator.is_ipv4()) {
    return fmt::format("{}:{}:{}", kind, fmt::join(locator.ipv4_octets(), "."), locator.port);
  }
  if (locator.is_ipv6()) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, locator.address.data(), text, sizeof text);
    return fmt::format("{}:[{}]:{}", kind, text, locator.port);
  }
  return fmt::format("{}:{:02x}:{}", kind, fmt::join(locator.address, ""), locator.port);
}

std::string debug_string(const Locator& locator) {
  return fmt::format("Locator {{ kind: {}, port: {}, address: [{}] }}", locator.kind, locator.port,
                     fmt::join(locator.address, ", "));
}

}  // namespace zorvane::rtps::common

std::size_t std::hash<zorvane::rtps::common::Locator>::operator()(
    const zorvane::rtps::common::Locator& locator) const noexcept {
  // Locators arrive from the network: keyed hash over the wire-order bytes.
  std::array<std::uint8_t, zorvane::rtps::common::kLocatorWireSize> bytes;
  // Kind and port are stored in a fixed byte order, and the cast keeps the bits of a negative
  // kind.
  zorvane::rtps::common::store_endian_u32(bytes.data(), static_cast<std::uint32_t>(locator.kind),
                                          true);
  zorvane::rtps::common::store_endian_u32(bytes.data() + 4, locator.port, true);
  std::copy(locator.address.begin(), locator.address.end(), bytes.begin() + 8);
  return zorvane::common::table_hash(bytes);
}
