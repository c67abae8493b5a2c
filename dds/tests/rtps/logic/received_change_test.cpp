/*
 * Feeds hand-built inline QoS through received_change once per byte order and compares the
 * presentation numbers that come back with fixed expectations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "builtin/parameter_list/inline_qos.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/logic/user_reception_internal.hpp"

namespace zorvane::rtps::logic {
namespace {

namespace pl = zorvane::builtin::parameter_list;

// Takes the length from the value itself, so the two agree; the 16-bit cast would wrap past 65535
// bytes, far above the 4 and 8 used here.
pl::InlineQosParameter parameter(pl::ParameterId id, const std::vector<std::uint8_t>& value) {
  pl::InlineQosParameter p;
  p.pid = pl::pid(id);
  p.length = static_cast<std::uint16_t>(value.size());
  for (std::uint8_t b : value) p.value.push_back(b);
  return p;
}

// The coherent set and group numbers of the inline QoS are read in the submessage's byte order,
// high word first.
TEST(ReceivedChange, InlineQosNumbersFollowTheSubmessageByteOrder) {
  // Eight different bytes, so any swap shows: in little endian each 32-bit word is reversed on its
  // own (04 03 02 01, then d0 c0 b0 a0), not the eight bytes as one integer.
  const types::SequenceNumber set{0x01020304, 0xa0b0c0d0u};
  // A negative high word: -2 has the bits 0xfffffffe and must come back signed.
  const types::SequenceNumber group{-2, 0xfffffffeu};
  struct Case {
    bool little_endian;
    std::vector<std::uint8_t> set_bytes;
    std::vector<std::uint8_t> group_bytes;
  } cases[] = {
      {false,
       {0x01, 0x02, 0x03, 0x04, 0xa0, 0xb0, 0xc0, 0xd0},
       {0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff, 0xfe}},
      {true,
       {0x04, 0x03, 0x02, 0x01, 0xd0, 0xc0, 0xb0, 0xa0},
       {0xfe, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : cases) {
    pl::InlineQos qos;
    qos.parameters.push_back(parameter(pl::ParameterId::PID_COHERENT_SET, c.set_bytes));
    qos.parameters.push_back(parameter(pl::ParameterId::PID_GROUP_SEQ_NUM, c.group_bytes));
    // Not 8 bytes: not a number.
    qos.parameters.push_back(parameter(pl::ParameterId::PID_GROUP_COHERENT_SET, {1, 2, 3, 4}));
    const auto change =
        received_change({}, {0, 1}, {}, qos, c.little_endian, std::nullopt).presentation_info;
    EXPECT_EQ(change.coherent_set, set) << c.little_endian;
    EXPECT_EQ(change.group_seq_num, group) << c.little_endian;
    // The malformed parameter is present yet yields no value, and the two before it are still
    // read.
    EXPECT_EQ(change.group_coherent_set, std::nullopt) << c.little_endian;
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic
