/*
 * Checks how complete type objects become minimal ones: identifier by identifier, as whole
 * objects, as bytes written directly, and as a batch ordered by dependency. A table from complete
 * to minimal hashes drives the conversion: identifiers found in it are rewritten and others keep
 * their hash. compute_minimal_forms builds up such a table pass by pass, so a type converts after
 * the types it uses, and what is left in or behind a cycle converts last. The batch tests
 * recompute hashes with a table made by hand, which shows exactly which conversions an entry had
 * seen.
 */
#include "xtypes/minimal_form.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xtypes/canonical_form_internal.hpp"
#include "xtypes/md5.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_object_debug.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

using namespace test;
using Entries = std::vector<std::pair<TypeIdentifier, CompleteTypeObject>>;

// One hash the table knows, the one it leads to, and one it lacks, so that both a missed rewrite
// and an unwanted one show up.
const EquivalenceHash kMapped = fake_hash(10);
const EquivalenceHash kMappedTo = fake_hash(20);
const EquivalenceHash kUnmapped = fake_hash(30);
const MinimalHashTable kTable{{kMapped, kMappedTo}};
constexpr auto C = EquivalenceKind::Complete;
constexpr auto M = EquivalenceKind::Minimal;
// Set to a value of its own so that key flags lost while a map is rebuilt are noticed.
const CollectionElementFlag kKeyFlags{2};

// Sets the two header fields that conversion treats differently: the kind is worked out again from
// the converted parts, while the flags are carried over.
PlainCollectionHeader header(EquivalenceKind kind, std::uint8_t flags) {
  PlainCollectionHeader h;
  h.equiv_kind = kind;
  h.element_flags.value = flags;
  return h;
}

TEST(ToMinimal, MapsHashedIdentifiersAndCollectionsThroughTheTable) {
  const auto B = EquivalenceKind::Both;
  // The lookup goes by the hash bytes alone, so a minimal identifier holding kMapped is rewritten
  // just like a complete one. A hash that is not in the table keeps its identifier, including the
  // complete kind.
  const TypeIdentifier mapped = TypeIdentifier::complete(kMapped);
  const TypeIdentifier to = TypeIdentifier::minimal(kMappedTo);
  const TypeIdentifier i32(Kind::Int32);
  struct Case {
    const char* what;
    TypeIdentifier in;
    TypeIdentifier out;
  };
  // A collection's header kind follows its converted element and not the header it came with. A
  // mapped element gives Minimal, and a primitive gives Both, so a sequence of Int32 whose header
  // says Minimal comes out as Both. Bounds, dimensions, element flags and the small or large form
  // stay as they were. In nested collections the rule applies from the inside out: the inner array
  // turns Minimal first, and the outer sequence follows it.
  const Case cases[] = {
      {"complete id in table", mapped, to},
      {"minimal id whose bytes are in table", TypeIdentifier::minimal(kMapped), to},
      {"hashed id not in table", TypeIdentifier::complete(kUnmapped),
       TypeIdentifier::complete(kUnmapped)},
      {"primitive", i32, i32},
      {"string", TypeIdentifier::string8_small(7), TypeIdentifier::string8_small(7)},
      {"small sequence", TypeIdentifier::plain_sequence_small(header(C, 5), 9, mapped),
       TypeIdentifier::plain_sequence_small(header(M, 5), 9, to)},
      {"large sequence", TypeIdentifier::plain_sequence_large(header(C, 1), 70000, mapped),
       TypeIdentifier::plain_sequence_large(header(M, 1), 70000, to)},
      {"sequence of primitive", TypeIdentifier::plain_sequence_small(header(B, 0), 3, i32),
       TypeIdentifier::plain_sequence_small(header(B, 0), 3, i32)},
      {"nothing mapped, header kind unlike the element's",
       TypeIdentifier::plain_sequence_small(header(M, 3), 3, i32),
       TypeIdentifier::plain_sequence_small(header(B, 3), 3, i32)},
      {"map: nothing mapped, header kind unlike the key's",
       TypeIdentifier::plain_map_small(header(M, 0), 4, i32, kKeyFlags,
                                       TypeIdentifier::complete(kUnmapped)),
       TypeIdentifier::plain_map_small(header(C, 0), 4, i32, kKeyFlags,
                                       TypeIdentifier::complete(kUnmapped))},
      {"small array", TypeIdentifier::plain_array_small(header(C, 2), {3, 200}, mapped),
       TypeIdentifier::plain_array_small(header(M, 2), {3, 200}, to)},
      {"large array", TypeIdentifier::plain_array_large(header(C, 0), {300, 4}, mapped),
       TypeIdentifier::plain_array_large(header(M, 0), {300, 4}, to)},
      {"nested: sequence of arrays",
       TypeIdentifier::plain_sequence_small(
           header(C, 0), 2, TypeIdentifier::plain_array_small(header(C, 0), {2}, mapped)),
       TypeIdentifier::plain_sequence_small(
           header(M, 0), 2, TypeIdentifier::plain_array_small(header(M, 0), {2}, to))},
      {"map with mapped key",
       TypeIdentifier::plain_map_small(header(C, 1), 4, i32, kKeyFlags, mapped),
       TypeIdentifier::plain_map_small(header(M, 1), 4, i32, kKeyFlags, to)},
      {"map: key unmapped decides the kind",
       TypeIdentifier::plain_map_large(header(C, 0), 99, mapped, kKeyFlags,
                                       TypeIdentifier::complete(kUnmapped)),
       TypeIdentifier::plain_map_large(header(C, 0), 99, to, kKeyFlags,
                                       TypeIdentifier::complete(kUnmapped))},
  };
  // In the map rows the element stands before the key in the argument list, and the header kind
  // follows the key. With an Int32 element and a mapped key the map is Minimal; with a mapped
  // element and an unmapped key it stays Complete, although its element was rewritten.
  for (const Case& c : cases) {
    EXPECT_EQ(to_minimal(c.in, kTable), c.out) << c.what << ": " << debug_string(c.in);
  }
}

