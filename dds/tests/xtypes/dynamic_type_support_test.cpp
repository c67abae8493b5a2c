// The type support of dynamic data: making one, every slot of the interface, key payloads in
// every format, and the filter field access.
#include "xtypes/dynamic_type_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "serialize/cdr_test_util.hpp"
#include "xtypes/dynamic_key.hpp"
#include "xtypes/dynamic_key_fixture.hpp"
#include "xtypes/dynamic_sample_util.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using infrastructure::AnyValueRef;
using infrastructure::CharValue;
using infrastructure::EnumeratedValue;
using infrastructure::SqlValue;
using serialize::cdr::test::hex;
using xtypes::RepresentationRequest;
using V = DynamicValue;
using VK = DynamicValueKind;

// The hash is computed from the object itself, unlike the seeded hashes of the fixtures, so
// identifiers made here can be compared with those the type support reports for the same object.
TypeIdentifier id_of(const CompleteTypeObject& object) {
  return TypeIdentifier::complete(compute_equivalence_hash(TypeObject{object}));
}

// "Shape" { id: uint64 (key), pos: Point { x, y: int32 }, name: string, color: enum } over a
// registry that holds Point and Color.
struct ShapeTypes {
  // The order matters: Point and Color are hashed first because Shape's members carry their
  // identifiers, and both are registered before the support is made, since that is when the
  // references are resolved.
  ShapeTypes() {
    const CompleteTypeObject point =
        struct_type("Point", {{1, "x", prim(IdKind::Int32)}, {2, "y", prim(IdKind::Int32)}});
    const CompleteTypeObject color = enum_type("Color", 32, {{"RED", 0}, {"BLUE", 4}});
    point_id = id_of(point);
    color_id = id_of(color);
    registry.insert_type_object(point_id.hash(), TypeObject{point});
    registry.insert_type_object(color_id.hash(), TypeObject{color});
    // Beyond the members named above, Shape has one of each further kind that the SQL access
    // converts or refuses: float, character, boolean, int8 and a sequence. Only "id" is a key. The
    // closing 1 is the struct flags value, and EverySlotAnswers expects Appendable from it.
    shape = struct_type(
        "Shape",
        {{1, "id", prim(IdKind::Uint64), kKey},
         {2, "pos", point_id},
         {3, "name", prim(IdKind::String8)},
         {4, "color", color_id},
         {5, "f", prim(IdKind::Float32)},
         {6, "c", prim(IdKind::Char8)},
         {7, "b", prim(IdKind::Boolean)},
         {8, "i8", prim(IdKind::Int8)},
         {9, "seq",
          TypeIdentifier::plain_sequence_small(PlainCollectionHeader{}, 0, prim(IdKind::Int32))}},
        1);
    // EXPECT rather than ASSERT, because the ASSERT macros of GoogleTest return from the enclosing
    // function, which a constructor does not allow.
    auto made = DynamicTypeSupport::with_registry(complete(shape), registry);
    EXPECT_TRUE(made) << made.error().message();
    support.emplace(std::move(*made));
  }

  // Sets every member, so a round trip can be compared as a whole. Only the key and pos.x vary
  // between samples; the rest is fixed, including the colour, which is BLUE in each.
  DynamicData sample(std::uint64_t id, std::int32_t x) const {
    DynamicData d(*support);
    // The nested value needs a DynamicData over Point's own type, which is taken from the resolved
    // "pos" member. This works only with a support made over the registry.
    DynamicData pos(referenced(support->dynamic_type(), "pos"));
    EXPECT_TRUE(pos.set_value("x", V::make<VK::Int32>(x)));
    EXPECT_TRUE(pos.set_value("y", V::make<VK::Int32>(-1)));
    EXPECT_TRUE(d.set_value("id", V::make<VK::Uint64>(id)));
    EXPECT_TRUE(d.set_value("pos", V::make_struct(std::move(pos))));
    EXPECT_TRUE(d.set_value("name", V::make<VK::String>("shape")));
    EXPECT_TRUE(d.set_value("color", V::make_enum("BLUE", 4)));
    EXPECT_TRUE(d.set_value("f", V::make<VK::Float32>(0.5f)));
    EXPECT_TRUE(d.set_value("c", V::make<VK::Char8>(U'q')));
    EXPECT_TRUE(d.set_value("b", V::make<VK::Boolean>(true)));
    EXPECT_TRUE(d.set_value("i8", V::make<VK::Int8>(-3)));
    EXPECT_TRUE(d.set_value("seq", V::make<VK::Sequence>(std::vector<V>{V::make<VK::Int32>(1)})));
    return d;
  }

