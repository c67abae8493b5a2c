// Reading dynamic samples: the headers and body forms of both editions, input of other
// writers (unknown members, length codes 5 to 7, extended parameter headers, longer
// objects), and the guards against hostile counts, lengths and nesting.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serialize/cdr_test_util.hpp"
#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_serialization.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using CdrBytes = serialize::cdr::test::Bytes;
using V = DynamicValue;
using VK = DynamicValueKind;
using E = ExtensibilityKind;

// "ok", or the reader's error text.
std::string read_error(const std::vector<std::uint8_t>& payload, const DynamicTypePtr& type) {
  auto r = deserialize_dynamic_data(payload, type);
  return r ? std::string("ok") : r.error();
}

DynamicData read_ok(const std::vector<std::uint8_t>& payload, const DynamicTypePtr& type) {
  auto r = deserialize_dynamic_data(payload, type);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(*r) : DynamicData(type);
}

const std::vector<MemberSpec> kTwoInts = {{1, "a", prim(IdKind::Int32)},
                                          {2, "b", prim(IdKind::Int16)}};

TEST(DynamicDataRead, EncapsulationHeader) {
  auto type = plain(kTwoInts);
  EXPECT_EQ(read_error({0x00, 0x07, 0x00}, type), "Insufficient data for encapsulation header");
  EXPECT_EQ(read_error({0x00, 0x04, 0x00, 0x00}, type), "Invalid encapsulation ID: 0x0004");
  EXPECT_EQ(read_error({0x00, 0x0C, 0x00, 0x00}, type), "Invalid encapsulation ID: 0x000C");

  // Even identifiers are big-endian; the options change nothing; XCDR1 and XCDR2 read a final
  // body alike here; a parameter-list identifier does not make a final body a list.
  struct Case {
    std::vector<std::uint8_t> payload;
  } cases[] = {
      {CdrBytes(false).raw({0x00, 0x00, 0x00, 0x00}).u32(7).u16(0xFFFE).data()},
      {CdrBytes(true).raw({0x00, 0x01, 0x12, 0x34}).u32(7).u16(0xFFFE).data()},
      {CdrBytes(true).raw({0x00, 0x03, 0x00, 0x00}).u32(7).u16(0xFFFE).data()},
      {CdrBytes(false).raw({0x00, 0x06, 0x00, 0x00}).u32(7).u16(0xFFFE).data()},
      {CdrBytes(true).raw({0x00, 0x0b, 0x00, 0x00}).u32(7).u16(0xFFFE).u32(0xDEAD).data()},
  };
  for (const Case& c : cases) {
    const DynamicData d = read_ok(c.payload, type);
    ASSERT_EQ(d.values().size(), 2u);
    EXPECT_EQ(*d.get_value("a"), i32(7));
    EXPECT_EQ(*d.get_value("b"), V::make<VK::Int16>(-2));
  }
  EXPECT_EQ(read_error({0x00, 0x01, 0x00, 0x00}, build_plain(enum_type("E", 8, {}))),
            "Expected struct type");
}

TEST(DynamicDataRead, AppendableObjectSizes) {
  auto type = plain(
      {{1, "a", prim(IdKind::Int32)}, {2, "b", prim(IdKind::Int32)}, {3, "c", prim(IdKind::Int32)}},
      E::Appendable);
  auto body = [](std::uint32_t dheader) {
    return CdrBytes().raw({0x00, 0x09, 0x00, 0x00}).u32(dheader).u32(1).u32(2).u32(3);
  };
  // A longer object (a later version of the type) is read and its tail skipped.
  const DynamicData longer = read_ok(body(16).u32(0xEEEE).data(), type);
  EXPECT_EQ(*longer.get_value("c"), i32(3));
  EXPECT_EQ(read_error(body(16).data(), type), "Insufficient data for operation");
  EXPECT_EQ(read_error(body(8).data(), type),
            "Deserialization error: Object size mismatch: read 12 bytes but DHEADER indicates 8 "
            "bytes");
}