// The annotation names a hash that the table maps, so it would be easy to see if it were converted
// instead of dropped.
AppliedAnnotation custom_annotation() {
  AppliedAnnotation a;
  a.annotation_typeid = TypeIdentifier::complete(kMapped);
  return a;
}

TEST(ToMinimalTypeObject, StructKeepsFlagsIdsAndConvertedTypesAndHashesNames) {
  // No members are asked for here, so the two added below keep their ids 7 and 9, a gap that
  // renumbering would close.
  CompleteStructType in = numbered_struct("Outer", {}, TypeIdentifier::complete(kMapped));
  in.struct_flags = {2};
  in.header.detail.ann_builtin = AppliedBuiltinTypeAnnotations{true, std::nullopt, 3};
  in.header.detail.ann_custom.push_back(custom_annotation());
  in.add_member(
      test::struct_member(7, "speed", TypeIdentifier::complete(kMapped), MemberFlag::kKey));
  in.add_member(test::struct_member(9, "label", TypeIdentifier::string8_small(4)));
  in.member_seq[0].detail.ann_builtin = AppliedBuiltinMemberAnnotations{"m/s", {}, {}, {}};

  // The expectation carries no type name, no annotations and no unit, though the input has them
  // all. Flags, member ids and member order remain, the base and member types go through the
  // table, and each member name is replaced by its hash.
  MinimalStructType want;
  want.struct_flags = {2};
  want.header.base_type = TypeIdentifier::minimal(kMappedTo);
  auto& speed = want.member_seq.emplace_back();
  speed.common.member_id = 7;
  speed.common.member_flags = {MemberFlag::kKey};
  speed.common.member_type_id = TypeIdentifier::minimal(kMappedTo);
  speed.name_hash = name_hash("speed");
  auto& label = want.member_seq.emplace_back();
  label.common.member_id = 9;
  label.common.member_type_id = TypeIdentifier::string8_small(4);
  label.name_hash = name_hash("label");

  EXPECT_EQ(to_minimal_type_object(in, kTable), MinimalTypeObject(want));
}

