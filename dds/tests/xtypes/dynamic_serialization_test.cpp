// Writing dynamic samples: the exact bytes of both editions, the texts of the failures, and
// the layouts other readers of the type rely on.
#include "xtypes/dynamic_serialization.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr_test_util.hpp"
#include "xtypes/binary128_internal.hpp"
#include "xtypes/dynamic_codec_fixture.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using serialize::cdr::Xcdr1Writer;
using serialize::cdr::Xcdr2Writer;
using serialize::cdr::test::hex;
using V = DynamicValue;
using VK = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;

// The payload as hex, or "error: " and the text.
std::string payload_hex(const DynamicData& sample, SerializationFormat format) {
  auto r = serialize_dynamic_data(sample, format);
  return r ? hex(**r) : "error: " + r.error();
}

// One value written alone (XCDR1 after its header, whose bytes are dropped).
std::string value_hex(const V& value, const DynamicTypeKind& declared, bool xcdr1) {
  if (xcdr1) {
    // This writer starts with a 4-byte header already in the buffer, and alignment counts from
    // behind it: after a presence byte, an 8-byte value lies at offset 8 once the header is
    // dropped.
    Xcdr1Writer w(serialize::cdr::kCdrLe, false, 64);
    auto r = serialize_value(w, value, declared);
    return r ? hex(w.bytes().subspan(4)) : "error: " + r.error();
  }
  Xcdr2Writer w(true, ExtensibilityKind::Final, 64);
  auto r = serialize_value(w, value, declared);
  return r ? hex(w.bytes()) : "error: " + r.error();
}