  // Declared first and so destroyed last, after the support that was made from it.
  TypeRegistry registry;
  TypeIdentifier point_id;
  TypeIdentifier color_id;
  CompleteTypeObject shape;
  // Optional because it can be made only in the constructor's body, once the registry is filled.
  std::optional<DynamicTypeSupport> support;
};

TEST(DynamicTypeSupportMake, RefusalsAndDependencies) {
  auto minimal = DynamicTypeSupport::create(TypeObject{MinimalTypeObject(MinimalStructType{})});
  ASSERT_FALSE(minimal);
  EXPECT_EQ(minimal.error().message(), "DynamicTypeSupport requires CompleteTypeObject");

  CompleteAliasType alias;
  alias.header.type_name = "A";
  alias.body.related_type = prim(IdKind::Int32);
  // The same alias is refused by DynamicType directly, and that error's to_string() is what the
  // support must pass on as its own message.
  auto expected_error = DynamicType::create(CompleteTypeObject(alias), id_of(alias));
  ASSERT_FALSE(expected_error);
  auto aliased = DynamicTypeSupport::create(complete(alias));
  ASSERT_FALSE(aliased);
  EXPECT_EQ(aliased.error().message(), expected_error.error().to_string());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(aliased.error().message().rfind("Unsupported type: ", 0), 0u)
      << aliased.error().message();

  // Without a registry: no dependencies, named types stay unresolved.
  const ShapeTypes types;
  auto plain = DynamicTypeSupport::create(complete(types.shape));
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_TRUE(plain->dependencies().empty());
  const auto own = plain->collect_type_objects();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].first, id_of(types.shape));
  EXPECT_EQ(own[0].second, complete(types.shape));

  // With one: the referenced types are resolved and listed after the type's own pair.
  const DynamicTypeSupport& s = *types.support;
  EXPECT_EQ(s.type_name(), "Shape");
  EXPECT_EQ(s.type_identifier(), id_of(types.shape));
  EXPECT_EQ(s.type_object(), complete(types.shape));
  const auto all = s.collect_type_objects();
  // Shape itself, Point and Color. Only the first place is fixed; the two dependencies may come in
  // either order, so they are searched for rather than indexed.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].first, id_of(types.shape));
  std::vector<TypeIdentifier> deps = {all[1].first, all[2].first};
  EXPECT_NE(std::find(deps.begin(), deps.end(), types.point_id), deps.end());
  EXPECT_NE(std::find(deps.begin(), deps.end(), types.color_id), deps.end());
  EXPECT_NE(referenced(s.dynamic_type(), "pos"), nullptr);

  // The default support stands on an empty final struct: it has a name and a type, but no members
  // and therefore no key.
  const DynamicTypeSupport defaults = DynamicTypeSupport::defaults();
  EXPECT_EQ(defaults.type_name(), "DynamicData");
  EXPECT_EQ(defaults.extensibility(), ExtensibilityKind::Final);
  EXPECT_FALSE(defaults.has_key());
  EXPECT_TRUE(defaults.dynamic_type()->struct_descriptor()->members.empty());
}