// The flag's position, 5, lies inside the bound of 8 bits. Both the object comparison and the byte
// comparison use this type.
CompleteBitmaskType bitmask_of_one_flag() {
  CompleteBitmaskType bm;
  bm.header.common.bit_bound = 8;
  bm.header.detail.type_name = "BM";
  CompleteBitflag flag;
  flag.common.position = 5;
  flag.detail.name = "ready";
  bm.add_flag(flag);
  return bm;
}

// Its holder is a reference the table maps.
CompleteBitsetType bitset_of_one_field() {
  CompleteBitsetType bs;
  bs.header.type_name = "BS";
  CompleteBitfield field;
  field.common.position = 2;
  field.common.bitcount = 3;
  field.common.holder_type = TypeIdentifier::complete(kMapped);
  field.detail.name = "f";
  bs.field_seq.push_back(field);
  return bs;
}

TEST(ToMinimalTypeObject, OtherKindsKeepTheirBodies) {
  // Joins the first four digest bytes with the first as the most significant: the digest of "abc"
  // starts 90 01 50 98 and would give 0x90015098. The check below comes first because most
  // expected objects are built with name_hash itself and would agree with a wrong byte order.
  const auto md5_prefix = [](const char* name) {
    const Md5Digest d = md5(std::string_view(name));
    return std::uint32_t{d[0]} << 24 | std::uint32_t{d[1]} << 16 | std::uint32_t{d[2]} << 8 | d[3];
  };
  // The name hash is the MD5 prefix in digest order, not a hash of our own.
  ASSERT_EQ(name_hash("x"), md5_prefix("x"));

  CompleteUnionType u;
  u.union_flags = {1};
  u.header.type_name = "U";
  u.discriminator.member_flags = {MemberFlag::kMustUnderstand};
  u.discriminator.type_id = TypeIdentifier::complete(kMapped);
  auto& um = u.member_seq.emplace_back();
  um.common.member_id = 3;
  um.common.member_flags = {MemberFlag::kDefault};
  um.common.member_type_id = TypeIdentifier::complete(kMapped);
  um.common.label_seq = {1, -2};
  um.detail.name = "x";
  // Built from copies of the complete parts, after which just the two type identifiers are changed
  // and the name is hashed. Discriminator flags, member id, member flags and labels, including the
  // negative one, therefore have to come through untouched.
  MinimalUnionType mu;
  mu.union_flags = u.union_flags;
  mu.discriminator = u.discriminator;
  mu.discriminator.type_id = TypeIdentifier::minimal(kMappedTo);
  auto& mum = mu.member_seq.emplace_back();
  mum.common = um.common;
  mum.common.member_type_id = TypeIdentifier::minimal(kMappedTo);
  mum.name_hash = md5_prefix("x");

  CompleteAliasType a;
  a.header.type_name = "A";
  a.body.related_flags = {MemberFlag::kExternal};
  a.body.related_type = TypeIdentifier::complete(kMapped);
  // An alias keeps its body alone; its own name leaves no trace, not even a hash, so two aliases
  // of the same type under different names share one minimal form.
  MinimalAliasType ma;
  ma.body = a.body;
  ma.body.related_type = TypeIdentifier::minimal(kMappedTo);

  const CompleteEnumeratedType e = test::numbered_enum("E", {"red", "green"});
  // The common part of each literal is taken from the input, so values and order must carry over
  // while the names become hashes.
  MinimalEnumeratedType me;
  me.header.common.bit_bound = 32;
  me.literal_seq.push_back({e.literal_seq[0].common, name_hash("red")});
  me.literal_seq.push_back({e.literal_seq[1].common, name_hash("green")});

  const CompleteBitmaskType bm = bitmask_of_one_flag();
  const CompleteBitflag& flag = bm.flag_seq[0];
  MinimalBitmaskType mbm;
  mbm.header.bit_bound = 8;
  mbm.flag_seq.push_back({flag.common, name_hash("ready")});

  // A bitfield's holder is copied as it stands, even when the table would map it.
  const CompleteBitsetType bs = bitset_of_one_field();
  const CompleteBitfield& field = bs.field_seq[0];
  MinimalBitsetType mbs;
  mbs.field_seq.push_back({field.common, name_hash("f")});

  const std::pair<CompleteTypeObject, MinimalTypeObject> cases[] = {
      {u, mu}, {a, ma}, {e, me}, {bm, mbm}, {bs, mbs}};
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(to_minimal_type_object(in, kTable), want) << type_name(in);
  }
}

// The registry hashes minimal forms written straight from the complete form: the bytes must
// be those of the minimal object built from it, for every kind and every identifier shape.
TEST(MinimalCanonicalForm, WritesTheBytesOfTheBuiltMinimalForm) {
  const TypeIdentifier mapped = TypeIdentifier::complete(kMapped);
  const TypeIdentifier unmapped = TypeIdentifier::complete(kUnmapped);
  const TypeIdentifier i32(Kind::Int32);
  // One structure holds the identifier shapes as members, so the writer meets each of them in a
  // single object. The mapped base adds the reference in the header.
  CompleteStructType s = numbered_struct(
      "S",
      {mapped, TypeIdentifier::minimal(kMapped), unmapped, i32, TypeIdentifier(Kind::String8),
       TypeIdentifier::plain_sequence_small(header(C, 5), 9, mapped),
       TypeIdentifier::plain_sequence_large(header(C, 1), 70000, unmapped),
       // Headers whose kind is not their parts': the minimal form takes the parts' kind.
       TypeIdentifier::plain_sequence_small(header(M, 3), 3, i32),
       TypeIdentifier::plain_map_small(header(M, 0), 4, i32, kKeyFlags, unmapped),
       TypeIdentifier::plain_array_small(header(C, 2), {3, 200}, mapped),
       TypeIdentifier::plain_array_large(header(C, 0), {300, 4}, mapped),
       TypeIdentifier::plain_sequence_small(
           header(C, 0), 2, TypeIdentifier::plain_array_small(header(C, 0), {2}, mapped)),
       TypeIdentifier::plain_map_small(header(C, 1), 4, i32, kKeyFlags, mapped),
       TypeIdentifier::plain_map_large(header(C, 0), 99, mapped, kKeyFlags, unmapped)},
      mapped);
  s.struct_flags = {2};
  s.header.detail.ann_custom.push_back(custom_annotation());
  // Annotations are present so that the direct writer has something to skip; bytes written for
  // them would change both the hash and the size.
  s.member_seq[0].detail.ann_builtin = AppliedBuiltinMemberAnnotations{"m/s", {}, {}, "h"};

  CompleteUnionType u;
  u.union_flags = {1};
  u.header.type_name = "U";
  u.discriminator.member_flags = {MemberFlag::kMustUnderstand};
  u.discriminator.type_id = mapped;
  auto& um = u.member_seq.emplace_back();
  um.common.member_flags = {MemberFlag::kDefault};
  // Places a mapped hash inside a collection in a union member, so the writer has to correct the
  // header kind here as well as in structures.
  um.common.member_type_id = TypeIdentifier::plain_sequence_small(header(C, 0), 3, mapped);
  um.common.label_seq = {1, -2};
  um.detail.name = "x";

  CompleteAliasType a;
  a.header.type_name = "A";
  a.body.related_type = mapped;

  const CompleteTypeObject objects[] = {s,
                                        u,
                                        a,
                                        test::numbered_enum("E", {"red", "green"}),
                                        bitmask_of_one_flag(),
                                        bitset_of_one_field()};
  for (const CompleteTypeObject& object : objects) {
    // With the empty table no hash is rewritten, yet names and annotations still have to go and
    // collection header kinds still have to be worked out, so the two ways must agree there too.
    for (const MinimalHashTable& table : {kTable, MinimalHashTable{}}) {
      // This way makes the minimal object and then serializes it, and serves as the reference for
      // the direct way on the next line.
      const CanonicalForm built = canonical_form(to_minimal_type_object(object, table));
      const CanonicalForm direct = minimal_canonical_form(object, table);
      EXPECT_EQ(direct.hash, built.hash) << type_name(object) << ", table of " << table.size();
      EXPECT_EQ(direct.size, built.size) << type_name(object);
    }
  }
}

