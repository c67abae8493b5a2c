// The XCDR2 body of the participant record: user data alone, as one mutable member.

#include "builtin/topic/participant_builtin_topic_data_xcdr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::builtin::topic {
namespace {

using Bytes = std::vector<std::uint8_t>;
using serialize::cdr::ExtensibilityKind;
using serialize::cdr::Xcdr2Writer;

Bytes body_of(const ParticipantBuiltinTopicData& value, bool little_endian) {
  Xcdr2Writer w(little_endian, ExtensibilityKind::Mutable, 64);
  EXPECT_TRUE(serialize::cdr::serialize_xcdr2(value, w));
  return std::move(w).into_bytes();
}

TEST(ParticipantBuiltinTopicDataXcdr2, UserDataIsTheOnlyMember) {
  ParticipantBuiltinTopicData empty;
  empty.key.value = {1, 2, 3};  // not carried
  // DHEADER 12; EMHEADER member 0x2c with length code 3 (8 octets); user data: DHEADER 4,
  // count 0.
  EXPECT_EQ(body_of(empty, true), (Bytes{12, 0, 0, 0, 0x2c, 0, 0, 0x30, 4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(body_of(empty, false), (Bytes{0, 0, 0, 12, 0x30, 0, 0, 0x2c, 0, 0, 0, 4, 0, 0, 0, 0}));

  ParticipantBuiltinTopicData with_data;
  with_data.user_data.value = {0xaa, 0xbb, 0xcc};
  // Eleven octets of user data: length code 4 with a NEXTINT of 11.
  EXPECT_EQ(body_of(with_data, true), (Bytes{19, 0, 0, 0, 0x2c, 0, 0, 0x40, 11,   0,    0,   0,
                                             7,  0, 0, 0, 3,    0, 0, 0,    0xaa, 0xbb, 0xcc}));
}

TEST(ParticipantBuiltinTopicDataXcdr2, StartsAlignedAfterEarlierBytes) {
  // Behind an encapsulation header and one stray octet the DHEADER moves to the next multiple
  // of 4, and it counts only what follows it.
  Xcdr2Writer w(true, ExtensibilityKind::Mutable, 64);
  w.write_encapsulation_header();
  w.write_u8(0x99);
  ASSERT_TRUE(serialize::cdr::serialize_xcdr2(ParticipantBuiltinTopicData{}, w));
  EXPECT_EQ(std::move(w).into_bytes(), (Bytes{0x00, 0x0b, 0x00, 0x00, 0x99, 0, 0, 0, 12, 0, 0, 0,
                                              0x2c, 0,    0,    0x30, 4,    0, 0, 0, 0,  0, 0, 0}));
}

}  // namespace
}  // namespace zorvane::builtin::topic
