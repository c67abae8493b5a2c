// Where samples keep their values and payloads their bytes: members of one name sharing a slot,
// members of another structure reached by name, member reads that fail, and the per-thread
// payload buffer reused after a large payload and for a caller's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtypes/dynamic_serialization.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::cdr::Xcdr2Reader;
using serialize::cdr::Xcdr2Writer;
using V = DynamicValue;
using VK = DynamicValueKind;

constexpr SerializationFormat kXcdr2{0, 0};
constexpr SerializationFormat kXcdr1{2, 0};

V i32(std::int32_t v) { return V::make<VK::Int32>(v); }

std::vector<std::uint8_t> final_body(void (*write)(Xcdr2Writer&)) {
  Xcdr2Writer w(true, ExtensibilityKind::Final, 64);
  write(w);
  return std::move(w).into_bytes();
}

TEST(DynamicDataSlots, MembersOfOneNameShareTheLaterMembersSlot) {
  const auto type = build_plain(struct_type("Twice", {{1, "a", prim(IdKind::Int32)},
                                                      {2, "b", prim(IdKind::Int16)},
                                                      {3, "a", prim(IdKind::Int16)}}));
  ASSERT_NE(type, nullptr);
  const auto& members = type->struct_descriptor()->members;
  EXPECT_EQ(members[0].slot, 2u);
  EXPECT_EQ(members[1].slot, 1u);
  EXPECT_EQ(members[2].slot, 2u);

  DynamicData d(type);
  ASSERT_TRUE(d.set_value("a", V::make<VK::Int16>(7)));
  EXPECT_EQ(d.member_value(members[0]), d.member_value(members[2]));
  EXPECT_EQ(d.values().size(), 1u);

  // Both members are read; the later one's value is what the name holds.
  auto payload = final_body([](Xcdr2Writer& w) {
    w.write_encapsulation_header();
    w.write_i32(5);
    w.write_i16(1);
    w.write_i16(6);
  });
  auto back = deserialize_dynamic_data(payload, type);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back->get_value("a"), V::make<VK::Int16>(6));
  EXPECT_EQ(*back->get_value("b"), V::make<VK::Int16>(1));
  EXPECT_EQ(back->values().size(), 2u);
}

TEST(DynamicDataSlots, MembersOfAnotherStructureAreReachedByName) {
  const auto mine = build_plain(
      struct_type("Mine", {{1, "x", prim(IdKind::Int32)}, {2, "y", prim(IdKind::Int32)}}));
  const auto other = build_plain(struct_type("Other", {{7, "y", prim(IdKind::Int32)}}));
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  const auto& foreign = other->struct_descriptor()->members;

  DynamicData d(mine);
  ASSERT_TRUE(d.set_value("x", i32(1)));
  ASSERT_TRUE(d.set_value("y", i32(2)));
  EXPECT_EQ(*d.member_value(foreign[0]), i32(2));
  Xcdr2Writer w(true, ExtensibilityKind::Final, 16);
  ASSERT_TRUE(serialize_struct_members(w, d, foreign));
  const auto bytes = std::move(w).into_bytes();
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 0, 0, 0}));

  DynamicData e(mine);
  auto r = Xcdr2Reader::for_payload_body(bytes, true);
  ASSERT_TRUE(deserialize_struct_members(r, foreign, e));
  EXPECT_EQ(*e.get_value("y"), i32(2));
  EXPECT_EQ(e.get_value("x"), nullptr);
  EXPECT_EQ(e.values().size(), 1u);
}

