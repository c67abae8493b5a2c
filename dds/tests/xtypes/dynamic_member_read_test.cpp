// The structure readers make primitive and string members straight in their slots; the general
// member walk (`deserialize_struct_members`) does not. Both must read the same values and fail
// alike at every cut of the body, for every kind of member, in final and appendable bodies.
// Samples keep a few slots inside themselves: copies, moves and comparisons hold on either side
// of that count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::cdr::Xcdr2Reader;
using V = DynamicValue;
using VK = DynamicValueKind;
using E = ExtensibilityKind;

// XCDR2, named apart from the other test files' constants: they share unity batches.
constexpr SerializationFormat kSlotReadXcdr2{0, 0};

// The body read by the general member walk: behind its DHEADER for an appendable type.
TextResult<DynamicData> read_by_member_walk(std::span<const std::uint8_t> payload,
                                            const DynamicTypePtr& type) {
  if (payload.size() < 4) return tl::unexpected(std::string("short"));
  auto r = Xcdr2Reader::for_payload_body(payload.subspan(4), true);
  std::optional<serialize::cdr::DHeader> header;
  if (type->extensibility() == E::Appendable) {
    auto h = r.read_dheader();
    if (!h) return tl::unexpected(h.error().to_string());
    header = *h;
  }
  DynamicData sample(type);
  if (auto read = deserialize_struct_members(r, type->struct_descriptor()->members, sample);
      !read) {
    return tl::unexpected(std::move(read.error()));
  }
  if (header) {
    if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error().to_string());
  }
  return sample;
}

// `Twice { int32 a; string a; float64 b; optional int16 c; string d; }`: two members share a
// slot, the others fit inside the sample.
DynamicTypePtr twice_type(E kind) {
  return build_plain(
      CompleteTypeObject(struct_type("Twice",
                                     {{1, "a", prim(IdKind::Int32)},
                                      {2, "a", prim(IdKind::String8)},
                                      {3, "b", prim(IdKind::Float64)},
                                      {4, "c", prim(IdKind::Int16), MemberFlag::kOptional},
                                      {5, "d", prim(IdKind::String8)}},
                                     extensibility_flags(kind))));
}

DynamicData twice_sample(const DynamicTypePtr& type, bool with_optional) {
  DynamicData d(type);
  (void)d.set_value("a", V::make<VK::String>(std::string("later")));
  (void)d.set_value("b", V::make<VK::Float64>(-0.125));
  if (with_optional) (void)d.set_value("c", V::make<VK::Int16>(-7));
  (void)d.set_value("d", V::make<VK::String>(std::string("a text longer than a short string")));
  return d;
}

TEST(DynamicMemberRead, SlotReadsMatchTheMemberWalkAtEveryCut) {
  struct Case {
    std::string name;
    DynamicData sample;
  };
  for (E kind : {E::Final, E::Appendable}) {
    const RichType rich(kind);
    const DynamicTypePtr twice = twice_type(kind);
    const std::vector<Case> cases = {{"Rich", rich.full_sample()},
                                     {"Rich empty", DynamicData(rich.type())},
                                     {"Twice", twice_sample(twice, true)},
                                     {"Twice without optional", twice_sample(twice, false)}};
    for (const Case& c : cases) {
      const std::string label = c.name + (kind == E::Final ? " final" : " appendable");
      auto bytes = serialize_dynamic_data(c.sample, kSlotReadXcdr2);
      ASSERT_TRUE(bytes) << label << ": " << bytes.error();
      const DynamicTypePtr& type = c.sample.dynamic_type();
      for (std::size_t n = 4; n <= (*bytes)->size(); ++n) {
        const std::span<const std::uint8_t> cut((*bytes)->data(), n);
        auto by_slots = deserialize_dynamic_data(cut, type);
        auto by_walk = read_by_member_walk(cut, type);
        ASSERT_EQ(by_slots.has_value(), by_walk.has_value()) << label << " at " << n;
        if (by_slots) {
          EXPECT_EQ(*by_slots, *by_walk) << label << " at " << n;
          auto again = serialize_dynamic_data(*by_slots, kSlotReadXcdr2);
          ASSERT_TRUE(again) << label;
          EXPECT_EQ(**again, **bytes) << label;
        } else {
          EXPECT_EQ(by_slots.error(), by_walk.error()) << label << " at " << n;
        }
      }
    }
  }
}

TEST(DynamicMemberRead, SamplesCopyMoveAndCompareOnBothSidesOfTheInlineSlots) {
  const RichType rich(E::Final);
  const DynamicTypePtr twice = twice_type(E::Final);
  for (const DynamicData& sample : {twice_sample(twice, true), rich.full_sample()}) {
    DynamicData copy = sample;
    EXPECT_EQ(copy, sample);
    DynamicData moved(std::move(copy));
    EXPECT_EQ(moved, sample);
    EXPECT_TRUE(copy.values().empty());  // NOLINT: a moved-from sample holds no value
    DynamicData assigned(sample.dynamic_type());
    assigned = std::move(moved);
    EXPECT_EQ(assigned, sample);
    EXPECT_TRUE(moved.values().empty());  // NOLINT
    const V other =
        sample.dynamic_type() == twice ? V::make<VK::Float64>(9.5) : V::make<VK::Boolean>(false);
    ASSERT_TRUE(assigned.set_value("b", other));
    EXPECT_FALSE(assigned == sample);
    EXPECT_EQ(assigned.values().size(), sample.values().size());
  }
}

}  // namespace
}  // namespace zorvane::xtypes
