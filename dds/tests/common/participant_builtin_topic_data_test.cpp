// The participant record's parameter list: what it carries and what a received list gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builtin/topic/participant_builtin_topic_data.hpp"

namespace zorvane::builtin::topic {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ParticipantBuiltinTopicDataList, CarriesUserDataButNotTheKey) {
  ParticipantBuiltinTopicData r;
  r.key.value = {1, 2, 3};
  r.user_data.value = {0xaa};
  auto list = r.to_parameter_list();
  ASSERT_TRUE(list);
  // PL_CDR_LE; PID_USER_DATA (0x002c) with a 1-byte sequence padded to 4; PID_SENTINEL.
  const Bytes expected = {0x00, 0x03, 0x00, 0x00, 0x2c, 0x00, 0x08, 0x00, 0x01, 0x00,
                          0x00, 0x00, 0xaa, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(*list, expected);
  auto back = ParticipantBuiltinTopicData::from_parameter_list(*list);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->user_data.value, Bytes{0xaa});
  EXPECT_EQ(back->key.value, (std::array<std::uint32_t, 3>{0, 0, 0}));
}

TEST(ParticipantBuiltinTopicDataList, ParticipantGuidGivesTheKey) {
  // PID_PARTICIPANT_GUID (0x0050): prefix 00 00 00 01 | 00 00 00 02 | 00 00 00 03, entity 1c1.
  const Bytes list = {0x00, 0x03, 0x00, 0x00, 0x50, 0x00, 0x10, 0x00, 0, 0,
                      0,    1,    0,    0,    0,    2,    0,    0,    0, 3,
                      0,    0,    1,    0xc1, 0x01, 0x00, 0x00, 0x00};
  auto r = ParticipantBuiltinTopicData::from_parameter_list(list);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->key.value, (std::array<std::uint32_t, 3>{1, 2, 3}));
  EXPECT_TRUE(r->user_data.value.empty());
}

}  // namespace
}  // namespace zorvane::builtin::topic
