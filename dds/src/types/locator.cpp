/*
 * Builds network locators from IP addresses, parses them from received bytes, and turns them into
 * text or a hash. Both public parsers share `read_locator` and differ only in who picks the byte
 * order. The kind decides how the 16 address bytes are shown, but parsing accepts any kind, so
 * unknown ones must still print.
 */
#include "types/locator.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/siphash.hpp"
#include "types/endian_io.hpp"

namespace zorvane::types {

namespace {

serialize::SerializeResult<Locator> read_locator(std::span<const std::uint8_t>& stream,
                                                 bool little_endian) {
  // This one check covers all 24 bytes, which is why the results below are dereferenced without a
  // test.
  if (stream.size() < kLocatorWireSize) return serialize::insufficient_data();
  // Fields are taken from a copy of the span; the caller's span moves only once the whole locator
  // has been read.
  auto rest = stream;
  Locator locator;
  // Read unsigned, then made signed: 0xFFFFFFFF becomes -1, LOCATOR_KIND_INVALID.
  locator.kind = static_cast<std::int32_t>(*take_endian_u32(rest, little_endian));
  locator.port = *take_endian_u32(rest, little_endian);
  std::copy_n(rest.begin(), 16, locator.address.begin());
  // Leaves the caller at the next locator, so a list can be read by repeated calls.
  stream = stream.subspan(kLocatorWireSize);
  return locator;
}

}  // namespace

Locator Locator::from_ipv4(std::int32_t kind, const std::array<std::uint8_t, 4>& octets,
                           std::uint32_t port) {
  // The empty braces zero all 16 bytes, which leaves bytes 0 to 11 zero once the octets are in
  // place. Equality and hashing cover those bytes too.
  Locator locator{kind, port, {}};
  std::copy(octets.begin(), octets.end(), locator.address.begin() + 12);
  return locator;
}

// The shifts take the high byte first on any host: 0x7f000001 becomes {127, 0, 0, 1}.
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

// The kind is not checked; for a kind that is not IPv4 these are simply the last four address
// bytes.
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
    // `join` only refers to the array that `ipv4_octets` returns, which lives until the end of
    // this full expression.
    return fmt::format("{}:{}:{}", kind, fmt::join(locator.ipv4_octets(), "."), locator.port);
  }
  if (locator.is_ipv6()) {
    // INET6_ADDRSTRLEN has room for the longest IPv6 text and its terminator. Starting from zeros
    // keeps the text a valid empty string should the conversion write nothing.
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, locator.address.data(), text, sizeof text);
    return fmt::format("{}:[{}]:{}", kind, text, locator.port);
  }
  // The format applies to each byte, so the address is always 32 digits with no separators.
  return fmt::format("{}:{:02x}:{}", kind, fmt::join(locator.address, ""), locator.port);
}

std::string debug_string(const Locator& locator) {
  return fmt::format("Locator {{ kind: {}, port: {}, address: [{}] }}", locator.kind, locator.port,
                     fmt::join(locator.address, ", "));
}

}  // namespace zorvane::types

std::size_t std::hash<zorvane::types::Locator>::operator()(
    const zorvane::types::Locator& locator) const noexcept {
  // Locators arrive from the network: keyed hash over the wire-order bytes.
  std::array<std::uint8_t, zorvane::types::kLocatorWireSize> bytes;
  // The array starts uninitialised, so these three stores must fill all of it: kind in bytes 0 to
  // 3, port in 4 to 7, address in 8 to 23.
  zorvane::types::store_endian_u32(bytes.data(), static_cast<std::uint32_t>(locator.kind), true);
  zorvane::types::store_endian_u32(bytes.data() + 4, locator.port, true);
  std::copy(locator.address.begin(), locator.address.end(), bytes.begin() + 8);
  return zorvane::common::table_hash(bytes);
}