TEST(Dependencies, ListsReferencedHashesInMemberOrder) {
  const auto h = [](std::uint8_t s) { return TypeIdentifier::complete(fake_hash(s)); };
  const TypeIdentifier i32(Kind::Int32);
  const PlainCollectionHeader hd = header(EquivalenceKind::Complete, 0);

  // The base type first; duplicates, the own hash, a minimal id and collections walked (a map
  // gives its key before its element).
  const CompleteStructType s = numbered_struct(
      "S",
      {h(1), i32, TypeIdentifier::plain_sequence_small(hd, 2, h(2)),
       TypeIdentifier::plain_map_small(hd, 2, h(3), {}, h(4)), h(1),
       TypeIdentifier::minimal(fake_hash(5)),
       TypeIdentifier::plain_array_large(hd, {2}, TypeIdentifier::string8_small(1))},
      h(9));
  // Traced in order: the base gives 9, the first member 1, Int32 nothing, the sequence 2, the map
  // its key 4 and then its element 3. The repeated 1 is listed again, the minimal identifier gives
  // 5, and an array of strings gives nothing. A caller that needs distinct hashes has to remove
  // the duplicates itself.
  EXPECT_THAT(dependencies(s),
              ::testing::ElementsAre(fake_hash(9), fake_hash(1), fake_hash(2), fake_hash(4),
                                     fake_hash(3), fake_hash(1), fake_hash(5)));

  // The discriminator is listed before the members because it may be a reference too, as with an
  // enumeration.
  CompleteUnionType u;
  u.discriminator.type_id = h(6);
  CompleteUnionMember um;
  um.common.member_type_id = h(7);
  u.member_seq.push_back(um);
  EXPECT_THAT(dependencies(u), ::testing::ElementsAre(fake_hash(6), fake_hash(7)));

  CompleteAliasType a;
  a.body.related_type = h(8);
  EXPECT_THAT(dependencies(a), ::testing::ElementsAre(fake_hash(8)));

  // A bitfield's holder is not a dependency, in step with the conversion, which copies the holder
  // unchanged. If it were listed, a bitset would wait for a type that its minimal form does not
  // take from the table.
  CompleteBitsetType bs;
  CompleteBitfield field;
  field.common.holder_type = h(1);
  bs.field_seq.push_back(field);
  EXPECT_THAT(dependencies(bs), ::testing::IsEmpty());
  EXPECT_THAT(dependencies(test::numbered_enum("E", {"a"})), ::testing::IsEmpty());
}

TEST(TypeName, ComesFromTheHeaderOfEveryKind) {
  // The name does not sit at the same depth in each kind: unions, aliases and bitsets have it
  // directly in the header, bitmasks one level down in the header's detail.
  CompleteUnionType u;
  u.header.type_name = "U";
  CompleteAliasType a;
  a.header.type_name = "A";
  CompleteBitmaskType bm;
  bm.header.detail.type_name = "BM";
  CompleteBitsetType bs;
  bs.header.type_name = "BS";
  const std::pair<CompleteTypeObject, std::string> cases[] = {{numbered_struct("S", {}), "S"},
                                                              {test::numbered_enum("E", {}), "E"},
                                                              {u, "U"},
                                                              {a, "A"},
                                                              {bm, "BM"},
                                                              {bs, "BS"}};
  for (const auto& [object, name] : cases) EXPECT_EQ(type_name(object), name);
}

