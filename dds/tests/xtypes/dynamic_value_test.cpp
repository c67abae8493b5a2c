/*
 * Pins down the tagged dynamic value from outside: its kind codes and names, the conversions its
 * accessors accept, its text form, the label taken from a union discriminator, and the default
 * built for a type. Checks are mostly tables of input and expectation walked by one loop, so a new
 * case is usually a new row. Types for the defaults come from a bare identifier through kind_of,
 * from build_plain, or from build_with and a MapTypeSource that must already hold the referenced
 * types. Failures come back as the error side of a result, and their exact text is compared too.
 */
#include "xtypes/dynamic_value.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using V = DynamicValue;
using VK = DynamicValueKind;
using Tag = DynamicTypeKind::Tag;

// Reduces results of different payload types to one optional error, so that refusals from as_i32,
// as_string and the others fit in a single table. A success becomes nullopt, which differs from
// the expected error and fails its row, instead of reading an error that is not there.
template <class T>
std::optional<DynamicError> error_of(const tl::expected<T, DynamicError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

TEST(DynamicValue, KindCodesAndNames) {
  // Codes are compared as plain integers, so moving an enumerator fails here even when its name
  // still matches.
  EXPECT_EQ(static_cast<int>(V().kind()), 24);
  EXPECT_EQ(kind_name(V().kind()), "Null");
  const std::pair<V, int> cases[] = {
      {V::make<VK::Boolean>(true), 0},
      {V::make<VK::Char8>(U'a'), 11},
      {V::make<VK::Byte>(1), 12},
      {V::make<VK::WString>(std::string()), 14},
      {V::make_enum("A", 1), 15},
      {V::make_union(V(), V()), 16},
      {V::make<VK::Bitset>(std::uint64_t{1}), 18},
      {V::make_optional(std::nullopt), 23},
  };
  for (const auto& [value, code] : cases) EXPECT_EQ(static_cast<int>(value.kind()), code);
  EXPECT_EQ(kind_name(VK::Bitmask), "Bitmask");
  EXPECT_EQ(kind_name(VK::Optional), "Optional");
}

TEST(DynamicValue, ConversionsWidenOnly) {
  // Widening keeps the number: Int8 -1 is sign-extended to -1 in 64 bits, and Uint16 60000 stays
  // 60000 instead of passing through a signed 16-bit type, where it would become -5536.
  EXPECT_EQ(V::make<VK::Int8>(-1).as_i64(), -1);
  EXPECT_EQ(V::make<VK::Int16>(-300).as_i32(), -300);
  EXPECT_EQ(V::make<VK::Byte>(200).as_u8(), 200);
  EXPECT_EQ(V::make<VK::Uint16>(60000).as_u64(), 60000u);
  EXPECT_EQ(V::make<VK::Float32>(1.5f).as_f64(), 1.5);
  // U+263A does not fit in one byte, so this row shows that a Char8 value holds a full char32_t.
  EXPECT_EQ(V::make<VK::Char8>(U'\u263A').as_char(), U'\u263A');
  EXPECT_EQ(V::make<VK::WString>(std::string("w")).as_string(), "w");
  EXPECT_EQ(V::make<VK::Boolean>(true).as_bool(), true);

  // Refusal depends on the kinds and not on the number held: 1 would fit in an i32, yet Int64 to
  // i32 fails. Crossing signedness is refused even where the target could hold the whole range, as
  // from Uint8 to i16, and so is moving between numbers and strings, booleans or characters.
  const std::pair<std::optional<DynamicError>, const char*> refused[] = {
      {error_of(V::make<VK::Int64>(1).as_i32()), "Cannot convert Int64 to i32"},
      {error_of(V::make<VK::Int8>(1).as_u64()), "Cannot convert Int8 to u64"},
      {error_of(V::make<VK::Uint8>(1).as_i16()), "Cannot convert Uint8 to i16"},
      {error_of(V::make<VK::Float64>(1).as_f32()), "Cannot convert Float64 to f32"},
      {error_of(V().as_string()), "Cannot convert Null to String"},
      {error_of(str("1").as_i32()), "Cannot convert String to i32"},
      {error_of(V::make<VK::Int8>(1).as_bool()), "Cannot convert Int8 to bool"},
      {error_of(V::make<VK::Uint8>(65).as_char()), "Cannot convert Uint8 to char"},
      {error_of(V::make<VK::Int16>(1).as_i8()), "Cannot convert Int16 to i8"},
  };
  for (const auto& [error, message] : refused) {
    EXPECT_EQ(error, DynamicError::conversion_error(message));
  }
}

TEST(DynamicValue, DisplayForms) {
  // The struct row prints just the type's name and a fixed body, so a type without members is
  // enough.
  auto t = build_plain(struct_type("Point", {}));
  // Floats print without an exponent, so 1e21 takes 22 digits, and with the digits their own width
  // needs: 0.1f gives 0.1, whereas widening it to double first would give 0.10000000149011612. A
  // lone surrogate such as 0xD800 has no UTF-8 form and prints as the replacement character, bytes
  // EF BF BD. Quotes inside a string are not escaped.
  const std::pair<V, const char*> cases[] = {
      {V::make<VK::Boolean>(false), "false"},
      {V::make<VK::Int64>(-42), "-42"},
      {V::make<VK::Uint64>(18446744073709551615ull), "18446744073709551615"},
      {V::make<VK::Int8>(-128), "-128"},
      {V::make<VK::Float64>(1.0), "1"},
      {V::make<VK::Float64>(0.1), "0.1"},
      {V::make<VK::Float32>(0.1f), "0.1"},
      {V::make<VK::Float64>(1e21), "1000000000000000000000"},
      {V::make<VK::Float64>(-2.5e-7), "-0.00000025"},
      {V::make<VK::Char8>(U'x'), "'x'"},
      {V::make<VK::Char8>(U'\u00E9'), "'\xC3\xA9'"},
      {V::make<VK::Char8>(char32_t{0xD800}), "'\xEF\xBF\xBD'"},
      {V::make<VK::Byte>(10), "0x0a"},
      {str("a\"b"), "\"a\"b\""},
      {V::make<VK::WString>(std::string("w")), "L\"w\""},
      {V::make_enum("RED", 2), "RED(2)"},
      {V::make_union(V::make<VK::Int32>(1), str("x")), "union(1 => \"x\")"},
      {V::make<VK::Bitmask>(std::uint64_t{10}), "bitmask(0xa)"},
      {V::make<VK::Bitset>(std::uint64_t{0x1F0}), "bitset(0x1f0)"},
      {V::make_struct(DynamicData(t)), "Point { ... }"},
      {V::make<VK::Sequence>(std::vector<V>(3)), "[3 items]"},
      {V::make<VK::Array>(std::vector<V>()), "[0 items]"},
      {V::make<VK::Map>(std::vector<V::MapEntry>(2, V::MapEntry{V(), V()})), "{2 entries}"},
      {V::make_optional(std::nullopt), "None"},
      {V::make_optional(V::make<VK::Int16>(3)), "Some(3)"},
      {V(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.to_string(), text);
}

TEST(DynamicValue, UnionDiscriminatorLabels) {
  // Labels are signed 64-bit numbers. Uint32 4294967295 fits and stays positive, while the largest
  // Uint64 does not and wraps to -1, so a label of -1 and that discriminator are the same label.
  const std::pair<V, std::int64_t> cases[] = {
      {V::make<VK::Boolean>(true), 1},
      {V::make<VK::Int8>(-2), -2},
      {V::make<VK::Int64>(-5000000000), -5000000000},
      {V::make<VK::Uint32>(4294967295u), 4294967295},
      {V::make<VK::Uint64>(18446744073709551615ull), -1},
      {V::make<VK::Byte>(255), 255},
      {V::make<VK::Char8>(U'A'), 65},
      {V::make_enum("X", -7), -7},
  };
  for (const auto& [value, label] : cases) EXPECT_EQ(union_discriminator_label(value), label);
  // These kinds have no label even when they hold a whole number, as the Float32 and Bitmask rows
  // do.
  const std::pair<V, const char*> refused[] = {
      {V::make<VK::Float32>(1), "invalid union discriminator value: Float32"},
      {str(""), "invalid union discriminator value: String"},
      {V::make<VK::Bitmask>(std::uint64_t{1}), "invalid union discriminator value: Bitmask"},
      {V(), "invalid union discriminator value: Null"},
  };
  for (const auto& [value, text] : refused)
    EXPECT_EQ(union_discriminator_label(value).error(), text);
}

TEST(DynamicValueDefault, SimpleKinds) {
  const PlainCollectionHeader h;
  // Arrays are filled in full, while sequences and maps start empty even with a bound. The element
  // count is the product of the dimensions: {2, 3} gives 6, {0} gives 0, and an empty list gives
  // 1, the empty product. An array of arrays is not flattened: {2} of {3} stays two arrays of
  // three. Float128 defaults to a Float64 value and Char16 to a Char8 value.
  const std::pair<TypeIdentifier, V> cases[] = {
      {prim(IdKind::Boolean), V::make<VK::Boolean>(false)},
      {prim(IdKind::Byte), V::make<VK::Byte>(0)},
      {prim(IdKind::Int16), V::make<VK::Int16>(0)},
      {prim(IdKind::Uint64), V::make<VK::Uint64>(0)},
      {prim(IdKind::Float32), V::make<VK::Float32>(0.0f)},
      {prim(IdKind::Float128), V::make<VK::Float64>(0.0)},
      {prim(IdKind::Char16), V::make<VK::Char8>(char32_t{0})},
      {prim(IdKind::String8), str("")},
      {TypeIdentifier::string16_small(3), V::make<VK::WString>(std::string())},
      {TypeIdentifier::plain_sequence_small(h, 3, prim(IdKind::Int8)),
       V::make<VK::Sequence>(std::vector<V>())},
      {TypeIdentifier::plain_map_small(h, 0, prim(IdKind::Int8), {}, prim(IdKind::Int8)),
       V::make<VK::Map>(std::vector<V::MapEntry>())},
      {TypeIdentifier::plain_array_small(h, {2, 3}, prim(IdKind::Int16)),
       V::make<VK::Array>(std::vector<V>(6, V::make<VK::Int16>(0)))},
      {TypeIdentifier::plain_array_small(h, {0}, prim(IdKind::Int16)),
       V::make<VK::Array>(std::vector<V>())},
      {TypeIdentifier::plain_array_small(h, {}, prim(IdKind::Int16)),
       V::make<VK::Array>(std::vector<V>(1, V::make<VK::Int16>(0)))},
      {TypeIdentifier::plain_array_small(
           h, {2}, TypeIdentifier::plain_array_small(h, {3}, prim(IdKind::Boolean))),
       V::make<VK::Array>(
           std::vector<V>(2, V::make<VK::Array>(std::vector<V>(3, V::make<VK::Boolean>(false)))))},
      {TypeIdentifier::complete(fake_hash(5)), V()},
  };
  for (const auto& [id, expected] : cases) {
    auto value = V::default_for_type(kind_of(id));
    // The hashed identifier in the last row must pass this check too: an unresolved type is a
    // success holding Null, not an error.
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, expected) << value->to_string();
  }
  // An enumeration takes its first literal, not the one worth zero: A = 3 comes before B = 0 and
  // wins. A literal carrying 0x01 goes ahead of that order, so the second row gives B(5). Without
  // literals the name is empty and the value 0.
  const std::pair<std::vector<LiteralSpec>, V> enums[] = {
      {{{"A", 3}, {"B", 0}}, V::make_enum("A", 3)},
      {{{"A", 3}, {"B", 5, 0x01}}, V::make_enum("B", 5)},
      {{}, V::make_enum("", 0)},
  };
  for (const auto& [literals, expected] : enums) {
    auto e = build_plain(enum_type("E", 8, literals));
    EXPECT_EQ(V::default_for_type(e->kind()), expected);
  }
  auto m = build_plain(bitmask_type("M", 8, {}));
  EXPECT_EQ(V::default_for_type(m->kind()), V::make<VK::Bitmask>(std::uint64_t{0}));
  auto b = build_plain(bitset_type("B", {}));
  EXPECT_EQ(V::default_for_type(b->kind()), V::make<VK::Bitset>(std::uint64_t{0}));
}

TEST(DynamicValueDefault, ArraysBeyond32BitsOfElementsAreRefused) {
  const PlainCollectionHeader h;
  // 65536 times 65536 is 2^32, one more than the largest 32-bit count; in 32-bit arithmetic the
  // product would wrap to 0 and look like an empty array.
  const TypeIdentifier huge[] = {
      TypeIdentifier::plain_array_large(h, {65536, 65536}, prim(IdKind::Int8)),
      // Nested arrays multiply as well.
      TypeIdentifier::plain_array_large(
          h, {65536}, TypeIdentifier::plain_array_large(h, {65536}, prim(IdKind::Int8))),
  };
  for (const auto& id : huge) {
    auto value = V::default_for_type(kind_of(id));
    ASSERT_FALSE(value);
    // The nested form reports the same flat list as the single array, so the dimensions of each
    // level have to be gathered on the way down.
    EXPECT_EQ(value.error(), DynamicError::unsupported_type(
                                 "array dimensions overflow element count: [65536, 65536]"));
  }
  // A zero dimension anywhere means no elements at all.
  auto empty = V::default_for_type(
      kind_of(TypeIdentifier::plain_array_large(h, {0, 65536, 65536}, prim(IdKind::Int8))));
  // The two dimensions after the zero would overflow by themselves, so the zero has to decide
  // before an overflow is reported.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->get_if<VK::Array>()->empty());
}

TEST(DynamicValueDefault, NestedStructureIsASampleWithNoMembersSet) {
  MapTypeSource source;
  // Inner has to be in the source before Outer is built, or the member's reference would not
  // resolve.
  const auto inner_id = source.add(1, struct_type("Inner", {{1, "v", prim(IdKind::Int32)}}));
  auto outer = build_with(source, struct_type("Outer", {{1, "inner", inner_id}}));
  ASSERT_NE(outer, nullptr);
  // This refers into the descriptor of outer, which therefore has to stay alive while member_type
  // is used.
  const auto& member_type = outer->struct_descriptor()->members[0].member_type;
  auto value = V::default_for_type(member_type);
  ASSERT_TRUE(value);
  const DynamicData* data = value->struct_data();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dynamic_type(), member_type.get_if<Tag::TypeRef>()->type);
  // The default does not descend into the members: v has no entry at all, rather than an entry
  // holding 0.
  EXPECT_TRUE(data->values().empty());
  // An enumeration reached by reference takes its literal too.
  const auto color = source.add(2, enum_type("Color", 32, {{"RED", 4}, {"GREEN", 1}}));
  auto with_enum = build_with(source, struct_type("Outer", {{1, "c", color}}));
  EXPECT_EQ(V::default_for_type(with_enum->struct_descriptor()->members[0].member_type),
            V::make_enum("RED", 4));
  // Without a registry the type is unknown and the default stays `Null`.
  auto plain = build_plain(struct_type("Outer", {{1, "inner", inner_id}}));
  EXPECT_EQ(V::default_for_type(plain->struct_descriptor()->members[0].member_type), V());
}

TEST(DynamicValueDefault, UnionTakesItsDefaultBranch) {
  const TypeIdentifier i32 = prim(IdKind::Int32);
  const TypeIdentifier s = prim(IdKind::String8);
  MapTypeSource source;
  const auto color = source.add(1, enum_type("Color", 32, {{"RED", 0}, {"GREEN", 1}, {"BLUE", 2}}));
  // A default member without labels gets the lowest free one: 0 and 1 are taken, so 2. One with
  // its own label keeps it, 5 and not the free 1. With no default member, the first member that
  // has a label wins in listed order, so b with 7 beats c with 1. For an enumeration the free
  // label must be a literal: RED and BLUE are taken, which leaves GREEN.
  struct Case {
    const char* what;
    TypeIdentifier discriminator;
    std::vector<UnionMemberSpec> members;
    V expected;
  } cases[] = {
      {"default member without labels takes a free label",
       i32,
       {{1, "a", i32, {0, 1}}, {2, "d", s, {}, MemberFlag::kDefault}},
       V::make_union(V::make<VK::Int32>(2), str(""))},
      {"default member with its own label",
       i32,
       {{1, "a", i32, {0}}, {2, "d", s, {5}, MemberFlag::kDefault}},
       V::make_union(V::make<VK::Int32>(5), str(""))},
      {"no default member: the first label's member",
       prim(IdKind::Int16),
       {{1, "a", s, {}}, {2, "b", i32, {7, 8}}, {3, "c", s, {1}}},
       V::make_union(V::make<VK::Int16>(7), V::make<VK::Int32>(0))},
      {"enum discriminator: the first unlisted literal",
       color,
       {{1, "a", i32, {0, 2}}, {2, "d", s, {}, MemberFlag::kDefault}},
       V::make_union(V::make_enum("GREEN", 1), str(""))},
      {"every boolean listed: the default is unreachable",
       prim(IdKind::Boolean),
       {{1, "t", i32, {1}}, {2, "f", s, {0}}, {3, "d", s, {}, MemberFlag::kDefault}},
       V::make_union(V::make<VK::Boolean>(true), V::make<VK::Int32>(0))},
      {"unsigned discriminator skips negative labels",
       prim(IdKind::Uint8),
       {{1, "neg", s, {-1}}, {2, "pos", i32, {4}}},
       V::make_union(V::make<VK::Uint8>(4), V::make<VK::Int32>(0))},
      {"no member at all", i32, {}, V::make_union(V::make<VK::Int32>(0), V())},
  };
  // With both booleans listed no discriminator can select d, so the choice falls back to the first
  // labelled member, t with true. A Uint8 cannot hold -1, so neg is passed over and pos is taken
  // with 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows share the number 9, so each outer type is built together with its own union.
    auto outer = build_with(
        source,
        struct_type("Outer",
                    {{1, "u", source.add(9, union_type("U", c.discriminator, c.members))}}));
    ASSERT_NE(outer, nullptr);
    auto value = V::default_for_type(outer->struct_descriptor()->members[0].member_type);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, c.expected) << value->to_string();
  }
}