TEST(DynamicTypeSupportSlots, EverySlotAnswers) {
  const ShapeTypes types;
  const DynamicTypeSupport& s = *types.support;
  const DynamicData sample = types.sample(9, 3);
  const AnyValueRef ref(sample);

  EXPECT_EQ(s.type_id(), typeid(DynamicData));
  EXPECT_EQ(s.type_name(), "Shape");

  // 2: XCDR1 without a request, XCDR2 by the type's extensibility with one.
  auto xcdr1 = s.serialize(ref, nullptr);
  ASSERT_TRUE(xcdr1) << xcdr1.error().message();
  // The first two bytes are the encapsulation identifier: 00 01 is little-endian plain CDR. The 00
  // 09 below is little-endian delimited CDR2, the form for an appendable type.
  EXPECT_EQ(hex(xcdr1->view().first(4)), "00 01 00 00");
  const RepresentationRequest xcdr2_request{0, 1};
  auto xcdr2 = s.serialize(ref, &xcdr2_request);
  ASSERT_TRUE(xcdr2);
  EXPECT_EQ(hex(xcdr2->view().first(4)), "00 09 00 00");

  // 3 and 4.
  for (const auto& payload : {*xcdr1, *xcdr2}) {
    auto back = s.deserialize(payload.view(), nullptr);
    ASSERT_TRUE(back) << back.error().message();
    ASSERT_NE(back->get<DynamicData>(), nullptr);
    EXPECT_EQ(*back->get<DynamicData>(), sample);
    const auto bytes = payload.view();
    // The cuts at 3 and 8 fall in awkward places: the first splits the 4-byte header, and the
    // second leaves only 4 body bytes in the middle piece, which in XCDR1 is half of the uint64
    // "id". Reading must therefore not rely on a header or a value lying within one piece.
    const std::vector<xtypes::TypeSupport::Bytes> pieces = {bytes.first(3), bytes.subspan(3, 5),
                                                            bytes.subspan(8)};
    auto joined = s.deserialize_segments(pieces, nullptr);
    ASSERT_TRUE(joined) << joined.error().message();
    EXPECT_EQ(*joined->get<DynamicData>(), sample);
  }

  // 5: the buffer's previous content is replaced.
  std::vector<std::uint8_t> out(100, 0xEE);
  ASSERT_TRUE(s.serialize_into(ref, out, nullptr));
  EXPECT_EQ(hex(out), hex(xcdr1->view()));

  // 6, 7, 10, 13.
  auto key = s.serialize_key(ref);
  ASSERT_TRUE(key);
  // The bare key form: no encapsulation header, and big-endian, although the sample payloads above
  // are little-endian.
  EXPECT_EQ(hex(key->view()), "00 00 00 00 00 00 00 09");
  auto key_sample = s.deserialize_key(key->view());
  ASSERT_TRUE(key_sample);
  // Only the key member is set; the others stay without a value instead of being filled with
  // defaults.
  EXPECT_EQ(key_sample->get<DynamicData>()->values().size(), 1u);
  EXPECT_EQ(*key_sample->get<DynamicData>()->get_value("id"), V::make<VK::Uint64>(9));
  // No key bytes at all is not an error: the answer is a sample of the right type with nothing
  // set.
  auto empty = s.deserialize_key({});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->get<DynamicData>()->values().empty());
  EXPECT_EQ(empty->get<DynamicData>()->dynamic_type(), s.dynamic_type());
  const auto handle = s.instance_handle(ref);
  EXPECT_TRUE(handle.is_defined);
  // The 8 key bytes fit into the 16 of a handle, so they are used as they are, with zeros behind
  // them, and no hash is taken.
  EXPECT_EQ(hex(handle.value), "00 00 00 00 00 00 00 09 00 00 00 00 00 00 00 00");
  auto both = s.serialize_key_and_sample(ref);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, *key);
  // The sample half is the XCDR1 form, the same as serialize gives without a request.
  EXPECT_EQ(both->second, *xcdr1);

  EXPECT_TRUE(s.has_key());
  EXPECT_EQ(s.extensibility(), ExtensibilityKind::Appendable);
  EXPECT_EQ(s.reserved_zero(), 0u);
  EXPECT_TRUE(s.type_identifier().has_value());
  EXPECT_TRUE(s.type_object().has_value());
}

