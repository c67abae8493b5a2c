// Flat structures (plain primitives, strings and packed sequences of primitives, final or
// appendable) are written by a plan made with the type instead of the general walk. Both payload
// writers must give the general walk's bytes on every sample, whether the plan takes it or leaves
// it to the walk: every value kind at every alignment in both editions, empty sequences, values
// beyond their bounds, and the samples the plan must refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "serialize/cdr/representation_id.hpp"
#include "xtypes/dynamic_flat_fixture.hpp"
#include "xtypes/dynamic_flat_write_internal.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes::flat_write_test {
namespace {

using namespace test;
using V = DynamicValue;
using VK = DynamicValueKind;
using E = ExtensibilityKind;

// The general walk, as the payload writers run it for a type without a plan.
std::vector<std::uint8_t> walk_payload(const DynamicData& sample, SerializationFormat format) {
  if (format.is_xcdr1()) {
    serialize::cdr::Xcdr1Writer w(serialize::cdr::kCdrLe, false, 256);
    EXPECT_TRUE(serialize_struct_xcdr1(w, sample));
    return std::move(w).into_bytes();
  }
  serialize::cdr::Xcdr2Writer w(true, sample.dynamic_type()->extensibility(), 256);
  w.write_encapsulation_header();
  EXPECT_TRUE(serialize_struct_xcdr2(w, sample));
  return std::move(w).into_bytes();
}

// Whether the plan writes `sample` in `format`.
bool plan_takes(const DynamicData& sample, SerializationFormat format) {
  const FlatWritePlan* plan = sample.dynamic_type()->flat_write_plan();
  return plan != nullptr && flat_payload_size(*plan, sample, format.is_xcdr1()) != 0;
}

// Both payload writers against the walk; `into` starts longer than the payload and dirty, and
// then as a large empty buffer, as a pooled change's is.
void expect_walk_bytes(const DynamicData& sample, SerializationFormat format,
                       const std::string& label) {
  const std::vector<std::uint8_t> expected = walk_payload(sample, format);
  auto shared = serialize_dynamic_data(sample, format);
  ASSERT_TRUE(shared) << label << ": " << shared.error();
  EXPECT_EQ(**shared, expected) << label;
  std::vector<std::uint8_t> into(expected.size() + 64, 0xEE);
  ASSERT_TRUE(serialize_dynamic_data_into(sample, format, into)) << label;
  EXPECT_EQ(into, expected) << label << " into a dirty buffer";
  std::vector<std::uint8_t> pooled;
  pooled.reserve(128 * 1024);
  ASSERT_TRUE(serialize_dynamic_data_into(sample, format, pooled)) << label;
  EXPECT_EQ(pooled, expected) << label << " into a pooled buffer";
}

template <VK K>
V packed(std::vector<PackedElement<K>> values) {
  return V::make<VK::Sequence>(DynamicList::packed<K>(std::move(values)));
}

// Every kind the plan takes, ordered so that most values follow one that leaves them unaligned
// (odd-length texts, single octets before wide values); two empty sequences of 8-byte elements
// in a row, so that in XCDR1 one of them ends where 8-byte alignment would add padding.
DynamicTypePtr every_kind_type(E kind) {
  return build_plain(
      CompleteTypeObject(struct_type("EveryKind",
                                     {{1, "flag", prim(IdKind::Boolean)},
                                      {2, "i64", prim(IdKind::Int64)},
                                      {3, "octet", prim(IdKind::Byte)},
                                      {4, "i16", prim(IdKind::Int16)},
                                      {5, "i8", prim(IdKind::Int8)},
                                      {6, "f64", prim(IdKind::Float64)},
                                      {7, "u8", prim(IdKind::Uint8)},
                                      {8, "u32", prim(IdKind::Uint32)},
                                      {9, "c8", prim(IdKind::Char8)},
                                      {10, "u64", prim(IdKind::Uint64)},
                                      {11, "c16", prim(IdKind::Char16)},
                                      {12, "i32", prim(IdKind::Int32)},
                                      {13, "u16", prim(IdKind::Uint16)},
                                      {14, "f32", prim(IdKind::Float32)},
                                      {15, "name", prim(IdKind::String8)},
                                      {16, "reals", seq(IdKind::Float64)},
                                      {17, "bytes", seq(IdKind::Byte)},
                                      {18, "u64s", seq(IdKind::Uint64)},
                                      {19, "flags", seq(IdKind::Boolean)},
                                      {20, "i16s", seq(IdKind::Int16)},
                                      {21, "small", seq(IdKind::Int8)},
                                      {22, "i64s", seq(IdKind::Int64)},
                                      {23, "u8s", seq(IdKind::Uint8)},
                                      {24, "words", seq(IdKind::Int32)},
                                      {25, "none64", seq(IdKind::Int64)},
                                      {26, "none64b", seq(IdKind::Uint64)},
                                      {27, "u16s", seq(IdKind::Uint16)},
                                      {28, "u32s", seq(IdKind::Uint32)},
                                      {29, "f32s", seq(IdKind::Float32)},
                                      {30, "empty", prim(IdKind::String8)},
                                      {31, "tail", prim(IdKind::Uint8)},
                                      {32, "few", seq(IdKind::Uint16, 3)},
                                      {33, "short", TypeIdentifier::string8_small(4)}},
                                     extensibility_flags(kind))));
}

DynamicData every_kind_sample(const DynamicTypePtr& type) {
  DynamicData d(type);
  auto set = [&](const char* name, V v) { ASSERT_TRUE(d.set_value(name, std::move(v))) << name; };
  set("flag", V::make<VK::Boolean>(true));
  set("i64", V::make<VK::Int64>(std::int64_t{-5} << 40));
  set("octet", V::make<VK::Byte>(std::uint8_t{0xA5}));
  set("i16", V::make<VK::Int16>(std::int16_t{-300}));
  set("i8", V::make<VK::Int8>(std::int8_t{-3}));
  set("f64", V::make<VK::Float64>(-2.25));
  set("u8", V::make<VK::Uint8>(std::uint8_t{200}));
  set("u32", V::make<VK::Uint32>(std::uint32_t{4000000000}));
  set("c8", V::make<VK::Char8>(U'z'));
  set("u64", V::make<VK::Uint64>(std::uint64_t{7} << 60));
  set("c16", V::make<VK::Char8>(U'\u0416'));
  set("i32", V::make<VK::Int32>(-70000));
  set("u16", V::make<VK::Uint16>(std::uint16_t{60000}));
  set("f32", V::make<VK::Float32>(0.5f));
  set("name", V::make<VK::String>(std::string("sensor-\xc3\xa9-42")));
  set("reals", packed<VK::Float64>({1.5, -0.25}));
  set("bytes", packed<VK::Byte>({1, 2, 3}));
  set("u64s", packed<VK::Uint64>({1, std::uint64_t{1} << 63}));
  set("flags", packed<VK::Boolean>({1, 0, 1}));
  set("i16s", packed<VK::Int16>({-1, 2, -3}));
  set("small", packed<VK::Int8>({-1}));
  set("i64s", packed<VK::Int64>({-9}));
  set("u8s", packed<VK::Uint8>({9, 8, 7, 6, 5}));
  set("words", packed<VK::Int32>({7, -8, 9}));
  set("none64", packed<VK::Int64>({}));
  set("none64b", packed<VK::Uint64>({}));
  set("u16s", packed<VK::Uint16>({1}));
  set("u32s", packed<VK::Uint32>({0xDEADBEEF}));
  set("f32s", packed<VK::Float32>({2.5f, -1.0f}));
  set("empty", V::make<VK::String>(std::string()));
  set("tail", V::make<VK::Uint8>(std::uint8_t{1}));
  set("few", packed<VK::Uint16>({1, 2, 3}));
  set("short", V::make<VK::String>(std::string("abc")));
  return d;
}

DynamicData keyed_seq_sample(std::size_t baggage) {
  DynamicData d(keyed_seq_type());
  EXPECT_TRUE(d.set_value("seq", V::make<VK::Uint32>(std::uint32_t{7})));
  EXPECT_TRUE(d.set_value("keyval", V::make<VK::Uint32>(std::uint32_t{0})));
  EXPECT_TRUE(d.set_value("baggage", packed<VK::Byte>(std::vector<std::uint8_t>(baggage, 0x5a))));
  return d;
}

const MemberDescriptor& member_of(const DynamicData& d, std::string_view name) {
  return *d.dynamic_type()->struct_descriptor()->find_member_by_name(name);
}

TEST(DynamicFlatWrite, FlatTypesHaveAPlanAndOthersNot) {
  EXPECT_NE(every_kind_type(E::Final)->flat_write_plan(), nullptr);
  EXPECT_NE(every_kind_type(E::Appendable)->flat_write_plan(), nullptr);
  EXPECT_EQ(every_kind_type(E::Mutable)->flat_write_plan(), nullptr);
  const std::vector<std::pair<std::string, MemberSpec>> not_flat = {
      {"Float128", {1, "a", prim(IdKind::Float128)}},
      {"sequence of characters", {1, "a", seq(IdKind::Char8)}},
      {"sequence of Float128", {1, "a", seq(IdKind::Float128)}},
      {"optional", {1, "a", prim(IdKind::Int32), MemberFlag::kOptional}},
      {"wide string", {1, "a", prim(IdKind::String16)}},
      {"repeated name", {1, "lead", prim(IdKind::String8)}},
      {"sequence of strings",
       {1, "a", TypeIdentifier::plain_sequence_large(no_header(), 0, prim(IdKind::String8))}},
  };
  for (const auto& [label, member] : not_flat) {
    const DynamicTypePtr type = build_plain(
        CompleteTypeObject(struct_type("T", {{0, "lead", prim(IdKind::Int32)}, member})));
    EXPECT_EQ(type->flat_write_plan(), nullptr) << label;
  }
  EXPECT_EQ(RichType(E::Final).type()->flat_write_plan(), nullptr);
}

DynamicData small_sample(E kind) {
  DynamicData s(small_type(kind));
  EXPECT_TRUE(s.set_value("id", V::make<VK::Int32>(7)));
  EXPECT_TRUE(s.set_value("x", V::make<VK::Float64>(1.5)));
  EXPECT_TRUE(s.set_value("y", V::make<VK::Float64>(-2.25)));
  EXPECT_TRUE(s.set_value("name", V::make<VK::String>(std::string("sensor-0042"))));
  return s;
}

// The plan and the key facts are worked out on first use: threads asking a fresh type at once
// all get the one plan.
TEST(DynamicFlatWrite, FirstUseFromManyThreadsGivesOnePlan) {
  const DynamicTypePtr type = every_kind_type(E::Final);
  constexpr int kThreads = 8;
  std::vector<const FlatWritePlan*> plans(kThreads);
  std::vector<char> fits(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        plans[i] = type->flat_write_plan();
        fits[i] = type->key_fits_hash();
      });
    }
  }
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_NE(plans[i], nullptr) << i;
    EXPECT_EQ(plans[i], plans[0]) << i;
    EXPECT_EQ(fits[i], fits[0]) << i;
  }
}