TEST(DynamicDataRead, MutableMembersOfOtherWriters) {
  MapTypeSource source;
  const auto inner = source.add(1, struct_type("I", {{1, "v", prim(IdKind::Int32)}}, 1));
  auto type = build_with(
      source,
      struct_type("M",
                  {{1, "a", prim(IdKind::Int32)},
                   {2, "inner", inner},
                   {3, "seq", TypeIdentifier::plain_sequence_small({}, 0, prim(IdKind::Int32))},
                   {4, "wide", prim(IdKind::Int64)}},
                  2));
  ASSERT_NE(type, nullptr);
  auto payload = [](const CdrBytes& members) {
    CdrBytes b;
    b.raw({0x00, 0x0b, 0x00, 0x00}).u32(static_cast<std::uint32_t>(members.size()));
    for (std::uint8_t byte : members.data()) b.u8(byte);
    return b.data();
  };
  // Unknown ids 9 (length code 2) and 10 (code 5: NEXTINT + 4 bytes) are skipped; the nested
  // structure comes with code 5, the sequence with code 6 (4 x NEXTINT + 4), member `a` with
  // code 4 and more bytes than its value: the next member is found where its length ends.
  CdrBytes members;
  members.u32(0x20000009).u32(0xAAAA);
  members.u32(0x5000000A).u32(4).u32(0xBBBB);
  members.u32(0x50000002).u32(4).u32(42);
  members.u32(0x60000003).u32(2).u32(5).u32(6);
  members.u32(0x40000001).u32(8).u32(7).u32(0xCCCC);
  const DynamicData d = read_ok(payload(members), type);
  EXPECT_EQ(*d.get_value("a"), i32(7));
  EXPECT_EQ(d.get_value("inner")->struct_data()->get_value("v")->as_i32(), 42);
  EXPECT_EQ(*d.get_value("seq"), V::make<VK::Sequence>(std::vector<V>{i32(5), i32(6)}));
  EXPECT_EQ(d.get_value("wide"), nullptr);

  struct Failure {
    CdrBytes members;
    const char* text;
  } failures[] = {
      {CdrBytes().u32(0xA0000009).u32(1), "Unknown required member with id 9"},
      // A value that reads past the length its header gives.
      {CdrBytes().u32(0x20000004).u64(1),
       "Deserialization error: Member size mismatch: read 8 bytes but EMHEADER indicates 4 bytes"},
      {CdrBytes().u32(0x30000009).u32(1), "Insufficient data for operation"},
      {CdrBytes().u32(0x40000001).u32(100).u32(1), "Insufficient data for operation"},
      {CdrBytes().u16(1), "Insufficient data for operation"},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(read_error(payload(f.members), type), f.text) << f.text;
  }
}

TEST(DynamicDataRead, ParameterLists) {
  auto type = plain({{1, "a", prim(IdKind::Int32)},
                     {0x3F01, "far", prim(IdKind::Int16)},
                     {3, "d", prim(IdKind::Float64)}},
                    E::Mutable);
  auto list = [](std::initializer_list<std::uint32_t> words) {
    CdrBytes b;
    b.raw({0x00, 0x03, 0x00, 0x00});
    for (std::uint32_t w : words) b.u32(w);
    return b;
  };
  // An unknown member (id 9), an extended header for a short id, a value shorter than its
  // parameter, the list end and bytes after it.
  const DynamicData d = read_ok(list({0x00080009, 1, 2,               // id 9, 8 bytes
                                      0x000C3F01, 1, 8, 5, 0xFFFF,    // id 1 extended, 8 bytes
                                      0x00083F01, 0x3F01, 2, 0x0004,  // id 0x3f01 extended
                                      0x00003F02, 0xDDDD})
                                    .data(),
                                type);
  EXPECT_EQ(*d.get_value("a"), i32(5));
  EXPECT_EQ(*d.get_value("far"), V::make<VK::Int16>(4));
  EXPECT_EQ(d.get_value("d"), nullptr);

  EXPECT_EQ(read_error(list({0x00044009, 1, 0x00003F02}).data(), type),
            "Unknown required member with id 9");
  EXPECT_EQ(read_error(list({0x00040001, 1}).data(), type), "Insufficient data for operation");
  EXPECT_EQ(read_error(list({0x00100009, 1}).data(), type), "Insufficient data for operation");

  // An optional member of a final structure is a parameter; the list end there is an error.
  auto optional = plain({{1, "a", prim(IdKind::Int32), MemberFlag::kOptional}});
  EXPECT_EQ(read_error(list({0x00003F02}).data(), optional),
            "Unexpected PID_SENTINEL while reading optional field `a`");
  EXPECT_EQ(read_ok(list({0x00000001}).data(), optional).get_value("a"), nullptr);
  EXPECT_EQ(*read_ok(list({0x00080001, 3, 0}).data(), optional).get_value("a"), i32(3));
}