TEST(DynamicDataSlots, AMemberWhoseReadFailsKeepsWhatItHeld) {
  const auto type = build_plain(
      struct_type("Pair", {{1, "a", prim(IdKind::Int32)}, {2, "s", prim(IdKind::String8)}}));
  ASSERT_NE(type, nullptr);
  const auto& members = type->struct_descriptor()->members;
  // "a", then a string of 10 bytes of which 2 are there.
  const auto bytes = final_body([](Xcdr2Writer& w) {
    w.write_i32(5);
    w.write_u32(10);
    w.write_u8('h');
    w.write_u8('i');
  });
  struct Case {
    const char* held;  // the value of "s" before the read, if any
  };
  for (const Case& c : {Case{nullptr}, Case{"keep"}}) {
    DynamicData d(type);
    if (c.held != nullptr) {
      ASSERT_TRUE(d.set_value("s", V::make<VK::String>(std::string(c.held))));
    }
    auto r = Xcdr2Reader::for_payload_body(bytes, true);
    EXPECT_FALSE(deserialize_struct_members(r, members, d));
    EXPECT_EQ(*d.get_value("a"), i32(5));
    if (c.held == nullptr) {
      EXPECT_EQ(d.get_value("s"), nullptr);
      EXPECT_EQ(d.values().size(), 1u);
    } else {
      EXPECT_EQ(*d.get_value("s"), V::make<VK::String>(std::string(c.held)));
    }
  }
}

TEST(DynamicDataSlots, SamplesCompareByTheirValuesWhateverSlotsTheyMade) {
  const auto type =
      build_plain(struct_type("Opt", {{1, "o", prim(IdKind::Int32), MemberFlag::kOptional}}));
  ASSERT_NE(type, nullptr);
  const DynamicData fresh(type);
  DynamicData emptied(type);
  ASSERT_TRUE(emptied.set_value("o", i32(1)));
  EXPECT_FALSE(fresh == emptied);
  ASSERT_TRUE(emptied.set_value("o", V::make_optional(std::nullopt)));
  EXPECT_TRUE(fresh == emptied);
  EXPECT_TRUE(emptied.values().empty());

  // A type of another kind keeps every name by name; copies are deep.
  const auto other = build_plain(enum_type("E", 8, {{"A", 0}}));
  ASSERT_NE(other, nullptr);
  DynamicData named(other);
  ASSERT_TRUE(named.set_value("n", i32(1)));
  DynamicData copy = named;
  EXPECT_TRUE(copy == named);
  ASSERT_TRUE(copy.set_value("n", i32(2)));
  EXPECT_FALSE(copy == named);
  EXPECT_EQ(*named.get_value("n"), i32(1));
  EXPECT_FALSE(DynamicData(other) == named);
}