TEST(DynamicDataWrite, StructureBodiesOfEachExtensibility) {
  using E = ExtensibilityKind;
  // One byte followed by eight shows the alignment limit of each edition: XCDR2 aligns the int64
  // to 4 and puts 3 padding bytes after `a`, XCDR1 aligns it to 8 and puts 7. Offsets count from
  // the end of the header.
  const std::vector<MemberSpec> i8_i64 = {{1, "a", prim(IdKind::Int8)},
                                          {2, "b", prim(IdKind::Int64)}};
  // How the optional `a` shows its absence depends on the form. XCDR2 final and appendable write a
  // presence byte, 00 or 01. XCDR1 final writes a parameter header in either case, 01 00 00 00
  // when absent and 01 00 04 00 when 4 bytes follow. Mutable bodies omit the member: in the XCDR2
  // case the body size 6 is the 4-byte header of `b` and its 2-byte value.
  const std::vector<MemberSpec> opt = {{1, "a", prim(IdKind::Int32), MemberFlag::kOptional},
                                       {2, "b", prim(IdKind::Int16)}};
  struct Case {
    const char* what;
    DynamicTypePtr type;
    std::vector<std::pair<std::string, V>> values;
    SerializationFormat format;
    const char* bytes;
  } cases[] = {
      {"empty final", plain({}), {}, kXcdr1, "00 01 00 00"},
      {"empty final", plain({}), {}, kXcdr2, "00 07 00 00"},
      // A parameter list is announced as one.
      {"empty mutable", plain({}, E::Mutable), {}, kXcdr1, "00 03 00 00 02 3f 00 00"},
      {"empty appendable", plain({}, E::Appendable), {}, kXcdr1, "00 01 00 00"},
      {"empty appendable", plain({}, E::Appendable), {}, kXcdr2, "00 09 00 00 00 00 00 00"},
      {"empty mutable", plain({}, E::Mutable), {}, kXcdr2, "00 0b 00 00 00 00 00 00"},
      {"8-byte value",
       plain(i8_i64),
       {{"a", V::make<VK::Int8>(1)}, {"b", V::make<VK::Int64>(2)}},
       kXcdr2,
       "00 07 00 00 01 00 00 00 02 00 00 00 00 00 00 00"},
      {"8-byte value",
       plain(i8_i64),
       {{"a", V::make<VK::Int8>(1)}, {"b", V::make<VK::Int64>(2)}},
       kXcdr1,
       "00 01 00 00 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"},
      {"missing member takes its default",
       plain(i8_i64),
       {{"a", V::make<VK::Int8>(1)}},
       kXcdr2,
       "00 07 00 00 01 00 00 00 00 00 00 00 00 00 00 00"},
      {"absent optional",
       plain(opt),
       {{"b", V::make<VK::Int16>(3)}},
       kXcdr2,
       "00 07 00 00 00 00 03 00"},
      {"present optional",
       plain(opt),
       {{"a", i32(5)}, {"b", V::make<VK::Int16>(3)}},
       kXcdr2,
       "00 07 00 00 01 00 00 00 05 00 00 00 03 00"},
      {"absent optional",
       plain(opt),
       {{"b", V::make<VK::Int16>(3)}},
       kXcdr1,
       "00 01 00 00 01 00 00 00 03 00"},
      {"present optional",
       plain(opt),
       {{"a", i32(5)}, {"b", V::make<VK::Int16>(3)}},
       kXcdr1,
       "00 01 00 00 01 00 04 00 05 00 00 00 03 00"},
      {"appendable",
       plain(opt, E::Appendable),
       {{"b", V::make<VK::Int16>(3)}},
       kXcdr2,
       "00 09 00 00 04 00 00 00 00 00 03 00"},
      {"absent optional in a parameter list",
       plain(opt, E::Mutable),
       {{"b", V::make<VK::Int16>(3)}},
       kXcdr1,
       "00 03 00 00 02 00 02 00 03 00 00 00 02 3f 00 00"},
      {"absent optional in mutable",
       plain(opt, E::Mutable),
       {{"b", V::make<VK::Int16>(3)}},
       kXcdr2,
       "00 0b 00 00 06 00 00 00 02 00 00 10 03 00"},
      // The header follows the type, whatever extensibility byte the caller passes.
      {"format byte says mutable",
       plain(i8_i64),
       {},
       SerializationFormat{0, 2},
       "00 07 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"format byte says final",
       plain({}, E::Mutable),
       {},
       SerializationFormat{1, 0},
       "00 0b 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.type, nullptr);
    EXPECT_EQ(payload_hex(with(c.type, c.values), c.format), c.bytes)
        << c.what << (c.format.is_xcdr1() ? " XCDR1" : " XCDR2");
  }
}

TEST(DynamicDataWrite, MutableMemberHeaders) {
  const PlainCollectionHeader h;
  // The last two ids lie on either side of the limit of a short XCDR1 header: 0x3F00 still fits,
  // 0x3F01 does not. The values take 3, 8, 1 and 1 bytes, which gives the XCDR2 length codes 4, 3,
  // 0 and 0.
  auto type = plain({{1, "three", TypeIdentifier::plain_array_small(h, {3}, prim(IdKind::Uint8))},
                     {2, "s", prim(IdKind::String8)},
                     {0x3F00, "short", prim(IdKind::Int8), MemberFlag::kMustUnderstand},
                     {0x3F01, "long", prim(IdKind::Int8)}},
                    ExtensibilityKind::Mutable);
  std::vector<V> three = {V::make<VK::Uint8>(1), V::make<VK::Uint8>(2), V::make<VK::Uint8>(3)};
  // The XCDR2 body size 0x25 is 37: 12 bytes for `three` with its padding byte, 12 for `s`, 8 for
  // `short` with 3 padding bytes and 5 for `long`, after which nothing is padded. Must-understand
  // is the top bit there, so 0x3F00 becomes 0x80003F00. In XCDR1 the leading 01 3f 08 00 of `long`
  // marks an extended header of 8 bytes; the member's own id, here the same number, and its length
  // 1 follow as 4-byte values.
  auto sample = with(type, {{"three", V::make<VK::Array>(three)},
                            {"s", str("abc")},
                            {"short", V::make<VK::Int8>(4)},
                            {"long", V::make<VK::Int8>(5)}});
  // XCDR2: 3 bytes take length code 4 and a NEXTINT, the 8 bytes of "abc" length code 3.
  EXPECT_EQ(payload_hex(sample, kXcdr2),
            "00 0b 00 00 25 00 00 00 "
            "01 00 00 40 03 00 00 00 01 02 03 00 "
            "02 00 00 30 04 00 00 00 61 62 63 00 "
            "00 3f 00 80 04 00 00 00 "
            "01 3f 00 00 05");
  // XCDR1: ids above 0x3f00 take the extended header; must-understand is bit 0x4000.
  EXPECT_EQ(payload_hex(sample, kXcdr1),
            "00 03 00 00 "
            "01 00 03 00 01 02 03 00 "
            "02 00 08 00 04 00 00 00 61 62 63 00 "
            "00 7f 01 00 04 00 00 00 "
            "01 3f 08 00 01 3f 00 00 01 00 00 00 05 00 00 00 "
            "02 3f 00 00");
}

TEST(DynamicDataWrite, ValueLayouts) {
  const PlainCollectionHeader h;
  MapTypeSource source;
  const auto e8 = source.add(1, enum_type("E8", 8, {{"A", 1}}));
  const auto e16 = source.add(2, enum_type("E16", 16, {{"A", 1}}));
  const auto e32 = source.add(3, enum_type("E32", 32, {{"A", 1}}));
  const auto m40 = source.add(4, bitmask_type("M40", 40, {{"x", 0}}));
  const auto m8 = source.add(5, bitmask_type("M8", 8, {{"x", 0}}));
  const auto appendable = source.add(6, struct_type("A", {{1, "v", prim(IdKind::Int8)}}, 1));
  auto holder = build_with(source, struct_type("H", {{1, "e8", e8},
                                                     {2, "e16", e16},
                                                     {3, "e32", e32},
                                                     {4, "m40", m40},
                                                     {5, "m8", m8},
                                                     {6, "app", appendable}}));
  ASSERT_NE(holder, nullptr);
  // Returns a reference into `holder`, which has to stay alive while it is used. The lookup is not
  // checked, so the name must be one of the members declared above.
  auto member = [&](const char* name) -> const DynamicTypeKind& {
    return holder->struct_descriptor()->find_member_by_name(name)->member_type;
  };
  const DynamicTypeKind int32 = kind_of(prim(IdKind::Int32));
  const DynamicTypeKind char16 = kind_of(prim(IdKind::Char16));
  const DynamicTypeKind char8 = kind_of(prim(IdKind::Char8));
  const DynamicTypeKind map_ii =
      kind_of(TypeIdentifier::plain_map_small(h, 0, prim(IdKind::Int32), {}, prim(IdKind::Int32)));
  const DynamicTypeKind map_si = kind_of(
      TypeIdentifier::plain_map_small(h, 0, prim(IdKind::Int32), {}, prim(IdKind::String8)));
  const DynamicTypeKind seq_i32 =
      kind_of(TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::Int32)));
  const DynamicTypeKind seq_s =
      kind_of(TypeIdentifier::plain_sequence_small(h, 0, prim(IdKind::String8)));
  // `kind_of` has no type source in which to look up E8 or A, so this kind and the array below are
  // put together from the member types that `holder` already resolved.
  const DynamicTypeKind seq_e8 =
      DynamicTypeKind{SequenceKind{Indirect<DynamicTypeKind>(member("e8")), std::nullopt}};
  const DynamicTypeKind arr_app =
      DynamicTypeKind{ArrayKind{Indirect<DynamicTypeKind>(member("app")), {3}}};
  DynamicData app_value(member("app").get_if<Tag::TypeRef>()->type);
  ASSERT_TRUE(app_value.set_value("v", V::make<VK::Int8>(7)));
  const V app = V::make_struct(app_value);

  // The declared bound, not the value, sets the width: this enum takes 1, 2 or 4 bytes, and 4
  // where the declared type is no enum. The mask takes 8 bytes under bound 40; inside an optional
  // it follows the presence byte at offset 4 in XCDR2 and at offset 8 in XCDR1.
  const V enum1 = V::make_enum("A", 1);
  const V mask = V::make<VK::Bitmask>(std::uint64_t{1});
  // A map whose keys and values are primitive has no size in front in XCDR2; one with string keys
  // has. For the entry from "k" to 9 that size is 16: count 4, string length 4, text with its
  // terminator 2, padding 2 and value 4.
  const std::vector<V::MapEntry> entries = {{i32(1), i32(2)}, {i32(3), i32(4)}};
  const std::vector<V::MapEntry> text_entries = {{str("k"), i32(9)}};
  // `declared` is a reference, so each kind has to be an object that outlives the table. Text
  // counts differ: "abc" is counted with its terminator as 4, while the wide string counts UTF-16
  // units without one, 2 for its single character. In the array of appendable structures the size
  // 21 is three elements of 5 bytes, a 4-byte size and the value, with 3 padding bytes after each
  // of the first two.
  struct Case {
    const char* what;
    V value;
    const DynamicTypeKind& declared;
    const char* xcdr2;
    const char* xcdr1;
  } cases[] = {
      {"string", str("abc"), int32, "04 00 00 00 61 62 63 00", "04 00 00 00 61 62 63 00"},
      {"empty string", str(""), int32, "01 00 00 00 00", "01 00 00 00 00"},
      {"wide string", V::make<VK::WString>(std::string("\xF0\x9F\x98\x80")), int32,
       "02 00 00 00 3d d8 00 de", "02 00 00 00 3d d8 00 de"},
      {"char in char16", V::make<VK::Char8>(U'\u20AC'), char16, "ac 20", "ac 20"},
      {"char in char8", V::make<VK::Char8>(U'a'), char8, "61", "61"},
      {"enum bound 8", enum1, member("e8"), "01", "01"},
      {"enum bound 16", enum1, member("e16"), "01 00", "01 00"},
      {"enum bound 32", enum1, member("e32"), "01 00 00 00", "01 00 00 00"},
      {"enum not declared as one", enum1, int32, "01 00 00 00", "01 00 00 00"},
      {"bitmask bound 8", mask, member("m8"), "01", "01"},
      {"bitmask bound 40", V::make_optional(mask), member("m40"),
       "01 00 00 00 01 00 00 00 00 00 00 00", "01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00"},
      {"value kind decides", V::make<VK::Int16>(1), int32, "01 00", "01 00"},
      {"null", V(), int32, "", ""},
      {"empty optional", V::make_optional(std::nullopt), int32, "00", "00"},
      {"empty sequence", V::make<VK::Sequence>(std::vector<V>{}), seq_i32, "00 00 00 00",
       "00 00 00 00"},
      {"sequence of enums", V::make<VK::Sequence>(std::vector<V>{enum1}), seq_e8, "01 00 00 00 01",
       "01 00 00 00 01"},
      // Strings are not primitive: XCDR2 delimits the sequence.
      {"sequence of strings", V::make<VK::Sequence>(std::vector<V>{str("a")}), seq_s,
       "0a 00 00 00 01 00 00 00 02 00 00 00 61 00", "01 00 00 00 02 00 00 00 61 00"},
      {"array of appendable structures", V::make<VK::Array>(std::vector<V>{app, app, app}), arr_app,
       "15 00 00 00 01 00 00 00 07 00 00 00 01 00 00 00 07 00 00 00 01 00 00 00 07", "07 07 07"},
      {"map of primitives", V::make<VK::Map>(entries), map_ii,
       "02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00",
       "02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
      {"map of strings", V::make<VK::Map>(text_entries), map_si,
       "10 00 00 00 01 00 00 00 02 00 00 00 6b 00 00 00 09 00 00 00",
       "01 00 00 00 02 00 00 00 6b 00 00 00 09 00 00 00"},
      {"sequence under an array type", V::make<VK::Sequence>(std::vector<V>{}), arr_app,
       "error: type mismatch: expected Sequence", "error: type mismatch: expected Sequence"},
      {"array under a sequence type", V::make<VK::Array>(std::vector<V>{}), seq_i32,
       "error: type mismatch: expected Array", "error: type mismatch: expected Array"},
      {"map under a sequence type", V::make<VK::Map>(entries), seq_i32,
       "error: type mismatch: expected Map", "error: type mismatch: expected Map"},
      {"union under an int type", V::make_union(i32(1), i32(1)), int32,
       "error: type mismatch: expected Union", "error: type mismatch: expected Union"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_hex(c.value, c.declared, false), c.xcdr2) << c.what;
    EXPECT_EQ(value_hex(c.value, c.declared, true), c.xcdr1) << c.what;
  }
}