TEST(DynamicDataRead, ValueForms) {
  MapTypeSource source;
  const auto e8 = source.add(1, enum_type("E8", 8, {{"A", 1}, {"NEG", -1}}));
  const auto bits = source.add(2, bitset_type("B", {{"x", 0, 20}}));
  auto type = build_with(source, struct_type("V", {{1, "e", e8},
                                                   {2, "e2", e8},
                                                   {3, "c16", prim(IdKind::Char16)},
                                                   {4, "q", prim(IdKind::Float128)},
                                                   {5, "bits", bits},
                                                   {6, "ws", prim(IdKind::String16)}}));
  ASSERT_NE(type, nullptr);
  CdrBytes b;
  b.raw({0x00, 0x07, 0x00, 0x00}).u8(0xFF).u8(9).u16(0x20AC);
  b.u64(0).u64(0xC000400000000000).u32(0x000FFFFF);  // -2.5 in 16 bytes
  b.u32(2).u16(0xD83D).u16(0xDE00);
  const DynamicData d = read_ok(b.data(), type);
  EXPECT_EQ(*d.get_value("e"), V::make_enum("NEG", -1));
  // A value no literal has keeps its number and an empty name.
  EXPECT_EQ(*d.get_value("e2"), V::make_enum("", 9));
  EXPECT_EQ(*d.get_value("c16"), V::make<VK::Char8>(U'\u20AC'));
  EXPECT_EQ(*d.get_value("q"), V::make<VK::Float64>(-2.5));
  EXPECT_EQ(*d.get_value("bits"), V::make<VK::Bitset>(std::uint64_t{0xFFFFF}));
  EXPECT_EQ(*d.get_value("ws"), V::make<VK::WString>(std::string("\xF0\x9F\x98\x80")));

  CdrBytes lone;
  lone.raw({0x00, 0x07, 0x00, 0x00}).u8(1).u8(1).u16(1).zeros(16).u32(0).u32(1).u16(0xD83D);
  EXPECT_EQ(read_error(lone.data(), type), "Invalid wide character in data");
  const std::vector<std::uint8_t> bad_utf8 = {0x00, 0x07, 0x00, 0x00, 3, 0, 0, 0, 0xC3, 0x28, 0};
  EXPECT_EQ(read_error(bad_utf8, plain({{1, "s", prim(IdKind::String8)}})),
            "Invalid UTF-8 string in data");
}

TEST(DynamicDataRead, UnionForms) {
  MapTypeSource source;
  std::vector<UnionMemberSpec> branches = {{5, "a", prim(IdKind::Int8), {1}},
                                           {6, "b", prim(IdKind::Int32), {2}}};
  const auto mut = source.add(1, union_type("M", prim(IdKind::Int32), branches, 2));
  auto type = build_with(source, struct_type("S", {{1, "u", mut}}));
  ASSERT_NE(type, nullptr);
  auto payload = [](std::uint32_t first_id, std::uint32_t branch_id) {
    return CdrBytes()
        .raw({0x00, 0x07, 0x00, 0x00})
        .u32(16)
        .u32(0x20000000 | first_id)
        .u32(2)
        .u32(0x20000000 | branch_id)
        .u32(0xFFFFFFFF)
        .data();
  };
  // The branch may be named by its member id or by its position.
  for (std::uint32_t branch_id : {6u, 2u}) {
    const DynamicData d = read_ok(payload(0, branch_id), type);
    EXPECT_EQ(*d.get_value("u"), V::make_union(i32(2), i32(-1))) << branch_id;
  }
  EXPECT_EQ(read_error(payload(1, 6), type), "expected union discriminator member id 0, got 1");
  const auto unlisted =
      CdrBytes().raw({0x00, 0x07, 0x00, 0x00}).u32(8).u32(0x20000000).u32(3).data();
  EXPECT_EQ(read_error(unlisted, type), "no union member matches discriminator 3");
}