TEST(DynamicPayloadBuffer, PayloadsAfterALargeOneAndIntoACallersBufferAreExact) {
  auto support = DynamicTypeSupport::create(TypeObject{CompleteTypeObject(struct_type(
      "Text",
      {{1, "s", prim(IdKind::String8)},
       {2, "d", prim(IdKind::Float64)},
       {3, "b",
        TypeIdentifier::plain_sequence_small(PlainCollectionHeader{}, 0, prim(IdKind::Byte))}}))});
  ASSERT_TRUE(support);
  DynamicData small(*support);
  ASSERT_TRUE(small.set_value("s", V::make<VK::String>(std::string("ab"))));
  ASSERT_TRUE(small.set_value("d", V::make<VK::Float64>(1.5)));
  // One large payload whose buffer the thread keeps, one it drops.
  DynamicData kept(*support);
  ASSERT_TRUE(kept.set_value("s", V::make<VK::String>(std::string(1000, 'x'))));
  DynamicData large(*support);
  ASSERT_TRUE(large.set_value("s", V::make<VK::String>(std::string(100000, 'x'))));
  // One ending in a block that fills the buffer it grew: handed over though the thread could
  // keep it.
  DynamicData filled(*support);
  ASSERT_TRUE(filled.set_value("s", V::make<VK::String>(std::string("z"))));
  ASSERT_TRUE(filled.set_value("d", V::make<VK::Float64>(-4.0)));
  ASSERT_TRUE(filled.set_value("b", V::make<VK::Sequence>(DynamicList::packed<VK::Byte>(
                                        std::vector<std::uint8_t>(10000, 0x5a)))));

  for (const SerializationFormat format : {kXcdr2, kXcdr1}) {
    auto before = serialize_dynamic_data(small, format);
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(serialize_dynamic_data(kept, format));
    auto between = serialize_dynamic_data(small, format);
    ASSERT_TRUE(between) << between.error();
    EXPECT_EQ(**between, **before);
    auto handed = serialize_dynamic_data(filled, format);
    ASSERT_TRUE(handed) << handed.error();
    auto read = deserialize_dynamic_data(**handed, support->dynamic_type());
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(*read == filled);
    EXPECT_LE((*handed)->capacity() - (*handed)->size(), (*handed)->size() / 4);
    auto next = serialize_dynamic_data(small, format);
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(**next, **before);
    EXPECT_EQ((*next)->capacity(), (*next)->size());
    // A large payload is handed over as it was written, without room it does not use.
    auto big = serialize_dynamic_data(large, format);
    ASSERT_TRUE(big) << big.error();
    EXPECT_LE((*big)->capacity() - (*big)->size(), (*big)->size() / 4);
    auto after = serialize_dynamic_data(small, format);
    ASSERT_TRUE(after) << after.error();
    // The padding before "d" is zero, not what the large payload left there.
    EXPECT_EQ(**after, **before);
    EXPECT_EQ((*after)->capacity(), (*after)->size());

    const RepresentationRequest request{format.kind, 0};
    std::vector<std::uint8_t> out(500, 0xEE);
    ASSERT_TRUE(support->serialize_into(infrastructure::AnyValueRef(small), out, &request));
    EXPECT_EQ(out, **before);
    // Into the caller's buffer too, large and then small again.
    ASSERT_TRUE(support->serialize_into(infrastructure::AnyValueRef(large), out, &request));
    EXPECT_EQ(out, **big);
    ASSERT_TRUE(support->serialize_into(infrastructure::AnyValueRef(small), out, &request));
    EXPECT_EQ(out, **before);
  }

  // A failed write leaves the caller's buffer as it was.
  const auto other = build_plain(enum_type("E", 8, {{"A", 0}}));
  ASSERT_NE(other, nullptr);
  const DynamicData wrong(other);
  std::vector<std::uint8_t> out{1, 2, 3};
  EXPECT_FALSE(support->serialize_into(infrastructure::AnyValueRef(wrong), out, nullptr));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));
}

// A pooled change hands back its large buffer empty: the next large payload is written into it
// in place (no fresh block to touch), and a failed write leaves it empty with its room.
TEST(DynamicPayloadBuffer, AnEmptyLargeBufferIsWrittenInPlace) {
  auto support = DynamicTypeSupport::create(
      TypeObject{CompleteTypeObject(struct_type("Blob", {{1, "s", prim(IdKind::String8)}}))});
  ASSERT_TRUE(support);
  DynamicData large(*support);
  ASSERT_TRUE(large.set_value("s", V::make<VK::String>(std::string(100000, 'y'))));
  for (const SerializationFormat format : {kXcdr2, kXcdr1}) {
    auto expected = serialize_dynamic_data(large, format);
    ASSERT_TRUE(expected) << expected.error();
    const RepresentationRequest request{format.kind, 0};
    std::vector<std::uint8_t> roomy;
    roomy.reserve(200000);
    const std::uint8_t* storage = roomy.data();
    ASSERT_TRUE(support->serialize_into(infrastructure::AnyValueRef(large), roomy, &request));
    EXPECT_EQ(roomy, **expected);
    EXPECT_EQ(roomy.data(), storage);

    roomy.clear();
    const auto other = build_plain(enum_type("E", 8, {{"A", 0}}));
    ASSERT_NE(other, nullptr);
    const DynamicData wrong(other);
    EXPECT_FALSE(support->serialize_into(infrastructure::AnyValueRef(wrong), roomy, &request));
    EXPECT_TRUE(roomy.empty());
    EXPECT_EQ(roomy.data(), storage);
  }
}

}  // namespace
}  // namespace zorvane::xtypes