TEST(DynamicValueDefault, UnionWithManyLabelsFindsAFreeOneQuickly) {
  // A type object from a peer may list any number of labels; each is looked at a few times.
  std::vector<std::int32_t> labels(200000);
  for (std::int32_t i = 0; i < 200000; ++i) labels[i] = i;
  // Member d lists the same labels as a, so none of its own can select it and the search must go
  // on to 200000, the first value not listed. Comparing each candidate with the whole list would
  // take tens of billions of steps.
  auto u = build_plain(union_type("U", prim(IdKind::Int32),
                                  {{1, "a", prim(IdKind::Int8), labels},
                                   {2, "d", prim(IdKind::Int8), labels, MemberFlag::kDefault}}));
  auto value = V::default_for_type(u->kind());
  ASSERT_TRUE(value);
  // Both branches are Int8, so only the discriminator shows where the search ended.
  EXPECT_EQ(*value, V::make_union(V::make<VK::Int32>(200000), V::make<VK::Int8>(0)));
}

TEST(DynamicValueDefault, UnionBranchOfNestedTypes) {
  const PlainCollectionHeader h;
  MapTypeSource source;
  const auto inner = source.add(1, struct_type("Inner", {{1, "v", prim(IdKind::Int32)}}));
  auto u = build_with(
      source, union_type("U", prim(IdKind::Int32),
                         {{1, "s", inner, {1}},
                          {2,
                           "a",
                           TypeIdentifier::plain_array_large(h, {65536, 65536}, prim(IdKind::Int8)),
                           {2}}}));
  ASSERT_NE(u, nullptr);
  // Label 1 selects the structure, and the array branch that cannot be built is not chosen, so it
  // must not spoil the result.
  auto value = V::default_for_type(u->kind());
  ASSERT_TRUE(value);
  const UnionValue* parts = value->union_value();
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->discriminator, V::make<VK::Int32>(1));
  ASSERT_NE(parts->value.struct_data(), nullptr);
  EXPECT_EQ(parts->value.struct_data()->dynamic_type()->type_name(), "Inner");

  // A branch whose default cannot be made fails the union's default.
  auto bad = build_with(
      source, union_type("B", prim(IdKind::Int32),
                         {{2,
                           "a",
                           TypeIdentifier::plain_array_large(h, {65536, 65536}, prim(IdKind::Int8)),
                           {2}}}));
  // Here the same array is the sole branch, so its error has to reach the caller instead of
  // leaving a union with a Null value.
  EXPECT_FALSE(V::default_for_type(bad->kind()));
}

}  // namespace
}  // namespace zorvane::xtypes