TEST(DynamicDataRead, CountsAreBoundedByTheInput) {
  MapTypeSource source;
  const auto empty = source.add(1, struct_type("Empty", {}));
  auto type = build_with(
      source,
      struct_type("C",
                  {{1, "seq", TypeIdentifier::plain_sequence_large({}, 0, prim(IdKind::Int32))},
                   {2, "few", TypeIdentifier::plain_sequence_small({}, 3, empty)},
                   {3, "many", TypeIdentifier::plain_sequence_large({}, 0, empty)},
                   {4, "huge",
                    TypeIdentifier::plain_array_large({}, {65536, 65536}, prim(IdKind::Int8))}}));
  ASSERT_NE(type, nullptr);
  auto payload = [](std::uint32_t seq, std::uint32_t few, std::uint32_t many) {
    // Sequences of structures carry a DHEADER; these elements take no bytes.
    return CdrBytes()
        .raw({0x00, 0x07, 0x00, 0x00})
        .u32(seq)
        .u32(4)
        .u32(few)
        .u32(4)
        .u32(many)
        .data();
  };
  EXPECT_EQ(read_error(payload(0xFFFFFFFF, 0, 0), type), "Insufficient data for operation");
  // Elements that take no bytes: at most the bound, and never a count that drives a long loop.
  EXPECT_EQ(read_error(payload(0, 4, 0), type), "sequence length 4 exceeds its bound 3");
  EXPECT_EQ(read_error(payload(0, 0, 0xFFFFFFFF), type),
            "4294967295 elements without content exceed the limit of 65536");
  // Arrays: the product in 64 bits; a count the bytes cannot hold is refused before anything
  // is made of it.
  EXPECT_EQ(read_error(payload(0, 3, 2), type),
            "array dimensions overflow element count: [65536, 65536]");
  auto wide =
      build_with(source, struct_type("W", {{5, "wide",
                                            TypeIdentifier::plain_array_large(
                                                {}, {65536, 65535}, prim(IdKind::Int32))}}));
  EXPECT_EQ(read_error(CdrBytes().raw({0x00, 0x07, 0x00, 0x00}).u32(1).data(), wide),
            "Insufficient data for operation");
}

TEST(DynamicDataRead, SharedTypePartsAreNotWalkedOverAndOver) {
  // Each level holds the one below twice: 2^40 paths through a type of 41 structures. Sizing
  // the elements of an empty sequence of it must not follow every path.
  MapTypeSource source;
  TypeIdentifier level = source.add(1, struct_type("L0", {}));
  for (std::uint8_t i = 1; i <= 40; ++i) {
    level = source.add(static_cast<std::uint8_t>(i + 1),
                       struct_type("L" + std::to_string(i), {{1, "a", level}, {2, "b", level}}));
  }
  auto type = build_with(
      source, struct_type("Top", {{1, "s", TypeIdentifier::plain_sequence_small({}, 0, level)}}));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(read_error(CdrBytes().raw({0x00, 0x07, 0x00, 0x00}).u32(4).u32(0).data(), type), "ok");
}

// Sequences of sequences `levels` deep around an Int32.
TypeIdentifier nested_sequences(int levels) {
  TypeIdentifier id = prim(IdKind::Int32);
  for (int i = 0; i < levels; ++i) id = TypeIdentifier::plain_sequence_small({}, 0, id);
  return id;
}

TEST(DynamicDataRead, NestingIsBounded) {
  for (const auto& [levels, expected] : std::vector<std::pair<int, std::string>>{
           {90, "ok"}, {150, "Value nesting exceeds 100 levels"}}) {
    auto type = plain({{1, "deep", nested_sequences(levels)}});
    ASSERT_NE(type, nullptr);
    // From the inside out: one Int32, then per level a count of 1, behind a DHEADER when the
    // elements are sequences themselves.
    std::vector<std::uint8_t> body = CdrBytes().u32(1).u32(7).data();
    for (int i = 1; i < levels; ++i) {
      CdrBytes level;
      level.u32(static_cast<std::uint32_t>(body.size() + 4)).u32(1);
      for (std::uint8_t byte : body) level.u8(byte);
      body = level.data();
    }
    CdrBytes b;
    b.raw({0x00, 0x07, 0x00, 0x00});
    for (std::uint8_t byte : body) b.u8(byte);
    EXPECT_EQ(read_error(b.data(), type), expected) << levels;
  }
}

TEST(DynamicDataRead, DelimitedCollectionsSkipWhatTheyDoNotUse) {
  // A sequence of strings carries a DHEADER in XCDR2; bytes it covers beyond the elements
  // are skipped.
  auto type =
      plain({{1, "names", TypeIdentifier::plain_sequence_small({}, 0, prim(IdKind::String8))},
             {2, "after", prim(IdKind::Int32)}});
  CdrBytes b;
  b.raw({0x00, 0x07, 0x00, 0x00}).u32(14).u32(1).u32(2).raw({'x', 0}).u32(0xEEEE).u16(0).u32(9);
  const DynamicData d = read_ok(b.data(), type);
  EXPECT_EQ(*d.get_value("names"),
            V::make<VK::Sequence>(std::vector<V>{V::make<VK::String>(std::string("x"))}));
  EXPECT_EQ(*d.get_value("after"), i32(9));
}

}  // namespace
}  // namespace zorvane::xtypes
