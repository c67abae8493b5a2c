#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>  // declares std::hash
#include <vector>

#include "serialize/error.hpp"

namespace zorvane::types {

inline constexpr std::int32_t LOCATOR_KIND_INVALID = -1;
inline constexpr std::int32_t LOCATOR_KIND_RESERVED = 0;
inline constexpr std::int32_t LOCATOR_KIND_UDPv4 = 1;
inline constexpr std::int32_t LOCATOR_KIND_UDPv6 = 2;
inline constexpr std::int32_t LOCATOR_KIND_TCPv4 = 4;
inline constexpr std::int32_t LOCATOR_KIND_TCPv6 = 8;
inline constexpr std::int32_t LOCATOR_KIND_SHM = 16;

inline constexpr std::uint32_t LOCATOR_PORT_INVALID = 0;
inline constexpr std::array<std::uint8_t, 16> LOCATOR_ADDRESS_INVALID{};

// Size of the wire form: kind, port, address.
inline constexpr std::size_t kLocatorWireSize = 24;

// Where an RTPS endpoint can be reached. An IPv6 address fills the 16 bytes in network order;
// an IPv4 address occupies bytes 12 to 15 (byte 12 the first octet) after twelve zero bytes.
// Ordered by kind, port, then the address bytes.
struct Locator {
  std::int32_t kind = LOCATOR_KIND_INVALID;
  std::uint32_t port = LOCATOR_PORT_INVALID;
  std::array<std::uint8_t, 16> address{};

  // An IPv4 locator of `kind`; the address as octets ({127, 0, 0, 1}) or as a host-order
  // number (0x7f000001).
  static Locator from_ipv4(std::int32_t kind, const std::array<std::uint8_t, 4>& octets,
                           std::uint32_t port);
  static Locator from_ipv4(std::int32_t kind, std::uint32_t address, std::uint32_t port);
  static Locator from_ipv6(std::int32_t kind, const std::array<std::uint8_t, 16>& address,
                           std::uint32_t port);

  // True for UDPv4 and TCPv4, the kinds whose address is IPv4.
  bool is_ipv4() const { return kind == LOCATOR_KIND_UDPv4 || kind == LOCATOR_KIND_TCPv4; }
  // True for UDPv6 and TCPv6.
  bool is_ipv6() const { return kind == LOCATOR_KIND_UDPv6 || kind == LOCATOR_KIND_TCPv6; }
  // Bytes 12 to 15.
  std::array<std::uint8_t, 4> ipv4_octets() const;

  // Reads kind, port (swapped for big-endian) and address (never swapped) from the front of
  // `stream`, which then starts after them. Fewer than 24 bytes: the end-of-input error, and
  // `stream` is unchanged.
  static serialize::SerializeResult<Locator> read_from(std::span<const std::uint8_t>& stream,
                                                       bool little_endian);

  friend bool operator==(const Locator&, const Locator&) = default;
  friend std::strong_ordering operator<=>(const Locator&, const Locator&) = default;
};

inline constexpr Locator LOCATOR_INVALID{};

// The legacy parsers' form: kind and port little-endian whatever the message says; otherwise
// as `Locator::read_from`.
serialize::SerializeResult<Locator> read_legacy_locator(std::span<const std::uint8_t>& bytes);

// Name of a kind for log texts: "UDPv4", "UDPv6", "TCPv4", "TCPv6", "SHM", "INVALID",
// "RESERVED", or "KIND(<n>)" for any other.
std::string locator_kind_name(std::int32_t kind);

// Display form for log texts: "UDPv4:127.0.0.1:7410", "UDPv6:[::1]:7410", and for other
// kinds the 16 address bytes in hexadecimal ("SHM:000...0:7410").
std::string to_string(const Locator& locator);

// Diagnostic form: "Locator { kind: 1, port: 7410, address: [0, ..., 127, 0, 0, 1] }".
std::string debug_string(const Locator& locator);

}  // namespace zorvane::types

template <>
struct std::hash<zorvane::types::Locator> {
  std::size_t operator()(const zorvane::types::Locator& locator) const noexcept;
};
