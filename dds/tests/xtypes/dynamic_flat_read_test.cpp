// Flat structures (plain primitives, strings and sequences of primitives, final or appendable)
// are read by a plan made with the type instead of the general walk. The two must agree on every
// payload: the same values of the same kinds (packed lists of the same kind), and the same error
// texts, at every cut of the payload, with bad strings, out-of-range booleans, counts beyond a
// bound and counts beyond the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "serialize/cdr/encapsulation.hpp"
#include "xtypes/dynamic_flat_fixture.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using V = DynamicValue;
using VK = DynamicValueKind;
using E = ExtensibilityKind;

// The general walk: the payload's body read as a structure, as `deserialize_dynamic_data` reads
// it for a type without a plan.
TextResult<DynamicData> read_by_walk(std::span<const std::uint8_t> payload,
                                     const DynamicTypePtr& type) {
  // The cuts start at no bytes at all, so lengths 0 to 3 end here. The text is compared with the
  // one from `deserialize_dynamic_data`, so the two must stay the same word for word.
  if (payload.size() < 4)
    return tl::unexpected(std::string("Insufficient data for encapsulation header"));
  auto header = serialize::cdr::read_encapsulation(payload);
  if (!header) return tl::unexpected(header.error().to_string());
  const auto body = payload.subspan(4);
  // The header alone settles the edition and the byte order, so callers need not pass the format
  // the payload was written in. An altered header is followed here just as it stands.
  if (header->xcdr2) {
    auto r = serialize::cdr::Xcdr2Reader::for_payload_body(body, header->little_endian);
    return deserialize_struct_xcdr2(r, type);
  }
  auto in = serialize::cdr::Xcdr1Reader::for_payload_body(body, header->little_endian);
  return deserialize_struct_xcdr1(in, type);
}

// Equal values of equal kinds: a packed list equals a list of objects, so the form is compared
// too.
void expect_same_sample(const DynamicData& a, const DynamicData& b, const std::string& label) {
  // Equality of the samples is not enough, as it holds across the two list forms. The loop below
  // therefore goes through the stored values and compares their kinds one by one.
  EXPECT_EQ(a, b) << label;
  const auto va = a.values();
  const auto vb = b.values();
  // This has to stop the helper when it fails: the loop runs to the size of `va` and uses the same
  // index in `vb`. Values are matched by position, so both roads must also give them in the same
  // order.
  ASSERT_EQ(va.size(), vb.size()) << label;
  for (std::size_t i = 0; i < va.size(); ++i) {
    EXPECT_EQ(va[i].first.view(), vb[i].first.view()) << label;
    EXPECT_EQ(va[i].second->kind(), vb[i].second->kind()) << label << " " << va[i].first.view();
    const auto* la = va[i].second->get_if<VK::Sequence>();
    const auto* lb = vb[i].second->get_if<VK::Sequence>();
    // Both pointers are null for values that are not sequences. If just one is null, the kinds
    // differ, and the check above has reported it already.
    if (la != nullptr && lb != nullptr) {
      EXPECT_EQ(la->packed_kind(), lb->packed_kind()) << label << " " << va[i].first.view();
    }
  }
}

