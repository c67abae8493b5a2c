#include "types/guid_prefix.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "types/guid_prefix_internal.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::types {
namespace {

using namespace std::chrono_literals;

// The 28 hashed bytes are t (16, LE), pid (4, LE), stack address (8, LE); the hash below is
// CPython's SipHash-1-3 of those bytes:
// 998877665544332211000000000000000403020178563412fd7f0000 -> 0x91d6f9dbd40fe7f1.
TEST(GuidPrefix, LayoutOfTheHashedInputs) {
  const unsigned __int128 t = (static_cast<unsigned __int128>(0x11) << 64) | 0x2233445566778899ULL;
  const GuidPrefix p = make_guid_prefix(t, 0x01020304, 0x00007ffd12345678ULL);
  const GuidPrefix expected{
      {0x01, 0xF0, 0xf1, 0xe7, 0x0f, 0xd4, 0xdb, 0xf9, 0xd6, 0x91, 0x22, 0x11}};
  EXPECT_EQ(p, expected) << debug_string(p);
}

TEST(GuidPrefix, GeneratedFromTheReplaceableClock) {
  struct Case {
    std::chrono::nanoseconds realtime;
    std::uint8_t byte10;
  } cases[] = {
      {1'700'000'000'123'456'789ns, 0x17},  // 0x17979cfe3d85cd15
      {0x7fffffffffffffffns, 0x7f},
      {0ns, 0},
      {-1s, 0},  // before the epoch t counts as 0
  };
  for (const auto& c : cases) {
    common::ManualClock fake(0ns, c.realtime);
    common::ScopedClockOverride use(fake);
    const GuidPrefix p = generate_guid_prefix();
    SCOPED_TRACE(debug_string(p));
    EXPECT_EQ(p[0], kVendorId[0]);
    EXPECT_EQ(p[1], kVendorId[1]);
    EXPECT_EQ(p[10], c.byte10);
    EXPECT_EQ(p[11], 0);  // bits 64-71 of a 64-bit clock reading
  }
}

TEST(GuidPrefix, PrefixesOfOneProcessDiffer) {
  const GuidPrefix a = generate_guid_prefix();
  const GuidPrefix b = generate_guid_prefix();
  EXPECT_NE(a, b);

  // With the clock frozen, the stack address still tells threads apart.
  common::ManualClock frozen(0ns, 1'700'000'000s);
  common::ScopedClockOverride use(frozen);
  GuidPrefix here = generate_guid_prefix();
  GuidPrefix there;
  std::thread([&] { there = generate_guid_prefix(); }).join();
  EXPECT_NE(here, there);
}

TEST(GuidPrefix, DiagnosticFormAndHash) {
  GuidPrefix p{};
  p[0] = 1;
  p[1] = 240;
  p[11] = 255;
  EXPECT_EQ(debug_string(p), "[1, 240, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255]");
  GuidPrefix q = p;
  EXPECT_EQ(std::hash<GuidPrefix>{}(p), std::hash<GuidPrefix>{}(q));
  q[5] = 1;
  EXPECT_NE(std::hash<GuidPrefix>{}(p), std::hash<GuidPrefix>{}(q));
  EXPECT_LT(p, q);
}

}  // namespace
}  // namespace zorvane::types
