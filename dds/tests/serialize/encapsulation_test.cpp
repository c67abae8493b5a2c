/*
 * Feeds small byte vectors to read_encapsulation and checks what comes back. Accepted headers must
 * yield the identifier, whether the body is little-endian and whether it uses the second CDR
 * edition. Refused ones must yield the exact error text. Both tests work on literal bytes, so no
 * writer takes part.
 */
#include "serialize/cdr/encapsulation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::error_text;

TEST(Encapsulation, EditionAndByteOrderFromTheIdentifier) {
  struct Case {
    std::vector<std::uint8_t> header;
    Encapsulation expected;
  } cases[] = {
      {{0x00, 0x07, 0x00, 0x00}, {kCdr2Le, true, true}},
      {{0x00, 0x00, 0x00, 0x00}, {kCdrBe, false, false}},
      {{0x00, 0x01, 0x00, 0x00}, {kCdrLe, true, false}},
      {{0x00, 0x03, 0x00, 0x00}, {kPlCdrLe, true, false}},
      {{0x00, 0x06, 0x00, 0x00}, {kCdr2Be, false, true}},
      {{0x00, 0x08, 0x00, 0x00}, {kDCdr2Be, false, true}},
      {{0x00, 0x0b, 0x00, 0x00}, {kPlCdr2Le, true, true}},
      // Options are ignored, and the body is not looked at.
      {{0x00, 0x09, 0xff, 0xff, 0x12}, {kDCdr2Le, true, true}},
  };
  // The loop stops at the first header that is refused, because dereferencing a failed result
  // would be invalid. A wrong field is only reported, and the remaining cases still run.
  for (const auto& c : cases) {
    auto result = read_encapsulation(c.header);
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(*result, c.expected) << "id " << c.expected.id;
  }
}

TEST(Encapsulation, RefusesUnknownIdentifiersAndShortPayloads) {
  for (unsigned id = 0; id < 0x20; ++id) {
    std::vector<std::uint8_t> header{0x00, static_cast<std::uint8_t>(id), 0, 0};
    // Identifiers 0 to 3 and 6 to 11 must be accepted, while 4, 5 and 12 to 31 must be refused.
    bool known = id <= 3 || (id >= 6 && id <= 11);
    EXPECT_EQ(read_encapsulation(header).has_value(), known) << "id " << id;
  }
  std::vector<std::uint8_t> xml{0x00, 0x04, 0x00, 0x00};
  EXPECT_EQ(error_text(read_encapsulation(xml)), "Invalid encapsulation ID: 0x0004");
  // Big-endian: 01 00 is 0x0100, not 1.
  std::vector<std::uint8_t> swapped{0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(error_text(read_encapsulation(swapped)), "Invalid encapsulation ID: 0x0100");
  // These bytes already hold the known identifier 0x0001, yet the read must fail, since the two
  // option bytes belong to the header too.
  std::vector<std::uint8_t> short_payload{0x00, 0x01, 0x00};
  EXPECT_EQ(error_text(read_encapsulation(short_payload)), "Insufficient data for operation");
  EXPECT_EQ(error_text(read_encapsulation({})), "Insufficient data for operation");
}

}  // namespace
}  // namespace zorvane::serialize::cdr