TEST(DynamicDataWrite, Float128TakesSixteenBytes) {
  auto type = plain({{1, "a", prim(IdKind::Int8)}, {2, "q", prim(IdKind::Float128)}});
  // The member is declared Float128 but the sample holds a Float64, so the writer widens it. In
  // XCDR2 the 16 bytes start at offset 4, in XCDR1 at offset 8. The value 1.0 has 3fff in its top
  // bits, which little-endian order puts last.
  auto sample = with(type, {{"a", V::make<VK::Int8>(1)}, {"q", V::make<VK::Float64>(1.0)}});
  EXPECT_EQ(payload_hex(sample, kXcdr2),
            "00 07 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff 3f");
  EXPECT_EQ(payload_hex(sample, kXcdr1),
            "00 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff 3f");
  // Big-endian turns the order round: -2.5 is -1.25 times 2, so sign and exponent give c000 and
  // the fraction .25 gives 4000, all at the front.
  Xcdr2Writer big(false, ExtensibilityKind::Final, 32);
  ASSERT_TRUE(serialize_value(big, V::make<VK::Float64>(-2.5), kind_of(prim(IdKind::Float128))));
  EXPECT_EQ(hex(big.bytes()), "c0 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(DynamicDataWrite, Binary128Conversions) {
  // `quad` holds the high word first: sign, 15 exponent bits with a bias of 16383 and the upper 48
  // fraction bits; the low word has the other 64. The smallest subnormal double, 2 to the power
  // -1074, is a normal number here with exponent 16383 - 1074 = 0x3BCD. The largest double has 52
  // fraction bits set, 48 in the high word and 4 at the top of the low one.
  struct Case {
    double value;
    Binary128 quad;
  } cases[] = {
      {1.0, {0x3FFF000000000000, 0}},
      {-2.5, {0xC000400000000000, 0}},
      {0.0, {0, 0}},
      {-0.0, {0x8000000000000000, 0}},
      {std::numeric_limits<double>::infinity(), {0x7FFF000000000000, 0}},
      {std::numeric_limits<double>::denorm_min(), {0x3BCD000000000000, 0}},
      {std::numeric_limits<double>::max(), {0x43FEFFFFFFFFFFFF, 0xF000000000000000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binary128_from_double(c.value), c.quad) << c.value;
    // The bits are compared because 0.0 == -0.0 would hide a lost sign. Each listed double fits
    // the wider format exactly, so going there and back must change nothing.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(double_from_binary128(c.quad)),
              std::bit_cast<std::uint64_t>(c.value))
        << c.value;
  }
  // A NaN is unequal to itself, hence `isnan`. In the second case only the lowest bit of the low
  // word separates it from infinity, so both words must be examined.
  EXPECT_TRUE(std::isnan(double_from_binary128(binary128_from_double(std::nan("")))));
  EXPECT_TRUE(std::isnan(double_from_binary128({0x7FFF000000000000, 1})));
  // Beyond a double's precision: nearest, ties to even.
  EXPECT_EQ(double_from_binary128({0x3FFF000000000000, 0x0800000000000000}), 1.0);
  // The last fraction bit of a double near 1.0 is 0x1000000000000000 in the low word, so
  // 0x0800000000000000 is exactly half a step. One bit more rounds up to the next double, and
  // 0x1800000000000000, one and a half steps, ties to the even two steps, 2 to the power -51.
  EXPECT_EQ(double_from_binary128({0x3FFF000000000000, 0x0800000000000001}), 1.0 + 0x1p-52);
  EXPECT_EQ(double_from_binary128({0x3FFF000000000000, 0x1800000000000000}), 1.0 + 0x1p-51);
  // Out of a double's range.
  EXPECT_EQ(double_from_binary128({0x7FFE000000000000, 0}),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(double_from_binary128({0x8001000000000000, 0}), -0.0);
  // The comparison above accepts either zero, so the sign is checked by itself.
  EXPECT_TRUE(std::signbit(double_from_binary128({0x8001000000000000, 0})));
  // Half the smallest subnormal rounds to even (zero); a bit more rounds up to it.
  EXPECT_EQ(double_from_binary128({0x3BCC000000000000, 0}), 0.0);
  EXPECT_EQ(double_from_binary128({0x3BCC000000000000, 1}),
            std::numeric_limits<double>::denorm_min());
}

TEST(DynamicDataWrite, AbsentNestedMembersTakeRealDefaults) {
  MapTypeSource source;
  const auto inner = source.add(1, struct_type("Inner", {{1, "id", prim(IdKind::Int32)},
                                                         {2, "name", prim(IdKind::String8)}}));
  const auto u = source.add(2, union_type("U", prim(IdKind::Int8),
                                          {{1, "x", prim(IdKind::Int16), {1}},
                                           {2, "y", prim(IdKind::Int32), {}, MemberFlag::kDefault}},
                                          1));
  // Traced in XCDR2: `inner` is final and takes `id` 0 and a string of length 1, only its
  // terminator, then 3 padding bytes. The appendable `u` has size 8 in front: the 1-byte
  // discriminator 0, 3 padding bytes and the 4-byte `y`.
  auto type = build_with(source, struct_type("Outer", {{1, "inner", inner}, {2, "u", u}}));
  ASSERT_NE(type, nullptr);
  // A default structure and the default branch (label 0 is free), never nothing.
  EXPECT_EQ(payload_hex(DynamicData(type), kXcdr2),
            "00 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 00 00 00 00");
  auto bytes = serialize_dynamic_data(DynamicData(type), kXcdr1);
  ASSERT_TRUE(bytes) << bytes.error();
  auto decoded = deserialize_dynamic_data(**bytes, type);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->get_value("u")->union_value()->discriminator, V::make<VK::Int8>(0));
  // The kind shows that the default of `name` is a real empty string and not a null value.
  EXPECT_EQ(decoded->get_value("inner")->struct_data()->get_value("name")->kind(), VK::String);
}

TEST(DynamicDataWrite, UnionForms) {
  MapTypeSource source;
  // The member ids differ from both labels and positions, so writing the wrong one shows in the
  // bytes. The last branch answers to two labels, 3 and -1.
  std::vector<UnionMemberSpec> branches = {{5, "a", prim(IdKind::Int8), {1}},
                                           {6, "b", prim(IdKind::Int16), {2}},
                                           {7, "c", prim(IdKind::Int32), {3, -1}}};
  const auto fin = source.add(1, union_type("F", prim(IdKind::Int32), branches, 0));
  const auto app = source.add(2, union_type("A", prim(IdKind::Int32), branches, 1));
  const auto mut = source.add(3, union_type("M", prim(IdKind::Int32), branches, 2));
  const auto u32 = source.add(4, union_type("U32", prim(IdKind::Uint32), branches, 0));
  auto type = build_with(
      source, struct_type("S", {{1, "f", fin}, {2, "a", app}, {3, "m", mut}, {4, "u32", u32}}));
  ASSERT_NE(type, nullptr);
  auto declared = [&](const char* name) -> const DynamicTypeKind& {
    return type->struct_descriptor()->find_member_by_name(name)->member_type;
  };
  // Discriminator 3 selects `c`, whose value is -1. Final writes 8 bytes, and appendable puts the
  // size 8 before them. Mutable has size 16: a 4-byte header in front of each of the two, with
  // length code 2 for 4 bytes and id 0 for the discriminator.
  const V third = V::make_union(i32(3), i32(-1));
  EXPECT_EQ(value_hex(third, declared("f"), false), "03 00 00 00 ff ff ff ff");
  EXPECT_EQ(value_hex(third, declared("a"), false), "08 00 00 00 03 00 00 00 ff ff ff ff");
  // The branch is named by its member id (7), not its position.
  EXPECT_EQ(value_hex(third, declared("m"), false),
            "10 00 00 00 00 00 00 20 03 00 00 00 07 00 00 20 ff ff ff ff");
  // XCDR1 writes the final form whatever the extensibility.
  EXPECT_EQ(value_hex(third, declared("m"), true), "03 00 00 00 ff ff ff ff");
  // An inline union type is final.
  const DynamicTypeKind& inline_union = declared("m").get_if<Tag::TypeRef>()->type->kind();
  EXPECT_EQ(value_hex(third, inline_union, false), "03 00 00 00 ff ff ff ff");

  struct Failure {
    V value;
    const char* member;
    const char* text;
  } failures[] = {
      {V::make_union(V::make<VK::Float32>(1), i32(0)), "f",
       "error: invalid union discriminator value: Float32"},
      {V::make_union(i32(7), i32(0)), "f", "error: no union member matches discriminator 7"},
      // 4294967295 is not the label -1.
      {V::make_union(V::make<VK::Uint32>(4294967295u), i32(0)), "u32",
       "error: no union member matches discriminator 4294967295"},
      // The branch is chosen before any member header is written.
      {V::make_union(i32(7), i32(0)), "m", "error: no union member matches discriminator 7"},
  };
  for (const Failure& f : failures) {
    EXPECT_EQ(value_hex(f.value, declared(f.member), false), f.text) << f.member;
  }
}

TEST(DynamicDataWrite, Failures) {
  auto enum_type_ptr = build_plain(enum_type("E", 32, {{"A", 0}}));
  EXPECT_EQ(payload_hex(DynamicData(enum_type_ptr), kXcdr1), "error: Expected struct type");
  EXPECT_EQ(payload_hex(DynamicData(enum_type_ptr), kXcdr2), "error: Expected struct type");

  // 0x10000000 is the first id that needs a 29th bit; 0x0FFFFFFF would still fit.
  auto wide_id = plain({{0x10000000, "m", prim(IdKind::Int8)}}, ExtensibilityKind::Mutable);
  EXPECT_EQ(payload_hex(DynamicData(wide_id), kXcdr2),
            "error: EMHEADER member_id exceeds 28 bits: 0x10000000");

  // A failure in a mutable member of a mutable member is wrapped twice.
  MapTypeSource source;
  const auto inner =
      source.add(1, struct_type("I",
                                {{1, "seq",
                                  TypeIdentifier::plain_sequence_small(PlainCollectionHeader{}, 0,
                                                                       prim(IdKind::Int32))}},
                                2));
  auto outer = build_with(source, struct_type("O", {{1, "i", inner}}, 2));
  ASSERT_NE(outer, nullptr);
  DynamicData inner_sample(referenced(outer, "i"));
  inner_sample.insert_value(SharedName("seq"), V::make<VK::Map>(std::vector<V::MapEntry>{}));
  DynamicData sample(outer);
  sample.insert_value(SharedName("i"), V::make_struct(inner_sample));
  EXPECT_EQ(payload_hex(sample, kXcdr2),
            "error: Serialization error: Serialization error: type mismatch: expected Map");
  EXPECT_EQ(payload_hex(sample, kXcdr1),
            "error: Serialization error: Serialization error: type mismatch: expected Map");

  // A value tree deeper than the limit is refused, not followed down the stack.
  V deep = i32(1);
  // Each step wraps the value so far in one more optional, moving it instead of copying the
  // growing tree. The 200 levels are twice the limit, and the declared type stays a plain int32:
  // the depth of the value is what counts.
  for (int i = 0; i < 200; ++i) deep = V::make_optional(std::move(deep));
  EXPECT_EQ(value_hex(deep, kind_of(prim(IdKind::Int32)), false),
            "error: Value nesting exceeds 100 levels");
}

TEST(DynamicDataWrite, RichSampleEncodesInEveryForm) {
  for (auto kind :
       {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
    RichType rich(kind);
    ASSERT_NE(rich.type(), nullptr);
    const DynamicData sample = rich.full_sample();
    // Only success and the buffer's size are checked here; DynamicDataRoundTrip compares what is
    // read back.
    for (SerializationFormat format : {kXcdr1, kXcdr2}) {
      auto bytes = serialize_dynamic_data(sample, format);
      ASSERT_TRUE(bytes) << bytes.error();
      // The payload owns exactly what was written.
      EXPECT_EQ((*bytes)->capacity(), (*bytes)->size());
    }
  }
}

}  // namespace
}  // namespace zorvane::xtypes