TEST(DynamicTypeSupportSlots, KeyPayloadsInEveryFormat) {
  struct Format {
    RepresentationRequest request;
    std::string header;
  };
  // These identifiers are the big-endian ones: 00 00 for plain CDR, 00 06 for plain CDR2 and 00 08
  // for delimited CDR2. The header follows from the request alone, so the same four are expected
  // for each extensibility kind in the loop below.
  const std::vector<Format> formats = {{{2, 0}, "00 00 00 00"},
                                       {{0, 0}, "00 06 00 00"},
                                       {{0, 1}, "00 08 00 00"},
                                       {{1, 2}, "00 08 00 00"}};
  for (ExtensibilityKind kind :
       {ExtensibilityKind::Final, ExtensibilityKind::Appendable, ExtensibilityKind::Mutable}) {
    const KeyedType keyed(kind);
    ASSERT_NE(keyed.type(), nullptr);
    const DynamicTypeSupport& s = keyed.support();
    const DynamicData sample = keyed.sample();
    auto key = s.serialize_key(AnyValueRef(sample));
    ASSERT_TRUE(key) << key.error().message();
    for (const Format& f : formats) {
      auto payload = s.serialize_key_payload(AnyValueRef(sample), f.request);
      ASSERT_TRUE(payload) << payload.error().message();
      // Padded to 4 with the count in the options; in XCDR2 the key bytes alone follow the
      // header (no DHEADER), XCDR1 has a layout of its own.
      EXPECT_EQ(hex(payload->view().first(3)), f.header.substr(0, 8));
      EXPECT_EQ(payload->size() % 4, 0u);
      if (f.request.representation != RepresentationRequest::kXcdr1) {
        // The outer remainder turns 4 into 0 for a key that already fits: 8 bytes give (4 - 0) % 4
        // = 0, while 10 bytes give 2.
        const std::size_t pad = (4 - key->size() % 4) % 4;
        EXPECT_EQ(payload->view()[3], pad);
        // An ASSERT, since the subspan on the next line would reach past the payload if it were
        // shorter.
        ASSERT_EQ(payload->size(), 4 + key->size() + pad);
        EXPECT_EQ(hex(payload->view().subspan(4, key->size())), hex(key->view()));
      }
      auto back = s.deserialize_key_payload(payload->view());
      ASSERT_TRUE(back) << f.header << ": " << back.error().message();
      const DynamicData* read = back->get<DynamicData>();
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->values().size(), 9u);
      // Payload layouts differ between formats, so the check goes through the key form: writing
      // the key again from what was read must give the original bytes, and the handles must agree
      // too.
      auto again = s.serialize_key(back->ref());
      ASSERT_TRUE(again);
      EXPECT_EQ(hex(again->view()), hex(key->view())) << f.header;
      EXPECT_EQ(s.instance_handle(back->ref()), s.instance_handle(AnyValueRef(sample)));
    }
  }
}

// The handle of a key of fixed-size members is written straight from the sample's values: it
// must be the key form (big-endian, aligned from the key's first byte, in member id order)
// zero-padded, or its MD5 past 16 bytes, as the general key writer makes it; a member unset
// takes the general road with its default.
TEST(DynamicTypeSupportSlots, FixedKeyHandles) {
  struct Case {
    const char* what;
    std::vector<MemberSpec> members;
    std::vector<std::pair<const char*, V>> values;
    const char* handle;  // null: the MD5 of the key form
  };
  const std::uint16_t key = kKey;
  // Traced for "eight bytes aligned to four": the uint8 5 is byte 0, three bytes of padding
  // follow, and the uint64 9 fills bytes 4 to 11, where alignment to eight would have moved it to
  // 8. In the first case "n" is no key and takes no room. In "past sixteen bytes" the lengths are
  // 4 + 8 + 8 = 20, so the handle is a hash. In the last case "a" counts as 0 and still fills
  // bytes 0 and 1, with two bytes of padding before "b".
  const std::vector<Case> cases = {
      {"padding before a wider member",
       {{1, "a", prim(IdKind::Int8), key},
        {2, "n", prim(IdKind::Int32)},
        {3, "b", prim(IdKind::Int32), key}},
       {{"a", V::make<VK::Int8>(1)},
        {"n", V::make<VK::Int32>(-1)},
        {"b", V::make<VK::Int32>(0x01020304)}},
       "01 00 00 00 01 02 03 04 00 00 00 00 00 00 00 00"},
      {"member id order, not declaration order",
       {{5, "a", prim(IdKind::Uint8), key}, {2, "b", prim(IdKind::Uint16), key}},
       {{"a", V::make<VK::Uint8>(7)}, {"b", V::make<VK::Uint16>(0x0102)}},
       "01 02 07 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"eight bytes aligned to four",
       {{1, "a", prim(IdKind::Uint8), key}, {2, "b", prim(IdKind::Uint64), key}},
       {{"a", V::make<VK::Uint8>(5)}, {"b", V::make<VK::Uint64>(9)}},
       "05 00 00 00 00 00 00 00 00 00 00 09 00 00 00 00"},
      {"boolean and character",
       {{1, "f", prim(IdKind::Boolean), key}, {2, "c", prim(IdKind::Char8), key}},
       {{"f", V::make<VK::Boolean>(true)}, {"c", V::make<VK::Char8>(U'A')}},
       "01 41 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"exactly sixteen bytes",
       {{1, "a", prim(IdKind::Int64), key}, {2, "b", prim(IdKind::Int64), key}},
       {{"a", V::make<VK::Int64>(-2)}, {"b", V::make<VK::Int64>(0x0102030405060708)}},
       "ff ff ff ff ff ff ff fe 01 02 03 04 05 06 07 08"},
      {"past sixteen bytes",
       {{1, "a", prim(IdKind::Uint32), key},
        {2, "b", prim(IdKind::Uint64), key},
        {3, "c", prim(IdKind::Uint64), key}},
       {{"a", V::make<VK::Uint32>(1)},
        {"b", V::make<VK::Uint64>(2)},
        {"c", V::make<VK::Uint64>(3)}},
       nullptr},
      {"a key member unset",
       {{1, "a", prim(IdKind::Uint16), key}, {2, "b", prim(IdKind::Uint32), key}},
       {{"b", V::make<VK::Uint32>(0xAABBCCDD)}},
       "00 00 00 00 aa bb cc dd 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    const auto s = *DynamicTypeSupport::create(complete(struct_type("K", c.members)));
    DynamicData sample(s);
    // Members not listed in the case stay unset, which is how the last case leaves out "a".
    for (const auto& [name, value] : c.values) ASSERT_TRUE(sample.set_value(name, value));
    const AnyValueRef ref(sample);
    const auto handle = s.instance_handle(ref);
    EXPECT_TRUE(handle.is_defined) << c.what;
    if (c.handle != nullptr) {
      EXPECT_EQ(hex(handle.value), c.handle) << c.what;
    } else {
      // The expected hash is computed over the bytes of serialize_key, so this also ties the
      // handle to the general key writer.
      const auto bytes = s.serialize_key(ref);
      ASSERT_TRUE(bytes) << c.what;
      EXPECT_EQ(handle.value, md5(bytes->view())) << c.what;
    }
  }
}

TEST(DynamicTypeSupportSlots, KeyEdgeCases) {
  const auto int8_keys =
      *DynamicTypeSupport::create(complete(struct_type("K", {{1, "a", prim(IdKind::Int8), kKey},
                                                             {2, "b", prim(IdKind::Int8), kKey},
                                                             {3, "c", prim(IdKind::Int8), kKey}})));
  // Fewer than 4 bytes are all key bytes.
  const std::vector<std::uint8_t> three = {1, 2, 3};
  auto short_payload = int8_keys.deserialize_key_payload(three);
  ASSERT_TRUE(short_payload) << short_payload.error().message();
  EXPECT_EQ(*short_payload->get<DynamicData>()->get_value("c"), V::make<VK::Int8>(3));
  // A body shorter than the key, once the padding its options count is taken off.
  const std::vector<std::uint8_t> short_body = {0, 8, 0, 1, 1, 2, 3};
  EXPECT_FALSE(int8_keys.deserialize_key_payload(short_body));

  const auto unkeyed =
      *DynamicTypeSupport::create(complete(struct_type("N", {{1, "a", prim(IdKind::Int32)}})));
  DynamicData plain(unkeyed);
  EXPECT_TRUE(unkeyed.instance_handle(AnyValueRef(plain)).is_nil());
  EXPECT_FALSE(unkeyed.has_key());

  const auto optional_key = *DynamicTypeSupport::create(complete(struct_type(
      "O",
      {{1, "k", prim(IdKind::Int32), static_cast<std::uint16_t>(kKey | MemberFlag::kOptional)}})));
  // An absent optional key has no default to fall back on, unlike the unset plain member in
  // FixedKeyHandles. The handle is nil, and serialize_key names the member in its error.
  DynamicData missing(optional_key);
  EXPECT_TRUE(optional_key.instance_handle(AnyValueRef(missing)).is_nil());
  auto refused = optional_key.serialize_key(AnyValueRef(missing));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Missing key member value for 'k'");

  // Unions and enums are accepted as top-level types, but count as having no key.
  const auto union_support = *DynamicTypeSupport::create(
      complete(union_type("U", prim(IdKind::Int32), {{1, "n", prim(IdKind::Int32), {1}}})));
  EXPECT_FALSE(union_support.has_key());
  const auto enum_support = *DynamicTypeSupport::create(complete(enum_type("E", 32, {{"A", 0}})));
  EXPECT_FALSE(enum_support.has_key());
}

TEST(DynamicTypeSupportSlots, WrongSampleType) {
  const ShapeTypes types;
  const DynamicTypeSupport& s = *types.support;
  // Any type other than DynamicData would do; the reference carries an int, so the check on the
  // sample's type fails before a member is looked at.
  const int other = 5;
  const AnyValueRef ref(other);
  const std::string text = "Expected DynamicData type";
  std::vector<std::uint8_t> out;
  EXPECT_EQ(s.serialize(ref, nullptr).error().message(), text);
  EXPECT_EQ(s.serialize_into(ref, out, nullptr).error().message(), text);
  EXPECT_EQ(s.serialize_key(ref).error().message(), text);
  EXPECT_EQ(s.serialize_key_payload(ref, RepresentationRequest{}).error().message(), text);
  EXPECT_EQ(s.serialize_key_and_sample(ref).error().message(), text);
  EXPECT_EQ(s.serialize(ref, nullptr).error().kind(), infrastructure::DdsError::Kind::Error);
  // A handle has no way to carry an error, so the wrong type shows as nil here, just as a type
  // without a key does.
  EXPECT_TRUE(s.instance_handle(ref).is_nil());
  EXPECT_EQ(s.sql_field_value(ref, "id").error().message(), text);
}

TEST(DynamicTypeSupportSql, FieldPaths) {
  const ShapeTypes types;
  const DynamicTypeSupport& s = *types.support;
  // "pos" counts as a field although it has no SQL value of its own: existence and conversion are
  // separate questions, and its conversion is refused at the end of this test.
  for (const char* path : {"id", "pos", "pos.x", "pos.y", "name"}) {
    EXPECT_TRUE(s.sql_has_field(path)) << path;
  }
  // In turn: an empty path, an unknown nested member, a step into a string, a step past a leaf, an
  // unknown top-level name, and a trailing dot that leaves an empty last name.
  for (const char* path : {"", "pos.z", "name.x", "pos.x.y", "nothing", "pos."}) {
    EXPECT_FALSE(s.sql_has_field(path)) << path;
  }

  // The largest uint64 does not fit into a signed 64-bit integer, so it would turn negative if the
  // conversion went through one on the way to __int128.
  DynamicData sample = types.sample(std::numeric_limits<std::uint64_t>::max(), 42);
  const AnyValueRef ref(sample);
  struct Case {
    const char* path;
    SqlValue value;
  };
  // Integers of any width and the boolean become __int128, true being 1. The float becomes a
  // double, and 0.5 is exact in both, so plain equality is enough. The enum gives its literal's
  // name without a type name, and the number 4 is not part of the value.
  const std::vector<Case> cases = {
      {"id", SqlValue(static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()))},
      {"pos.x", SqlValue(static_cast<__int128>(42))},
      {"pos.y", SqlValue(static_cast<__int128>(-1))},
      {"name", SqlValue(std::string("shape"))},
      {"color", SqlValue(EnumeratedValue{std::nullopt, "BLUE"})},
      {"f", SqlValue(0.5)},
      {"c", SqlValue(CharValue{U'q'})},
      {"b", SqlValue(static_cast<__int128>(1))},
      {"i8", SqlValue(static_cast<__int128>(-3))},
  };
  for (const Case& c : cases) {
    auto value = s.sql_field_value(ref, c.path);
    ASSERT_TRUE(value) << c.path << ": " << value.error().message();
    EXPECT_TRUE(*value == c.value) << c.path;
  }
  // The message quotes the whole path, not just the part that could not be found.
  EXPECT_EQ(s.sql_field_value(ref, "pos.z").error().message(), "Field not found: pos.z");
  EXPECT_EQ(s.sql_field_value(ref, "name.x").error().message(), "Field not found: name.x");
  EXPECT_EQ(s.sql_field_value(ref, "pos").error().message(),
            "Cannot convert complex DynamicValue to Parameter");
  EXPECT_EQ(s.sql_field_value(ref, "seq").error().message(),
            "Cannot convert complex DynamicValue to Parameter");
}

TEST(DynamicTypeSupportSql, FeedsAFilterStyleLookup) {
  // The shape of a content filter "pos.x > 10 AND color = 'BLUE'": look each field up, compare.
  const ShapeTypes types;
  const DynamicTypeSupport& s = *types.support;
  std::vector<DynamicData> samples;
  // The 10 sits on the boundary and must fail the strict comparison. Since the colour is BLUE in
  // each sample, x alone decides which ones pass.
  for (std::int32_t x : {5, 11, 20, 10}) samples.push_back(types.sample(x, x));
  std::vector<std::uint64_t> passed;
  for (const DynamicData& sample : samples) {
    auto x = s.sql_field_value(AnyValueRef(sample), "pos.x");
    auto color = s.sql_field_value(AnyValueRef(sample), "color");
    ASSERT_TRUE(x && color);
    // A null pointer here means the variant holds another alternative, so the assertion below also
    // checks that the integer and the enum arrive as their own kinds.
    const auto* number = std::get_if<__int128>(&*x);
    const auto* literal = std::get_if<EnumeratedValue>(&*color);
    ASSERT_TRUE(number != nullptr && literal != nullptr);
    if (*number > 10 && literal->value == "BLUE") {
      passed.push_back(static_cast<std::uint64_t>(*number));
    }
  }
  EXPECT_EQ(passed, (std::vector<std::uint64_t>{11, 20}));
}