TEST(DynamicFlatWrite, PlanWritesTheWalksBytes) {
  std::vector<std::pair<std::string, DynamicData>> samples;
  samples.emplace_back("EveryKind final", every_kind_sample(every_kind_type(E::Final)));
  samples.emplace_back("EveryKind appendable", every_kind_sample(every_kind_type(E::Appendable)));
  samples.emplace_back("Small final", small_sample(E::Final));
  samples.emplace_back("Small appendable", small_sample(E::Appendable));
  samples.emplace_back("KeyedSeq 64", keyed_seq_sample(52));
  samples.emplace_back("KeyedSeq empty", keyed_seq_sample(0));
  // Values beyond their bounds, which only a reader refuses: written as they stand.
  DynamicData beyond = every_kind_sample(every_kind_type(E::Final));
  beyond.insert_value(member_of(beyond, "few"), packed<VK::Uint16>({1, 2, 3, 4, 5}));
  beyond.insert_value(member_of(beyond, "short"), V::make<VK::String>(std::string("too long")));
  samples.emplace_back("beyond the bounds", std::move(beyond));

  for (const auto& [name, sample] : samples) {
    for (const SerializationFormat format : {kFlatXcdr2, kFlatXcdr1}) {
      const std::string label = name + (format.is_xcdr1() ? " xcdr1" : " xcdr2");
      EXPECT_TRUE(plan_takes(sample, format)) << label;
      expect_walk_bytes(sample, format, label);
    }
  }
}

