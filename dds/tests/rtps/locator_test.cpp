/*
 * Checks how locators are built, ordered, hashed, printed and read from the wire, and how
 * apply_same_host_loopback rewrites addresses of this host to loopback. The rewrite cases run as a
 * table: each one fills the process-wide address set, passes a list of locators through the
 * rewrite and compares the result with the expected list, order included. The small builders at
 * the top keep the tables short and are shared by the later tests. The wire tests pass a span that
 * the reader advances, so what is left in the span is checked as well as the value.
 */
#include "types/locator.hpp"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "rtps/builtin/data/local_addresses.hpp"

namespace zorvane::types {
namespace {

using rtps::builtin::data::apply_same_host_loopback;
using rtps::builtin::data::interface_addresses;
using rtps::builtin::data::local_addresses;
using rtps::builtin::data::LocalAddress;
using rtps::builtin::data::LocalAddressSet;
using Bytes = std::vector<std::uint8_t>;

Locator udp4(std::array<std::uint8_t, 4> a, std::uint32_t port) {
  return Locator::from_ipv4(LOCATOR_KIND_UDPv4, a, port);
}
Locator tcp4(std::array<std::uint8_t, 4> a, std::uint32_t port) {
  return Locator::from_ipv4(LOCATOR_KIND_TCPv4, a, port);
}

// The tests put this one into an address set, while kOtherV6 never enters one and so plays the
// foreign address.
constexpr std::array<std::uint8_t, 16> kLinkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0,
                                                  0,    0,    0, 0, 0, 0, 0, 1};
constexpr std::array<std::uint8_t, 16> kOtherV6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0,
                                                0,    0,    0,    0,    0, 0, 0, 9};
constexpr std::array<std::uint8_t, 16> kV6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// ::10.0.0.2 and ::127.0.0.1: IPv4 octets in an IPv6 address.
constexpr std::array<std::uint8_t, 16> kV6Of10002{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 2};
constexpr std::array<std::uint8_t, 16> kV6Of127{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};

Locator udp6(const std::array<std::uint8_t, 16>& a, std::uint32_t port) {
  return Locator::from_ipv6(LOCATOR_KIND_UDPv6, a, port);
}
Locator tcp6(const std::array<std::uint8_t, 16>& a, std::uint32_t port) {
  return Locator::from_ipv6(LOCATOR_KIND_TCPv6, a, port);
}
// Works on a copy and changes the kind alone. The address bytes stay those of an IPv4 locator, so
// a case can show that the kind decides the rewrite even when the octets would match.
Locator with_kind(Locator l, std::int32_t kind) {
  l.kind = kind;
  return l;
}

// The local set is process-wide: each test starts and ends with it empty.
class SameHostLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { local_addresses().replace({}); }
  void TearDown() override { local_addresses().replace({}); }
};

// One row of the rewrite table: `local` becomes the whole address set before the call, and
// `expected` is compared element by element, so it fixes the order of the result too.
struct RewriteCase {
  const char* what;
  std::vector<LocalAddress> local;
  std::vector<Locator> input;
  std::vector<Locator> expected;
};