// The minimal hash the batch gives for `complete` converted with `table`.
EquivalenceHash minimal_hash(const CompleteTypeObject& complete, const MinimalHashTable& table) {
  return compute_equivalence_hash(TypeObject{to_minimal_type_object(complete, table)});
}

// Reduces the forms to their complete hashes in result order, which is the order of conversion
// that the batch tests check.
std::vector<EquivalenceHash> order_of(const std::vector<MinimalForm>& forms) {
  std::vector<EquivalenceHash> out;
  for (const auto& f : forms) out.push_back(f.complete_hash);
  return out;
}

TEST(ComputeMinimalForms, UsedTypesConvertFirstWhereverTheyAreListed) {
  // A uses B uses C, listed A, B, C: C in the first pass, B in the second, A in the third.
  const CompleteTypeObject c = test::numbered_enum("C", {"x"});
  // complete_id is worked out from the object, so a type can be made only after those it names: C,
  // then B, then A. A cycle cannot be made this way, which is why the cycle tests use invented
  // hashes.
  const CompleteTypeObject b = numbered_struct("B", {complete_id(c)});
  const CompleteTypeObject a = numbered_struct("A", {complete_id(b), complete_id(c)});
  const Entries entries{{complete_id(a), a}, {complete_id(b), b}, {complete_id(c), c}};

  const std::vector<MinimalForm> forms = compute_minimal_forms(entries);
  // Asserted rather than expected, because the checks below pick forms by index and rely on A
  // being third.
  ASSERT_THAT(order_of(forms), ::testing::ElementsAre(complete_id(c).hash(), complete_id(b).hash(),
                                                      complete_id(a).hash()));
  MinimalHashTable table;
  for (const MinimalForm& f : forms) {
    EXPECT_EQ(f.minimal_hash, compute_equivalence_hash(TypeObject{f.minimal}));
    // The size is that of the minimal form wrapped in a TypeObject, the same wrapping that is
    // hashed on the line before.
    EXPECT_EQ(f.minimal_serialized_size, serialize_type_object_xcdr2(TypeObject{f.minimal}).size());
    table[f.complete_hash] = f.minimal_hash;
  }
  // A refers to both by their minimal identifiers.
  const auto& am = std::get<MinimalStructType>(forms[2].minimal);
  EXPECT_EQ(am.member_seq[0].common.member_type_id,
            TypeIdentifier::minimal(table.at(complete_id(b).hash())));
  EXPECT_EQ(am.member_seq[1].common.member_type_id,
            TypeIdentifier::minimal(table.at(complete_id(c).hash())));
}

TEST(ComputeMinimalForms, LaterEntriesOfAPassSeeEarlierConversions) {
  const CompleteTypeObject b = test::numbered_enum("B", {"x"});
  const CompleteTypeObject a = numbered_struct("A", {complete_id(b)});
  const CompleteTypeObject lone = numbered_struct("Lone", {TypeIdentifier(Kind::Int8)});
  // B is converted before the pass reaches A, so A follows in the same pass and comes ahead of
  // Lone. If new hashes became visible only in the next pass, the order would be B, Lone, A.
  const Entries entries{{complete_id(b), b}, {complete_id(a), a}, {complete_id(lone), lone}};
  const std::vector<MinimalForm> forms = compute_minimal_forms(entries);
  ASSERT_THAT(order_of(forms), ::testing::ElementsAre(complete_id(b).hash(), complete_id(a).hash(),
                                                      complete_id(lone).hash()));
  EXPECT_EQ(forms[1].minimal_hash,
            minimal_hash(a, {{complete_id(b).hash(), forms[0].minimal_hash}}));
}