// Both roads over `payload` and every shorter cut of it.
void expect_roads_agree(const std::vector<std::uint8_t>& payload, const DynamicTypePtr& type,
                        const std::string& label) {
  // The upper end is included, so a payload of 12 bytes gives 13 cuts: the empty one, 11 partial
  // ones and the whole payload.
  for (std::size_t n = 0; n <= payload.size(); ++n) {
    const std::span<const std::uint8_t> cut(payload.data(), n);
    const std::string at = label + " at " + std::to_string(n);
    auto flat = deserialize_dynamic_data(cut, type);
    auto walk = read_by_walk(cut, type);
    // Everything below relies on both roads having succeeded or both having failed, as it reads
    // the value or the error of each without asking again. The message is built on a mismatch
    // only, where exactly one road has an error to show.
    ASSERT_EQ(flat.has_value(), walk.has_value())
        << at << ": " << (flat ? walk.error() : flat.error());
    if (flat) {
      expect_same_sample(*flat, *walk, at);
    } else {
      EXPECT_EQ(flat.error(), walk.error()) << at;
    }
    // Read into a sample the caller made, as the type support does: the same answer.
    DynamicData into(type);
    // `into` is made anew for each cut, so a value read from one cut cannot hide a member that the
    // next one fails to fill.
    auto in_place = deserialize_dynamic_data_into(cut, into);
    ASSERT_EQ(in_place.has_value(), walk.has_value()) << at << " in place";
    if (in_place) {
      expect_same_sample(into, *walk, at + " in place");
    } else {
      EXPECT_EQ(in_place.error(), walk.error()) << at << " in place";
    }
  }
}

// Every primitive, strings, and sequences of each kind of packed element.
DynamicTypePtr all_flat_type(E kind) {
  // The damage test depends on this layout. `flag` must stay first, so that its octet has a known
  // place, and `few` must keep its bound of 3, which the sample fills exactly.
  return build_plain(CompleteTypeObject(struct_type(
      "AllFlat", {{1, "flag", prim(IdKind::Boolean)},   {2, "octet", prim(IdKind::Byte)},
                  {3, "i8", prim(IdKind::Int8)},        {4, "u8", prim(IdKind::Uint8)},
                  {5, "i16", prim(IdKind::Int16)},      {6, "u16", prim(IdKind::Uint16)},
                  {7, "i32", prim(IdKind::Int32)},      {8, "u32", prim(IdKind::Uint32)},
                  {9, "i64", prim(IdKind::Int64)},      {10, "u64", prim(IdKind::Uint64)},
                  {11, "f32", prim(IdKind::Float32)},   {12, "f64", prim(IdKind::Float64)},
                  {13, "f128", prim(IdKind::Float128)}, {14, "c8", prim(IdKind::Char8)},
                  {15, "c16", prim(IdKind::Char16)},    {16, "name", prim(IdKind::String8)},
                  {17, "bytes", seq(IdKind::Byte)},     {18, "flags", seq(IdKind::Boolean)},
                  {19, "small", seq(IdKind::Int8)},     {20, "words", seq(IdKind::Int32)},
                  {21, "reals", seq(IdKind::Float64)},  {22, "chars", seq(IdKind::Char16)},
                  {23, "few", seq(IdKind::Uint16, 3)},  {24, "empty", prim(IdKind::String8)}},
      extensibility_flags(kind))));
}

