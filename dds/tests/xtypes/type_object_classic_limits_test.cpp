// Hostile input for the classic type-object reader: deep identifiers and counts far beyond the
// data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtypes/allocation_tracking.hpp"
#include "xtypes/classic_test_util.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_classic_reader.hpp"

namespace zorvane::xtypes {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::from_hex;
using test::largest_allocation;

// Appends b to its own copy of a, so a case can join a short hex prefix to the long chain while
// both operands stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TypeObjectClassicLimits, DeepIdentifiersAreRefusedEverywhere) {
  Bytes deep;
  // Each group of four bytes wraps one more collection around what follows, and the 0x04 pushed
  // afterwards is the innermost identifier. The chain is 400001 bytes long, so a reader that
  // recursed without a limit would go 100000 levels down.
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0x80, 0xF1, 0x00, 0x01});
  deep.push_back(0x04);
  const std::string text = "TypeIdentifier nesting exceeds 64 levels";
  struct Case {
    const char* where;
    Bytes bytes;
  } cases[] = {
      {"struct base", from_hex("f1 51 00 00 01") + deep},
      {"struct member", from_hex("f1 51 00 00 00 01 00 00 00 00 00 00 00 00 00") + deep},
      {"union discriminator", from_hex("f1 52 00 00 00 00") + deep},
      {"alias body", from_hex("f2 53 00 00 01 00 00 00 00 00 00 00 00 00 00 00") + deep},
      {"bitfield holder", from_hex("f1 55 00 00 01 00 00 00 00 00 00 00 08") + deep},
      {"custom annotation", from_hex("f2 53 00 00 01 00 00 00 00 00 01 00 00 00") + deep},
  };
  // Every prefix ends exactly where its record expects an identifier, so the chain is met from six
  // different places. Nothing follows the chain, and the exact text shows that the read stopped on
  // depth and not on data running out.
  for (const Case& c : cases) {
    auto read = TypeObject::deserialize(c.bytes);
    ASSERT_FALSE(read) << c.where;
    EXPECT_EQ(read.error().text(), text) << c.where;
  }

  // Just inside the limit reads fine.
  Bytes ok = from_hex("f1 53 00 00 00 00");
  // The final 0x04 takes one level itself, so kMaxTypeNesting - 1 wrappers bring the whole to
  // kMaxTypeNesting.
  for (int i = 0; i < kMaxTypeNesting - 1; ++i) ok.insert(ok.end(), {0x80, 0xF1, 0x00, 0x01});
  ok.push_back(0x04);
  auto read = TypeObject::deserialize(ok);
  ASSERT_TRUE(read) << read.error().to_string();
  // The alias prefix takes 6 bytes, each wrapper 4 and the innermost identifier 1, and the count
  // must cover them.
  EXPECT_EQ(read->second, ok.size());
}

TEST(TypeObjectClassicLimits, HugeCountsFailAtTheFirstMissingElementWithoutReserving) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"struct members", from_hex("f1 51 00 00 00 ff ff ff ff"),
       "Insufficient data for CommonStructMember"},
      {"enum literals", from_hex("f1 54 00 00 20 00 ff ff ff ff"),
       "Insufficient data for CommonEnumeratedLiteral"},
      {"union members", from_hex("f1 52 00 00 00 00 04 ff ff ff ff"),
       "Insufficient data for CommonUnionMember"},
      {"union labels",
       from_hex("f1 52 00 00 00 00 04 01 00 00 00 00 00 00 00 00 00 04 ff ff ff ff"),
       "Insufficient data for label_seq"},
      {"bitmask flags", from_hex("f1 59 00 00 08 00 ff ff ff ff"),
       "Insufficient data for CommonBitflag"},
      {"bitset fields", from_hex("f1 55 00 00 ff ff ff ff"),
       "Insufficient data for CommonBitfield"},
      {"custom annotations", from_hex("f2 53 00 00 01 00 00 00 00 00 ff ff ff ff"),
       "Empty data for TypeIdentifier"},
      {"annotation parameters",
       from_hex("f2 53 00 00 01 00 00 00 00 00 01 00 00 00 04 ff ff ff ff"),
       "Insufficient data for param name_hash"},
      {"type name", from_hex("f2 53 00 00 ff ff ff ff 41"),
       "Insufficient data for CompleteTypeDetail type_name"},
      {"member name",
       from_hex("f2 55 00 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 "
                "00 01 04 ff ff ff ff"),
       "Insufficient data for CompleteMemberDetail name"},
      {"string annotation value",
       from_hex("f2 53 00 00 01 00 00 00 00 00 01 00 00 00 04 01 00 00 00 01 00 00 00 0d ff ff ff "
                "ff"),
       "Insufficient data for string value"},
      {"unit",
       from_hex("f2 55 00 00 01 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 04 "
                "01 00 00 00 00 01 01 ff ff ff ff 00"),
       "Insufficient data for string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared outside the lambda so that the result outlives the measured call and can be checked
    // below.
    zorvane::serialize::SerializeResult<std::pair<TypeObject, std::size_t>> read;
    const std::size_t largest =
        largest_allocation([&] { read = TypeObject::deserialize(c.bytes); });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), c.text);
    // The inputs are a few dozen bytes at most but claim 4294967295 elements or characters.
    // Reserving even one byte for each would take almost 4 GiB.
    EXPECT_LT(largest, 4096u);
  }
}

TEST(TypeObjectClassicLimits, ListsGrowInProportionToTheData) {
  // A count of FF FF FF FF over 5000 real members: the read fails after the last of them, and
  // the list never holds more than a small multiple of what the input could fill.
  Bytes bytes = from_hex("f1 51 00 00 00 ff ff ff ff");
  // One member is 11 bytes: 4 of id, 2 of flags, 04 for int32 and 4 of name hash. With the 9 bytes
  // in front, 5000 of them make 55009 bytes.
  const Bytes member = from_hex("01 00 00 00 00 00 04 11 22 33 44");
  for (int i = 0; i < 5000; ++i) bytes.insert(bytes.end(), member.begin(), member.end());
  zorvane::serialize::SerializeResult<std::pair<TypeObject, std::size_t>> read;
  const std::size_t largest = largest_allocation([&] { read = TypeObject::deserialize(bytes); });
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "Insufficient data for CommonStructMember");
  // The bound is 880144 bytes, about 176 for each member. That leaves room for records larger in
  // memory than encoded and for a vector that grows by a factor, but not for a reservation based
  // on the count.
  EXPECT_LT(largest, 16 * bytes.size());
}

}  // namespace
}  // namespace zorvane::xtypes