TEST_F(SameHostLoopbackTest, RewritesLocalLocatorsAndDropsRepeats) {
  const auto ten = LocalAddress::ipv4({10, 0, 0, 2});
  const std::vector<RewriteCase> cases = {
      {"loopback range collapses, foreign address stays",
       {},
       {udp4({127, 0, 1, 1}, 7410), udp4({127, 0, 0, 1}, 7410), udp4({192, 168, 1, 5}, 7410)},
       {udp4({127, 0, 0, 1}, 7410), udp4({192, 168, 1, 5}, 7410)}},
      {"a local address per kind, kinds kept apart",
       {ten},
       {udp4({10, 0, 0, 2}, 7411), tcp4({10, 0, 0, 2}, 7411)},
       {udp4({127, 0, 0, 1}, 7411), tcp4({127, 0, 0, 1}, 7411)}},
      {"local address without the set is not local",
       {},
       {udp4({10, 0, 0, 2}, 7411)},
       {udp4({10, 0, 0, 2}, 7411)}},
      {"ports kept apart",
       {ten},
       {udp4({10, 0, 0, 2}, 7410), udp4({127, 0, 0, 1}, 7411), udp4({127, 0, 0, 1}, 7410)},
       {udp4({127, 0, 0, 1}, 7410), udp4({127, 0, 0, 1}, 7411)}},
      {"shared memory passes through",
       {ten},
       {with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_SHM),
        with_kind(udp4({10, 0, 0, 2}, 1), LOCATOR_KIND_SHM)},
       {with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_SHM),
        with_kind(udp4({10, 0, 0, 2}, 1), LOCATOR_KIND_SHM)}},
      {"other kinds pass through",
       {ten},
       {with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_INVALID),
        with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_RESERVED),
        with_kind(udp4({10, 0, 0, 2}, 1), 3)},
       {with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_INVALID),
        with_kind(udp4({127, 0, 0, 5}, 1), LOCATOR_KIND_RESERVED),
        with_kind(udp4({10, 0, 0, 2}, 1), 3)}},
      {"empty input", {ten}, {}, {}},
      {"one locator three times",
       {},
       {udp4({1, 2, 3, 4}, 9), udp4({1, 2, 3, 4}, 9), udp4({1, 2, 3, 4}, 9)},
       {udp4({1, 2, 3, 4}, 9)}},
      {"IPv6 local and loopback addresses",
       {LocalAddress::ipv6(kLinkLocal)},
       {udp6(kLinkLocal, 7400), udp6(kV6Loopback, 7400), tcp6(kLinkLocal, 7400),
        udp6(kOtherV6, 7400)},
       {udp6(kV6Loopback, 7400), tcp6(kV6Loopback, 7400), udp6(kOtherV6, 7400)}},
      {"IPv6 loopback without the set", {}, {tcp6(kV6Loopback, 1)}, {tcp6(kV6Loopback, 1)}},
      {"families do not mix: an IPv4 entry does not match an IPv6 locator",
       {ten},
       {udp6(kV6Of10002, 7400)},
       {udp6(kV6Of10002, 7400)}},
      {"families do not mix: an IPv6 entry does not match an IPv4 locator",
       {LocalAddress::ipv6(kV6Of10002)},
       {udp4({10, 0, 0, 2}, 7400)},
       {udp4({10, 0, 0, 2}, 7400)}},
      {"first octet 127 counts only for IPv4 kinds",
       {},
       {udp6(kV6Of127, 7400)},
       {udp6(kV6Of127, 7400)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces the set instead of adding to it, so the addresses of one case cannot make a locator
    // local in the next.
    local_addresses().replace(c.local);
    const std::vector<Locator> input = c.input;
    EXPECT_EQ(apply_same_host_loopback(input), c.expected);
    // The rewrite returns a new list; the one passed in must stay as it was.
    EXPECT_EQ(input, c.input);
  }
}

TEST_F(SameHostLoopbackTest, LongListsKeepFirstOccurrencesInOrder) {
  // Long enough to take the hashed road.
  std::vector<Locator> input;
  for (std::uint32_t i = 0; i < 60; ++i)
    input.push_back(udp4({127, 0, 0, std::uint8_t(i % 7)}, 7400 + i % 3));
  input.push_back(udp4({192, 168, 0, 1}, 7400));
  input.push_back(udp4({192, 168, 0, 1}, 7400));
  std::vector<Locator> expected = {udp4({127, 0, 0, 1}, 7400), udp4({127, 0, 0, 1}, 7401),
                                   udp4({127, 0, 0, 1}, 7402), udp4({192, 168, 0, 1}, 7400)};
  EXPECT_EQ(apply_same_host_loopback(input), expected);
}

// Uses a set of its own, so the process-wide one is not touched and the fixture is not needed.
TEST(LocalAddressesTest, ReplaceKeepsEachAddressOnceAndRefreshListsInterfaces) {
  LocalAddressSet set;
  EXPECT_TRUE(set.snapshot().empty());
  auto a = LocalAddress::ipv4({10, 0, 0, 2});
  auto b = LocalAddress::ipv6(kLinkLocal);
  set.replace({a, b, a});
  EXPECT_EQ(set.snapshot(), (std::vector<LocalAddress>{a, b}));
  EXPECT_TRUE(set.contains(a));
  // The last four bytes equal those of `a`, but the entry is IPv6: the family is part of what
  // makes two addresses equal.
  EXPECT_FALSE(set.contains(LocalAddress::ipv6(kV6Of10002)));

  auto listed = interface_addresses();
  ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
  // A refresh replaces the content, so `a` and `b` from above do not linger next to the interface
  // addresses. The comparison expects the same order as interface_addresses() and relies on the
  // interfaces staying the same between the two calls.
  ASSERT_TRUE(set.refresh().has_value());
  EXPECT_EQ(set.snapshot(), *listed);
}

TEST(LocatorTest, ConstructorsPlaceTheAddress) {
  Locator l = Locator::from_ipv4(LOCATOR_KIND_UDPv4, {192, 168, 1, 5}, 7410);
  // The integer form takes the first octet from the highest byte: 0xC0A80105 is C0, A8, 01, 05,
  // which is 192.168.1.5.
  EXPECT_EQ(l, Locator::from_ipv4(LOCATOR_KIND_UDPv4, 0xC0A80105u, 7410));
  std::array<std::uint8_t, 16> expected{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 5};
  EXPECT_EQ(l.address, expected);
  EXPECT_EQ(l.ipv4_octets(), (std::array<std::uint8_t, 4>{192, 168, 1, 5}));
  EXPECT_EQ(LOCATOR_INVALID.kind, -1);
  EXPECT_EQ(LOCATOR_INVALID.port, 0u);
  EXPECT_EQ(LOCATOR_INVALID.address, LOCATOR_ADDRESS_INVALID);
  // A default-constructed locator is the invalid one, not a usable locator with zeros in each
  // field.
  EXPECT_EQ(Locator{}, LOCATOR_INVALID);
}