TEST(ComputeMinimalForms, CycleMembersReferToEachOtherByCompleteIdentifiers) {
  // A <-> B is a cycle; D only uses A, so it waits behind the cycle; E stands alone; C is used
  // by A and converts in the passes, so the cycle's forms already see it.
  const TypeIdentifier ia = TypeIdentifier::complete(fake_hash(1));
  // A and B name each other, so neither could have a hash computed from its contents first;
  // invented ones stand in, and the batch takes them as given.
  const TypeIdentifier ib = TypeIdentifier::complete(fake_hash(2));
  const CompleteTypeObject c = test::numbered_enum("C", {"x"});
  const CompleteTypeObject a = numbered_struct("A", {ib, complete_id(c)});
  const CompleteTypeObject b = numbered_struct("B", {ia});
  const CompleteTypeObject d = numbered_struct("D", {ia});
  const CompleteTypeObject e = numbered_struct("E", {TypeIdentifier(Kind::Int8)});
  // In the first pass D waits for A, A for B and B for A, so only C and E convert. The next pass
  // finds nothing that is ready, and the remaining three are converted in the order they are
  // listed: D, A, B.
  const Entries entries{{TypeIdentifier::complete(fake_hash(4)), d},
                        {ia, a},
                        {ib, b},
                        {complete_id(c), c},
                        {complete_id(e), e}};
  const std::vector<MinimalForm> forms = compute_minimal_forms(entries);
  ASSERT_THAT(order_of(forms), ::testing::ElementsAre(complete_id(c).hash(), complete_id(e).hash(),
                                                      fake_hash(4), fake_hash(1), fake_hash(2)));
  // Holds just the two types the passes converted. If the hashes of the last three were added as
  // they were made, B would name A by a minimal identifier, and its hash would depend on where it
  // was listed.
  const MinimalHashTable passes{{complete_id(c).hash(), forms[0].minimal_hash},
                                {complete_id(e).hash(), forms[1].minimal_hash}};
  // All three converted from the table of the passes, whatever their order.
  EXPECT_EQ(forms[2].minimal_hash, minimal_hash(d, passes));
  EXPECT_EQ(forms[3].minimal_hash, minimal_hash(a, passes));
  EXPECT_EQ(forms[4].minimal_hash, minimal_hash(b, passes));
  const auto& am = std::get<MinimalStructType>(forms[3].minimal);
  EXPECT_EQ(am.member_seq[0].common.member_type_id, ib);
  // A mixes both forms: B, from the cycle, by its complete identifier and C, already converted, by
  // its minimal one.
  EXPECT_EQ(am.member_seq[1].common.member_type_id, TypeIdentifier::minimal(forms[0].minimal_hash));
  EXPECT_EQ(std::get<MinimalStructType>(forms[4].minimal).member_seq[0].common.member_type_id, ia);
}

// The form must hold a structure that has a base: std::get throws for another kind, and an empty
// base must not be dereferenced. The result refers into f, so a temporary form has to last as long
// as the reference is used.
const TypeIdentifier& base_of(const MinimalForm& f) {
  return *std::get<MinimalStructType>(f.minimal).header.base_type;
}

TEST(ComputeMinimalForms, ASelfReferenceDoesNotWait) {
  const TypeIdentifier self = TypeIdentifier::complete(fake_hash(1));
  const CompleteTypeObject node = numbered_struct("Node", {self});
  const auto alone = compute_minimal_forms(Entries{{self, node}});
  ASSERT_EQ(alone.size(), 1u);
  // A type's minimal hash is computed from its minimal form, so it cannot be known while that form
  // is being made, and the member keeps the complete identifier.
  EXPECT_EQ(std::get<MinimalStructType>(alone[0].minimal).member_seq[0].common.member_type_id,
            self);
}