// Two kinds are held in another form than their member type suggests: the Float128 member takes a
// Float64 value, and the Char16 members take Char8 values. The text of `name` is 14 bytes long, as
// its accented letter takes two; the damage test counts on that length.
DynamicData all_flat_sample(const DynamicTypePtr& type) {
  DynamicData d(type);
  // A failed ASSERT leaves the lambda only, not the function around it. The failure is recorded
  // with the member's name and the remaining members are still set.
  auto set = [&](const char* name, V v) { ASSERT_TRUE(d.set_value(name, std::move(v))) << name; };
  set("flag", V::make<VK::Boolean>(true));
  set("octet", V::make<VK::Byte>(std::uint8_t{0xA5}));
  set("i8", V::make<VK::Int8>(std::int8_t{-3}));
  set("u8", V::make<VK::Uint8>(std::uint8_t{200}));
  set("i16", V::make<VK::Int16>(std::int16_t{-300}));
  set("u16", V::make<VK::Uint16>(std::uint16_t{60000}));
  set("i32", V::make<VK::Int32>(-70000));
  set("u32", V::make<VK::Uint32>(std::uint32_t{4000000000}));
  set("i64", V::make<VK::Int64>(std::int64_t{-5} << 40));
  set("u64", V::make<VK::Uint64>(std::uint64_t{7} << 60));
  set("f32", V::make<VK::Float32>(0.5f));
  set("f64", V::make<VK::Float64>(-2.25));
  set("f128", V::make<VK::Float64>(3.0));
  set("c8", V::make<VK::Char8>(U'z'));
  set("c16", V::make<VK::Char8>(U'\u00e9'));
  set("name", V::make<VK::String>(std::string("sensor-\xc3\xa9-0042")));
  set("bytes", V::make<VK::Sequence>(DynamicList::packed<VK::Byte>({1, 2, 3, 0xFF})));
  set("flags", V::make<VK::Sequence>(DynamicList::packed<VK::Boolean>({1, 0, 1})));
  set("small", V::make<VK::Sequence>(DynamicList::packed<VK::Int8>({-1, 2})));
  set("words", V::make<VK::Sequence>(DynamicList::packed<VK::Int32>({7, -8, 9})));
  set("reals", V::make<VK::Sequence>(DynamicList::packed<VK::Float64>({1.5})));
  set("chars", V::make<VK::Sequence>(DynamicList::packed<VK::Char8>({U'a', U'\u0416'})));
  set("few", V::make<VK::Sequence>(DynamicList::packed<VK::Uint16>({1, 2, 3})));
  set("empty", V::make<VK::String>(std::string()));
  return d;
}

// Primitives behind a string and a sequence, so that none of them has a fixed place: each is
// read at the position the text before it leaves, at every alignment.
DynamicTypePtr tail_type(E kind) {
  return build_plain(CompleteTypeObject(struct_type("Tail",
                                                    {{1, "name", prim(IdKind::String8)},
                                                     {2, "q", prim(IdKind::Float128)},
                                                     {3, "s", prim(IdKind::Int16)},
                                                     {4, "d", prim(IdKind::Float64)},
                                                     {5, "words", seq(IdKind::Int32)},
                                                     {6, "b", prim(IdKind::Boolean)},
                                                     {7, "u", prim(IdKind::Uint64)}},
                                                    extensibility_flags(kind))));
}

// The first occurrence of `needle` in `bytes`, which the test knows is there.
std::size_t find(const std::vector<std::uint8_t>& bytes, std::string_view needle) {
  // The bound is written as a sum because the sizes are unsigned: `bytes.size() - needle.size()`
  // would wrap to a huge number for a needle longer than the bytes.
  for (std::size_t i = 0; i + needle.size() <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, needle.data(), needle.size()) == 0) return i;
  }
  ADD_FAILURE() << "no " << needle;
  return 0;
}

TEST(DynamicFlatRead, FlatTypesHaveAPlanAndOthersNot) {
  EXPECT_NE(all_flat_type(E::Final)->flat_read_plan(), nullptr);
  EXPECT_NE(all_flat_type(E::Appendable)->flat_read_plan(), nullptr);
  EXPECT_NE(keyed_seq_type()->flat_read_plan(), nullptr);
  EXPECT_EQ(all_flat_type(E::Mutable)->flat_read_plan(), nullptr);
  // One optional member is enough to deny the whole structure a plan.
  const DynamicTypePtr optional = build_plain(CompleteTypeObject(
      struct_type("Opt", {{1, "a", prim(IdKind::Int32), MemberFlag::kOptional}})));
  EXPECT_EQ(optional->flat_read_plan(), nullptr);
  // The ids differ here, but both members are called `a`, and a repeated name rules a plan out.
  const DynamicTypePtr twice = build_plain(CompleteTypeObject(
      struct_type("Twice", {{1, "a", prim(IdKind::Int32)}, {2, "a", prim(IdKind::String8)}})));
  EXPECT_EQ(twice->flat_read_plan(), nullptr);
  // A sequence is flat only when its elements are primitives; strings as elements are not, though
  // a plain string member is.
  const DynamicTypePtr strings = build_plain(CompleteTypeObject(struct_type(
      "Strings",
      {{1, "a", TypeIdentifier::plain_sequence_large(no_header(), 0, prim(IdKind::String8))}})));
  EXPECT_EQ(strings->flat_read_plan(), nullptr);
  EXPECT_EQ(RichType(E::Final).type()->flat_read_plan(), nullptr);
}