TEST(DynamicFlatWrite, SamplesThePlanRefusesTakeTheWalk) {
  const DynamicTypePtr type = every_kind_type(E::Appendable);
  struct Case {
    std::string name;
    std::string member;
    V value;  // Null: the member left unset
  };
  std::vector<Case> cases;
  cases.push_back({"unset number", "i32", V()});
  cases.push_back({"unset string", "name", V()});
  cases.push_back({"unset sequence", "words", V()});
  // Stored without the checks of `set_value`: the walk writes each by its own kind.
  cases.push_back({"narrower number", "i32", V::make<VK::Int16>(std::int16_t{-2})});
  cases.push_back({"text in a number", "u64", V::make<VK::String>(std::string("x"))});
  cases.push_back({"number in a string", "name", V::make<VK::Uint8>(std::uint8_t{1})});
  cases.push_back({"list of value objects", "words",
                   V::make<VK::Sequence>(std::vector<V>{V::make<VK::Int32>(1)})});
  cases.push_back({"list of another kind", "i16s", packed<VK::Int32>({1, 2})});
  cases.push_back({"number in a sequence", "bytes", V::make<VK::Byte>(std::uint8_t{1})});
  for (const Case& c : cases) {
    DynamicData d = every_kind_sample(type);
    const MemberDescriptor& member = member_of(d, c.member);
    if (c.value.kind() == VK::Null) {
      d.erase_value(member);
    } else {
      d.insert_value(member, V(c.value));
    }
    for (const SerializationFormat format : {kFlatXcdr2, kFlatXcdr1}) {
      const std::string label = c.name + (format.is_xcdr1() ? " xcdr1" : " xcdr2");
      EXPECT_FALSE(plan_takes(d, format)) << label;
      expect_walk_bytes(d, format, label);
    }
  }
  // Taken by the plan but too large for its zeroed buffer: the walk writes it.
  for (const SerializationFormat format : {kFlatXcdr2, kFlatXcdr1}) {
    expect_walk_bytes(keyed_seq_sample(6000), format,
                      format.is_xcdr1() ? "large xcdr1" : "large xcdr2");
  }
}

}  // namespace
}  // namespace zorvane::xtypes::flat_write_test
