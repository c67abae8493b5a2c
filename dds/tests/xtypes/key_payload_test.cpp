// Key-only payloads (disposes, unregistrations) of the shape type that other products exchange,
// as recorded from their disposes and unregistrations: each must name the instance its samples
// name, in either byte order, with or without padding, and in the form earlier releases wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serialize/cdr_test_util.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using infrastructure::AnyValueRef;
using serialize::cdr::test::hex;
using V = DynamicValue;
using VK = DynamicValueKind;

// @appendable struct ShapeType { @key string<128> color; long x, y, shapesize;
// sequence<octet> additional_payload_size; };
DynamicTypeSupport shape_support() {
  const PlainCollectionHeader h;
  auto made = DynamicTypeSupport::create(
      complete(struct_type("ShapeType",
                           {{0, "color", TypeIdentifier::string8_small(128), kKey},
                            {1, "x", prim(IdKind::Int32)},
                            {2, "y", prim(IdKind::Int32)},
                            {3, "shapesize", prim(IdKind::Int32)},
                            {4, "additional_payload_size",
                             TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Byte))}},
                           1)));
  EXPECT_TRUE(made) << made.error().message();
  return std::move(*made);
}

DynamicData shape(const DynamicTypeSupport& s, const std::string& color) {
  DynamicData sample(s);
  EXPECT_TRUE(sample.set_value("color", V::make<VK::String>(color)));
  EXPECT_TRUE(sample.set_value("x", V::make<VK::Int32>(7)));
  return sample;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

TEST(ShapeKeyPayloads, RecordedPayloadsNameTheInstanceOfTheirColor) {
  struct Case {
    const char* what;
    std::string color;
    std::string payload;
  };
  const std::string long_color = "ORANGEPURPLE_LONG_19";
  const std::vector<Case> cases = {
      // Cyclone DDS, XCDR2: D_CDR2_LE, the key little-endian, no DHEADER, padding counted.
      {"cyclone dispose, short", "RED", "00 09 00 00 04 00 00 00 52 45 44 00"},
      {"cyclone unregister, short, 3 padding", "BLUE",
       "00 09 00 03 05 00 00 00 42 4c 55 45 00 00 00 00"},
      {"cyclone dispose, long, 3 padding", long_color,
       "00 09 00 03 15 00 00 00 4f 52 41 4e 47 45 50 55 52 50 4c 45 5f 4c 4f 4e 47 5f 31 39 00 "
       "00 00 00"},
      {"cyclone unregister, long, no padding", "GREENYELLOW_LONG_20",
       "00 09 00 00 14 00 00 00 47 52 45 45 4e 59 45 4c 4c 4f 57 5f 4c 4f 4e 47 5f 32 30 00"},
      // Big-endian forms: CDR_BE (XCDR1), CDR2_BE and D_CDR2_BE without DHEADER.
      {"xcdr1 big-endian", "BLUE", "00 00 00 03 00 00 00 05 42 4c 55 45 00 00 00 00"},
      {"xcdr1 little-endian, unpadded", "RED", "00 01 00 00 04 00 00 00 52 45 44 00"},
      {"cdr2 big-endian", "RED", "00 06 00 00 00 00 00 04 52 45 44 00"},
      {"d_cdr2 big-endian", "BLUE", "00 08 00 03 00 00 00 05 42 4c 55 45 00 00 00 00"},
      // Earlier releases: a big-endian DHEADER before the key, no padding count.
      {"old d_cdr2 with DHEADER", "BLUE", "00 08 00 00 00 00 00 09 00 00 00 05 42 4c 55 45 00"},
      {"old d_cdr2 with DHEADER, long", long_color,
       "00 08 00 00 00 00 00 19 00 00 00 15 4f 52 41 4e 47 45 50 55 52 50 4c 45 5f 4c 4f 4e 47 "
       "5f 31 39 00"},
  };
  const DynamicTypeSupport s = shape_support();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = s.deserialize_key_payload(bytes_of(c.payload));
    ASSERT_TRUE(read) << read.error().message();
    const DynamicData* key = read->get<DynamicData>();
    ASSERT_NE(key, nullptr);
    ASSERT_NE(key->get_value("color"), nullptr);
    EXPECT_EQ(*key->get_value("color"), V::make<VK::String>(c.color));
    const DynamicData sample = shape(s, c.color);
    EXPECT_EQ(s.instance_handle(read->ref()), s.instance_handle(AnyValueRef(sample)));
  }
}