TEST(DynamicFlatRead, PlanAndWalkAgreeOnEveryCutAndBadPayload) {
  struct Case {
    std::string name;
    DynamicData sample;
  };
  std::vector<Case> cases;
  for (E kind : {E::Final, E::Appendable}) {
    const std::string ext = kind == E::Final ? " final" : " appendable";
    const DynamicTypePtr all = all_flat_type(kind);
    cases.push_back({"AllFlat" + ext, all_flat_sample(all)});
    // No member is set here, yet the sample must still be written, since the loop below asserts
    // it. `Small` mixes both cases: `id` and `name` are set, `x` and `y` are not.
    cases.push_back({"AllFlat unset" + ext, DynamicData(all)});
    const DynamicTypePtr small = small_type(kind);
    DynamicData s(small);
    ASSERT_TRUE(s.set_value("id", V::make<VK::Int32>(7)));
    ASSERT_TRUE(s.set_value("name", V::make<VK::String>(std::string("sensor-0042"))));
    cases.push_back({"Small" + ext, std::move(s)});
    // Names of 1 to 4 bytes leave every alignment for what follows them.
    for (const char* name : {"a", "ab", "abc", "abcd"}) {
      // A string takes a 4-byte length, its text and a terminator. From an aligned start these
      // names end at offsets 6, 7, 8 and 9, which leave 2, 3, 0 and 1 when divided by 4.
      DynamicData t(tail_type(kind));
      ASSERT_TRUE(t.set_value("name", V::make<VK::String>(std::string(name))));
      ASSERT_TRUE(t.set_value("q", V::make<VK::Float64>(-0.75)));
      ASSERT_TRUE(t.set_value("s", V::make<VK::Int16>(std::int16_t{-2})));
      ASSERT_TRUE(t.set_value("d", V::make<VK::Float64>(6.5)));
      ASSERT_TRUE(
          t.set_value("words", V::make<VK::Sequence>(DynamicList::packed<VK::Int32>({1, -2}))));
      ASSERT_TRUE(t.set_value("b", V::make<VK::Boolean>(true)));
      // Only the top bit is set, so the value fits no signed 64-bit number.
      ASSERT_TRUE(t.set_value("u", V::make<VK::Uint64>(std::uint64_t{1} << 63)));
      cases.push_back({std::string("Tail ") + name + ext, std::move(t)});
    }
  }
  // `seq` and `keyval` stay unset. With 4 bytes for each of them, 4 for the count and 52 octets,
  // the members come to 64 bytes.
  DynamicData keyed(keyed_seq_type());
  ASSERT_TRUE(keyed.set_value("baggage", V::make<VK::Sequence>(DynamicList::packed<VK::Byte>(
                                             std::vector<std::uint8_t>(52, 0x5a)))));
  cases.push_back({"KeyedSeq", std::move(keyed)});

  for (const Case& c : cases) {
    const DynamicTypePtr& type = c.sample.dynamic_type();
    // A type without a plan would be read by the general walk on both sides, and the comparison
    // would then pass without testing anything.
    ASSERT_NE(type->flat_read_plan(), nullptr) << c.name;
    for (const SerializationFormat format : {kFlatXcdr2, kFlatXcdr1}) {
      const std::string label = c.name + (format.is_xcdr1() ? " xcdr1" : " xcdr2");
      auto written = serialize_dynamic_data(c.sample, format);
      ASSERT_TRUE(written) << label << ": " << written.error();
      // This is a copy, because the variants below change the bytes.
      std::vector<std::uint8_t> bytes = **written;
      expect_roads_agree(bytes, type, label);
      // Trailing bytes after the body are left alone by both.
      std::vector<std::uint8_t> longer = bytes;
      // Taken at every cut, this covers one to eight surplus bytes behind the body.
      longer.insert(longer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
      expect_roads_agree(longer, type, label + " with trailing bytes");
      // The same bytes read as a big-endian body.
      auto be = bytes;
      // The lowest bit of the second header byte marks a little-endian body. The data itself is
      // not swapped, so a string length of 2, stored as 02 00 00 00, now reads as 33554432 and
      // leads both roads into their error paths.
      be[1] &= 0xFE;
      expect_roads_agree(be, type, label + " as big-endian");
    }
  }
}

TEST(DynamicFlatRead, PlanAndWalkAgreeOnDamagedValues) {
  // Only the final type is used. An appendable one has a 4-byte length before its members in
  // XCDR2, which would move `flag` away from offset 4.
  const DynamicTypePtr all = all_flat_type(E::Final);
  for (const SerializationFormat format : {kFlatXcdr2, kFlatXcdr1}) {
    const std::string label = format.is_xcdr1() ? "xcdr1" : "xcdr2";
    const std::vector<std::uint8_t> bytes = **serialize_dynamic_data(all_flat_sample(all), format);
    struct Damage {
      std::string name;
      std::size_t at;
      std::vector<std::uint8_t> replace;
    };
    const std::size_t text = find(bytes, "sensor-");
    const std::size_t flag = 4;  // the first member's octet
    // The count of `few` (bound 3): the 4 bytes before its elements 1, 2, 3.
    const std::uint8_t few_le[] = {1, 0, 2, 0, 3, 0};
    // The elements are searched for in both byte orders, so the search does not depend on the one
    // the writer picks.
    const std::uint8_t few_be[] = {0, 1, 0, 2, 0, 3};
    std::size_t few = 0;
    // Starting at 4 keeps `i - 4` from wrapping below zero, and the upper bound keeps the 6
    // compared bytes inside the payload. The loop does not stop at a match, so the last one
    // counts.
    for (std::size_t i = 4; i + 6 <= bytes.size(); ++i) {
      if (std::memcmp(bytes.data() + i, few_le, 6) == 0 ||
          std::memcmp(bytes.data() + i, few_be, 6) == 0) {
        few = i - 4;
      }
    }
    // Zero means that the elements were not found; the damages would then land in the header.
    ASSERT_NE(few, 0u) << label;
    // Offsets for the text count from its first byte: the length lies 4 bytes before it and the
    // terminator 14 after. Numbers are little-endian, so the large count is 268435455. It breaks
    // the bound of 3 as well, and both roads must report the same one of the two errors.
    const std::vector<Damage> damages = {
        {"invalid UTF-8", text + 1, {0xFF}},
        {"lone continuation", text + 2, {0x80}},
        {"inner NUL", text + 3, {0x00}},
        {"string without terminator", text + 14, {'x'}},
        {"boolean 2", flag, {2}},
        {"count beyond the bound", few, {4, 0, 0, 0}},
        {"count beyond the bytes", few, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"string length beyond the bytes", text - 4, {0xF0, 0xFF, 0xFF, 0x7F}},
    };
    for (const Damage& d : damages) {
      // Each damage gets a fresh copy, so that damages never add up and an error can come from one
      // cause only.
      std::vector<std::uint8_t> damaged = bytes;
      ASSERT_LE(d.at + d.replace.size(), damaged.size()) << d.name;
      // The bytes are overwritten, not inserted, so the payload keeps its length and all other
      // values stay where they were.
      std::copy(d.replace.begin(), d.replace.end(), damaged.begin() + d.at);
      expect_roads_agree(damaged, all, label + " " + d.name);
    }
  }
}

}  // namespace
}  // namespace zorvane::xtypes