TEST(DynamicDataDdsType, OperationsWithoutATypeSupport) {
  // A well-formed payload: the header for little-endian CDR2 and an int32 of 1. It is refused for
  // want of a type to read it by, not for its bytes.
  const std::vector<std::uint8_t> payload = {0x00, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  auto decoded = DynamicData::from_serialized(payload);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().kind(), infrastructure::DdsError::Kind::Error);
  EXPECT_EQ(decoded.error().message(), "DynamicData cannot be decoded without its type");

  const ShapeTypes types;
  // This static call gets only a path and no sample, so it has no type to search and answers false
  // even for a field that Shape has. The value look-up below is handed a sample, which brings its
  // type along, and so it can follow "pos.x".
  EXPECT_FALSE(DynamicData::sql_has_field("id"));
  const DynamicData sample = types.sample(3, 4);
  auto x = DynamicData::sql_field_value(AnyValueRef(sample), "pos.x");
  ASSERT_TRUE(x) << x.error().message();
  EXPECT_TRUE(*x == SqlValue(static_cast<__int128>(4)));
  const int other = 1;
  EXPECT_EQ(DynamicData::sql_field_value(AnyValueRef(other), "id").error().message(),
            "Expected DynamicData type");
}

}  // namespace
}  // namespace zorvane::xtypes