TEST(ShapeKeyPayloads, WrittenWithoutDheaderPaddedAndHashUnchanged) {
  const DynamicTypeSupport s = shape_support();
  struct Case {
    RepresentationRequest request;
    std::string color;
    std::string payload;
    // The MD5 of the big-endian key (the key's bound exceeds 16 bytes): the key hash Fast DDS
    // sends in its disposes and unregistrations of these colors, which carry no payload.
    std::string hash;
  };
  const std::vector<Case> cases = {
      {{1, 1},
       "ORANGEPURPLE_LONG_20",
       "00 08 00 03 00 00 00 15 4f 52 41 4e 47 45 50 55 52 50 4c 45 5f 4c 4f 4e 47 5f 32 30 00 "
       "00 00 00",
       "9d 6c a7 91 a0 70 9a cb 0f 86 83 7d 13 b2 a4 06"},
      // XCDR1 payloads of at most 16 bytes get zero words after the key, up to 20 bytes.
      {{2, 0},
       "RED",
       "00 00 00 00 00 00 00 04 52 45 44 00 00 00 00 00 00 00 00 00",
       "d3 6d e8 65 fa c2 95 15 5f 18 df 71 57 b2 17 e6"},
      {{2, 0},
       "BLUE",
       "00 00 00 03 00 00 00 05 42 4c 55 45 00 00 00 00 00 00 00 00",
       "ca c2 17 c3 18 36 3f 8e f1 16 0e ee de f9 e8 86"},
      {{2, 0},
       "GREENYELLOW_LONG_19",
       "00 00 00 00 00 00 00 14 47 52 45 45 4e 59 45 4c 4c 4f 57 5f 4c 4f 4e 47 5f 31 39 00",
       "61 35 88 f4 e6 84 cf 93 c1 ae 14 a1 8f 56 9d e3"},
      {{1, 1},
       "RED",
       "00 08 00 00 00 00 00 04 52 45 44 00",
       "d3 6d e8 65 fa c2 95 15 5f 18 df 71 57 b2 17 e6"},
      {{1, 1},
       "BLUE",
       "00 08 00 03 00 00 00 05 42 4c 55 45 00 00 00 00",
       "ca c2 17 c3 18 36 3f 8e f1 16 0e ee de f9 e8 86"},
      {{0, 0},
       "BLUE",
       "00 06 00 03 00 00 00 05 42 4c 55 45 00 00 00 00",
       "ca c2 17 c3 18 36 3f 8e f1 16 0e ee de f9 e8 86"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const DynamicData sample = shape(s, c.color);
    auto payload = s.serialize_key_payload(AnyValueRef(sample), c.request);
    ASSERT_TRUE(payload) << payload.error().message();
    EXPECT_EQ(hex(payload->view()), c.payload);
    const auto handle = s.instance_handle(AnyValueRef(sample));
    EXPECT_TRUE(handle.is_defined);
    EXPECT_EQ(hex(handle.value), c.hash);
    auto back = s.deserialize_key_payload(payload->view());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(s.instance_handle(back->ref()), handle);
  }
}

// XCDR1 aligns 8-byte values on 8, XCDR2 (and the key hash) on 4: { @key long a; @key long
// long b; } with a = 1, b = 2.
TEST(KeyPayloadLayout, EachEditionAlignsByItsOwnRules) {
  auto made = DynamicTypeSupport::create(complete(struct_type(
      "AB", {{0, "a", prim(IdKind::Int32), kKey}, {1, "b", prim(IdKind::Int64), kKey}})));
  ASSERT_TRUE(made) << made.error().message();
  const DynamicTypeSupport& s = *made;
  DynamicData sample(s);
  ASSERT_TRUE(sample.set_value("a", V::make<VK::Int32>(1)));
  ASSERT_TRUE(sample.set_value("b", V::make<VK::Int64>(2)));
  const auto handle = s.instance_handle(AnyValueRef(sample));
  // The key's bound is 12 bytes: the hash is the XCDR2 key itself, zero-padded.
  EXPECT_EQ(hex(handle.value), "00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00");
  struct Case {
    RepresentationRequest request;
    std::string payload;
  };
  for (const Case& c :
       std::vector<Case>{{{2, 0}, "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 02"},
                         {{0, 0}, "00 06 00 00 00 00 00 01 00 00 00 00 00 00 00 02"}}) {
    auto payload = s.serialize_key_payload(AnyValueRef(sample), c.request);
    ASSERT_TRUE(payload) << payload.error().message();
    EXPECT_EQ(hex(payload->view()), c.payload);
  }
  // Both editions read back in either byte order.
  for (const char* payload : {"00 01 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00",
                              "00 07 00 00 01 00 00 00 02 00 00 00 00 00 00 00",
                              "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 02"}) {
    SCOPED_TRACE(payload);
    auto read = s.deserialize_key_payload(bytes_of(payload));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(s.instance_handle(read->ref()), handle);
  }
}

TEST(ShapeKeyPayloads, BadPayloadsFail) {
  const DynamicTypeSupport s = shape_support();
  // A padding count beyond the body, a string longer than what remains, a DHEADER-like word
  // that does not count the rest (read as a key, it is a length beyond the payload).
  for (const char* payload : {"00 09 00 03 00 00", "00 09 00 00 05 00 00 00 42 4c",
                              "00 08 00 00 00 00 00 20 00 00 00 05 42 4c 55 45 00"}) {
    SCOPED_TRACE(payload);
    EXPECT_FALSE(s.deserialize_key_payload(bytes_of(payload)));
  }
}

}  // namespace
}  // namespace zorvane::xtypes