TEST(LocatorTest, OrderHashAndTexts) {
  // Kind first, then port, then address.
  EXPECT_LT(udp4({9, 9, 9, 9}, 9), tcp4({1, 1, 1, 1}, 1));
  // The larger address has the smaller port, so this holds only if the port is compared before the
  // address. The line above does the same for the kind against port and address.
  EXPECT_LT(udp4({9, 9, 9, 9}, 1), udp4({1, 1, 1, 1}, 2));
  EXPECT_LT(udp4({1, 1, 1, 1}, 1), udp4({1, 1, 1, 2}, 1));
  std::unordered_set<Locator> set{udp4({1, 2, 3, 4}, 1), udp4({1, 2, 3, 4}, 1),
                                  tcp4({1, 2, 3, 4}, 1)};
  EXPECT_EQ(set.size(), 2u);

  EXPECT_EQ(to_string(udp4({127, 0, 0, 1}, 7410)), "UDPv4:127.0.0.1:7410");
  EXPECT_EQ(to_string(tcp6(kLinkLocal, 7400)), "TCPv6:[fe80::1]:7400");
  EXPECT_EQ(to_string(with_kind(udp4({1, 2, 3, 4}, 5), LOCATOR_KIND_SHM)),
            "SHM:00000000000000000000000001020304:5");
  EXPECT_EQ(locator_kind_name(99), "KIND(99)");
  EXPECT_EQ(debug_string(udp4({127, 0, 0, 1}, 7410)),
            "Locator { kind: 1, port: 7410, address: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, "
            "0, 0, 1] }");
}

// Appends the 16 address bytes A0 to AF to the 8 bytes of kind and port, which makes a full
// locator of 24 bytes. Each address byte differs, so a shifted or reversed read would show.
Bytes wire(Bytes kind_port) {
  for (std::uint8_t i = 0; i < 16; ++i) kind_port.push_back(0xA0 + i);
  return kind_port;
}

TEST(LocatorTest, ReadsTheWireFormInEitherOrder) {
  std::array<std::uint8_t, 16> address;
  for (std::uint8_t i = 0; i < 16; ++i) address[i] = 0xA0 + i;

  Bytes be = wire({0, 0, 0, 1, 0, 0, 0x1C, 0xF2});
  be.push_back(0x55);  // the next element
  std::span<const std::uint8_t> stream(be);
  // The flag says whether the numbers are little-endian. Here 0x1C 0xF2 reads as 7410, and below
  // the same port arrives as 0xF2 0x1C. The span moves past 24 of the 25 bytes and leaves the next
  // element in place.
  auto read = Locator::read_from(stream, false);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (Locator{1, 7410, address}));
  EXPECT_EQ(stream.size(), 1u);

  Bytes le = wire({0xFF, 0xFF, 0xFF, 0xFF, 0xF2, 0x1C, 0, 0});
  std::span<const std::uint8_t> le_stream(le);
  EXPECT_EQ(Locator::read_from(le_stream, true), (Locator{-1, 7410, address}));
  EXPECT_TRUE(le_stream.empty());

  // The legacy form is little-endian whatever the message says.
  std::span<const std::uint8_t> legacy(le);
  EXPECT_EQ(read_legacy_locator(legacy), (Locator{-1, 7410, address}));
  EXPECT_TRUE(legacy.empty());
}

// One byte short of a locator, in both byte orders and in the legacy form. Kind and port are
// complete, so a reader that advanced field by field would have moved the span before noticing; it
// must still show all 23 bytes.
TEST(LocatorTest, ShortInputFailsAndConsumesNothing) {
  Bytes short_bytes = wire({0, 0, 0, 1, 0, 0, 0x1C, 0xF2});
  short_bytes.pop_back();  // 23 bytes
  for (bool little : {false, true}) {
    std::span<const std::uint8_t> stream(short_bytes);
    auto read = Locator::read_from(stream, little);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), serialize::SerializeError::Kind::InsufficientData);
    EXPECT_EQ(stream.size(), 23u);
  }
  std::span<const std::uint8_t> legacy(short_bytes);
  EXPECT_FALSE(read_legacy_locator(legacy).has_value());
  EXPECT_EQ(legacy.size(), 23u);
}

}  // namespace
}  // namespace zorvane::types