TEST(ComputeMinimalForms, ADerivedTypeNamesItsBaseByTheBasesMinimalIdentifier) {
  // Base <- Mid <- Leaf, listed in several orders: the bases convert first.
  const CompleteTypeObject base = numbered_struct("Base", {TypeIdentifier(Kind::Int32)});
  const CompleteTypeObject mid =
      numbered_struct("Mid", {TypeIdentifier(Kind::Int8)}, complete_id(base));
  const CompleteTypeObject leaf = numbered_struct("Leaf", {}, complete_id(mid));
  const std::pair<TypeIdentifier, CompleteTypeObject> b{complete_id(base), base};
  const std::pair<TypeIdentifier, CompleteTypeObject> m{complete_id(mid), mid};
  const std::pair<TypeIdentifier, CompleteTypeObject> l{complete_id(leaf), leaf};
  // The expected hashes are chained by hand: Base needs no table, Mid needs the hash of Base, and
  // Leaf needs only that of Mid, since it does not name Base itself.
  const EquivalenceHash base_min = minimal_hash(base, {});
  const EquivalenceHash mid_min = minimal_hash(mid, {{b.first.hash(), base_min}});
  const EquivalenceHash leaf_min = minimal_hash(leaf, {{m.first.hash(), mid_min}});
  // The results must not depend on the listing. Leaf, Mid, Base is the slowest order, with one
  // conversion in each of three passes, while Base, Mid, Leaf finishes in one.
  for (const Entries& entries :
       {Entries{b, m, l}, Entries{l, m, b}, Entries{m, l, b}, Entries{l, b, m}}) {
    const std::vector<MinimalForm> forms = compute_minimal_forms(entries);
    ASSERT_THAT(order_of(forms),
                ::testing::ElementsAre(b.first.hash(), m.first.hash(), l.first.hash()));
    EXPECT_EQ(base_of(forms[1]), TypeIdentifier::minimal(base_min));
    EXPECT_EQ(base_of(forms[2]), TypeIdentifier::minimal(mid_min));
    EXPECT_EQ(forms[2].minimal_hash, leaf_min);
  }
  // A base outside the batch keeps its complete identifier.
  EXPECT_EQ(base_of(compute_minimal_forms(Entries{l})[0]), m.first);
}

TEST(ComputeMinimalForms, ABaseThatHoldsItsDerivedTypeIsACycle) {
  // Base holds a sequence of Derived, Derived : Base; Other uses Derived and waits behind.
  const TypeIdentifier ib = TypeIdentifier::complete(fake_hash(1));
  const TypeIdentifier id = TypeIdentifier::complete(fake_hash(2));
  // The reference back to Derived sits inside a sequence, so the cycle is noticed only if
  // collections are searched for dependencies.
  const CompleteTypeObject base = numbered_struct(
      "Base", {TypeIdentifier::plain_sequence_small(header(EquivalenceKind::Complete, 0), 4, id)});
  const CompleteTypeObject derived = numbered_struct("Derived", {}, ib);
  const CompleteTypeObject other = numbered_struct("Other", {id});
  // No entry is ready at the start, so no pass converts anything and the forms come out in listed
  // order: Other, Derived, Base.
  const auto forms =
      compute_minimal_forms(Entries{{complete_id(other), other}, {id, derived}, {ib, base}});
  ASSERT_THAT(order_of(forms),
              ::testing::ElementsAre(complete_id(other).hash(), fake_hash(2), fake_hash(1)));
  EXPECT_EQ(base_of(forms[1]), ib);
  // The table is empty because nothing was converted before the cycle, so Derived still names Base
  // by its complete identifier.
  EXPECT_EQ(forms[1].minimal_hash, minimal_hash(derived, {}));
}

TEST(ComputeMinimalForms, UnhashedIdentifierTakesTheObjectsHash) {
  const CompleteTypeObject used = test::numbered_enum("Used", {"x"});
  const CompleteTypeObject user = numbered_struct("User", {complete_id(used)});
  // `used` comes without an identifier, but `user` refers to it by its hash.
  const auto forms =
      compute_minimal_forms(Entries{{complete_id(user), user}, {TypeIdentifier(), used}});
  // User is listed first but must come out second. That works only if the missing hash is computed
  // before the first pass; otherwise User would seem to name a type outside the batch and convert
  // at once with the complete identifier.
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(forms[0].complete_hash, complete_id(used).hash());
  EXPECT_EQ(std::get<MinimalStructType>(forms[1].minimal).member_seq[0].common.member_type_id,
            TypeIdentifier::minimal(forms[0].minimal_hash));
  EXPECT_THAT(compute_minimal_forms(Entries{}), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zorvane::xtypes
