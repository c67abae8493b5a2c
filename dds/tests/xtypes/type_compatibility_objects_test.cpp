// The type-object rules of the assignability check: structs, enumerations and unions in both
// forms, hops between the forms, and recursion through hashed types.
#include <gtest/gtest.h>

#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_compatibility_fixture.hpp"

namespace zorvane::xtypes::test {
namespace {

constexpr auto kFinal = ExtensibilityKind::Final;
constexpr auto kAppendable = ExtensibilityKind::Appendable;
constexpr auto kMutable = ExtensibilityKind::Mutable;

// A row comparing two registered type objects by their identifiers.
Row objects_row(std::string name, const TypeObject& writer, const TypeObject& reader,
                TypeCompatibility expected, Policy policy = {}) {
  // Both objects go into the row's own resolver and neither is passed directly, so the check has
  // to fetch them by identifier. The type name is part of a complete object and so of its hash:
  // structs named W and R with the same members still get two identifiers.
  Row r = row(std::move(name), id_of(writer), id_of(reader), std::move(expected), policy);
  r.resolver.add(writer);
  r.resolver.add(reader);
  return r;
}

Policy with(bool Policy::*flag) {
  Policy p;
  p.*flag = true;
  return p;
}

const TypeIdentifier kInt32 = primitive(Kind::Int32);
const TypeIdentifier kInt64 = primitive(Kind::Int64);
constexpr std::uint16_t kOptional = MemberFlag::kOptional;

std::vector<Member> xy() { return {{"x", kInt32, 0}, {"y", kInt32, 1}}; }
std::vector<Member> xy_plus(Member extra) {
  auto members = xy();
  members.push_back(std::move(extra));
  return members;
}

TEST(TypeCompatibilityObjects, Structs) {
  const auto ws = [](ExtensibilityKind kind, std::vector<Member> members) {
    return complete_struct("W", kind, members);
  };
  const auto rs = [](ExtensibilityKind kind, std::vector<Member> members) {
    return complete_struct("R", kind, members);
  };
  std::vector<Row> rows;
  rows.push_back(objects_row("final against appendable", ws(kFinal, xy()), rs(kAppendable, xy()),
                             incompatible(Reason::ExtensibilityMismatch{"Final", "Appendable"})));
  // Appendable and mutable bodies have different forms on the wire.
  rows.push_back(objects_row("appendable against mutable", ws(kAppendable, xy()),
                             rs(kMutable, xy()),
                             incompatible(Reason::ExtensibilityMismatch{"Appendable", "Mutable"})));
  rows.push_back(objects_row("reader adds an optional member", ws(kMutable, xy()),
                             rs(kMutable, xy_plus({"z", kInt32, 2, kOptional})),
                             TypeCompatibility::compatible()));
  // An appendable body is read in order, so the added member must come after x and y. The next
  // test refuses the case where it comes between them.
  rows.push_back(objects_row(
      "appendable reader adds an optional member at the end", ws(kAppendable, xy()),
      rs(kAppendable, xy_plus({"z", kInt32, 2, kOptional})), TypeCompatibility::compatible()));
  rows.push_back(objects_row("reader adds a required member", ws(kMutable, xy()),
                             rs(kMutable, xy_plus({"z", kInt32, 2})),
                             incompatible(Reason::MissingMember{"z", 2})));
  rows.push_back(objects_row("writer has an extra member",
                             ws(kAppendable, xy_plus({"z", kInt32, 2})), rs(kAppendable, xy()),
                             TypeCompatibility::compatible()));
  // The extra member a stands first with id 7, yet x and y still pair up in a mutable struct. The
  // match fails only because prevent_type_widening is set, and the reason lists the extra member
  // by name.
  rows.push_back(objects_row("writer has an extra member, widening prevented",
                             ws(kMutable, {{"a", kInt32, 7}, {"x", kInt32, 0}, {"y", kInt32, 1}}),
                             rs(kMutable, xy()), incompatible(Reason::ExtraWriterMembers{{"a"}}),
                             with(&Policy::prevent_type_widening)));
  // Id 1 and the type stay the same and only the name differs. With names matched, why has no
  // partner in the writer; with names ignored, id 1 joins it to y.
  const auto renamed = rs(kMutable, {{"x", kInt32, 0}, {"why", kInt32, 1}});
  rows.push_back(objects_row("member renamed, names matched", ws(kMutable, xy()), renamed,
                             incompatible(Reason::MissingMember{"why", 1})));
  rows.push_back(objects_row("member renamed, names ignored", ws(kMutable, xy()), renamed,
                             TypeCompatibility::compatible(), with(&Policy::ignore_member_names)));
  rows.push_back(
      objects_row("key on one side", ws(kAppendable, xy()),
                  rs(kAppendable, {{"x", kInt32, 0, MemberFlag::kKey}, {"y", kInt32, 1}}),
                  incompatible(Reason::KeyMismatch{"x"})));
  rows.push_back(objects_row("member of another type", ws(kAppendable, xy()),
                             rs(kAppendable, {{"x", kInt32, 0}, {"y", kInt64, 1}}),
                             incompatible(Reason::ElementMismatch{"y", "Int32", "Int64"})));
  run_rows(rows);
}

// Final and appendable bodies hold their members in order without ids, and a final body has
// no length; a mutable body names members by id. A match that would read one member's bytes
// as another's is refused.
TEST(TypeCompatibilityObjects, StructMembersMustLineUpOnTheWire) {
  const auto ws = [](ExtensibilityKind kind, std::vector<Member> members) {
    return complete_struct("W", kind, members);
  };
  const auto rs = [](ExtensibilityKind kind, std::vector<Member> members) {
    return complete_struct("R", kind, members);
  };
  const std::vector<Member> yx = {{"y", kInt32, 1}, {"x", kInt32, 0}};
  std::vector<Row> rows;
  for (const auto kind : {kFinal, kAppendable}) {
    // The reader's first member is y, at position 0, while the writer holds it at position 1. Both
    // members are Int32, so comparing types alone would miss the swap. One mismatch is reported,
    // though x has moved as well.
    rows.push_back(objects_row(
        "reordered, " + std::string(to_string(kind)), ws(kind, xy()), rs(kind, yx),
        incompatible(Reason::ElementMismatch{"y", "member position 1", "member position 0"})));
  }
  rows.push_back(objects_row("reordered, mutable", ws(kMutable, xy()), rs(kMutable, yx),
                             TypeCompatibility::compatible()));
  // An appendable writer may have this extra member, a final one may not: without a length the
  // reader cannot tell how much to skip, and would take z's bytes for whatever follows. No policy
  // flag is needed for the refusal.
  rows.push_back(objects_row("final writer has an extra member",
                             ws(kFinal, xy_plus({"z", kInt32, 2})), rs(kFinal, xy()),
                             incompatible(Reason::ExtraWriterMembers{{"z"}})));
  rows.push_back(objects_row("final reader adds an optional member", ws(kFinal, xy()),
                             rs(kFinal, xy_plus({"z", kInt32, 2, kOptional})),
                             incompatible(Reason::MissingMember{"z", 2})));
  // Member o takes position 1 in the reader, where the writer has y, so y moves to position 2. The
  // reader would then read y's bytes as o.
  rows.push_back(objects_row(
      "appendable reader adds an optional member in the middle", ws(kAppendable, xy()),
      rs(kAppendable, {{"x", kInt32, 0}, {"o", kInt32, 5, kOptional}, {"y", kInt32, 1}}),
      incompatible(Reason::MissingMember{"o", 5})));
  // A mutable writer labels y with id 1, and a reader looking for id 5 would not find it. The
  // names agree, so the reason shows the two ids under the path y.
  rows.push_back(
      objects_row("mutable member keeps its name, not its id", ws(kMutable, xy()),
                  rs(kMutable, {{"x", kInt32, 0}, {"y", kInt32, 5}}),
                  incompatible(Reason::ElementMismatch{"y", "member_id 1", "member_id 5"})));
  rows.push_back(objects_row("identical final structs", ws(kFinal, xy()), rs(kFinal, xy()),
                             TypeCompatibility::compatible()));
  run_rows(rows);
}

TEST(TypeCompatibilityObjects, MinimalForms) {
  const auto writer = minimal_struct(kMutable, xy());
  std::vector<Row> rows;
  // A minimal object keeps only the hash of a name, so the reason can show no more than that. The
  // text for z is the same here with id 9 and below with id 2, since the hash covers the name
  // alone.
  rows.push_back(objects_row("missing member named by its hash", writer,
                             minimal_struct(kMutable, xy_plus({"z", kInt32, 9})),
                             incompatible(Reason::MissingMember{"hash:fbade9e3", 9})));
  rows.push_back(objects_row("renamed, names ignored", writer,
                             minimal_struct(kMutable, {{"a", kInt32, 0}, {"b", kInt32, 1}}),
                             TypeCompatibility::compatible(), with(&Policy::ignore_member_names)));
  rows.push_back(objects_row(
      "extra writer member by its hash", minimal_struct(kMutable, xy_plus({"z", kInt32, 2})),
      minimal_struct(kMutable, xy()), incompatible(Reason::ExtraWriterMembers{{"hash:fbade9e3"}}),
      with(&Policy::prevent_type_widening)));
  // Minimal unions are not compared member by member.
  const auto u1 = minimal_union(kInt32, {{"a", kInt32, 0, 0, {1}}});
  // u2 repeats u1's member and adds b under label 2. The expected reason does not mention b: it
  // gives the kind of each side, which is the same for both.
  const auto u2 = minimal_union(kInt32, {{"a", kInt32, 0, 0, {1}}, {"b", kInt64, 1, 0, {2}}});
  rows.push_back(
      objects_row("two unions", u1, u2,
                  incompatible(Reason::TypeMismatch{"Discriminant(2)", "Discriminant(2)"})));
  rows.push_back(
      objects_row("struct against enum", writer, minimal_enum(32, {{"A", 0}}),
                  incompatible(Reason::TypeMismatch{"Discriminant(0)", "Discriminant(1)"})));
  run_rows(rows);
}

TEST(TypeCompatibilityObjects, Enumerations) {
  const std::vector<Literal> ab = {{"A", 0}, {"B", 1}};
  const auto w = complete_enum("W", 32, ab);
  std::vector<Row> rows;
  // For enumerations MissingMember carries the literal's value, here 2, where structs put the
  // member id.
  rows.push_back(objects_row("reader adds a literal", w,
                             complete_enum("R", 32, {{"A", 0}, {"B", 1}, {"C", 2}}),
                             incompatible(Reason::MissingMember{"C", 2})));
  // The third field marks UNKNOWN as the default literal, which exempts it from having to be
  // present in the writer. C in the row above has no such mark.
  rows.push_back(objects_row("reader adds its default literal", w,
                             complete_enum("R", 32, {{"A", 0}, {"B", 1}, {"UNKNOWN", -1, true}}),
                             TypeCompatibility::compatible()));
  // The rule is one-sided: the writer may know a literal that the reader lacks, even when the
  // reader has no default literal.
  rows.push_back(objects_row("writer adds a literal",
                             complete_enum("W", 32, {{"A", 0}, {"B", 1}, {"C", 2}}),
                             complete_enum("R", 32, ab), TypeCompatibility::compatible()));
  rows.push_back(
      objects_row("other value", w, complete_enum("R", 32, {{"A", 0}, {"B", -5}}),
                  incompatible(Reason::ElementMismatch{"B", "enum value 1", "enum value -5"})));
  rows.push_back(objects_row("minimal, reader adds a literal", minimal_enum(32, ab),
                             minimal_enum(32, {{"A", 0}, {"B", 1}, {"C", 2}}),
                             incompatible(Reason::MissingMember{"hash:0d61f837", 2})));
  // The value is written in as many bytes as the bit bound gives.
  rows.push_back(objects_row("1-byte writer, 4-byte reader", complete_enum("W", 8, ab),
                             complete_enum("R", 32, ab),
                             incompatible(Reason::TypeMismatch{"bit_bound 8", "bit_bound 32"})));
  // Bounds 12 and 16 both need two bytes, so they agree although the numbers differ; 8 and 32
  // above need one and four.
  rows.push_back(objects_row("bounds of one width", complete_enum("W", 12, ab),
                             complete_enum("R", 16, ab), TypeCompatibility::compatible()));
  run_rows(rows);
}

TEST(TypeCompatibilityObjects, CompleteUnionsMemberByMember) {
  const auto int16 = primitive(Kind::Int16);
  const auto float64 = primitive(Kind::Float64);
  const auto wu = [&](std::vector<Member> members) { return complete_union("W", kInt32, members); };
  const auto ru = [&](const TypeIdentifier& discriminator, std::vector<Member> members) {
    return complete_union("R", discriminator, members);
  };
  const std::vector<Member> ab = {{"a", kInt32, 0, 0, {1}}, {"b", float64, 1, 0, {2, 3}}};
  std::vector<Row> rows;
  // Labels count as a set: {2, 3} and {3, 2} select b for the same discriminator values.
  rows.push_back(objects_row("same members, labels in another order", wu(ab),
                             ru(kInt32, {{"a", kInt32, 0, 0, {1}}, {"b", float64, 1, 0, {3, 2}}}),
                             TypeCompatibility::compatible()));
  rows.push_back(objects_row("member of another type", wu(ab),
                             ru(kInt32, {{"a", kInt32, 0, 0, {1}}, {"b", kInt64, 1, 0, {2, 3}}}),
                             incompatible(Reason::ElementMismatch{"b", "Float64", "Int64"})));
  rows.push_back(objects_row("reader member missing", wu(ab),
                             ru(kInt32, {{"a", kInt32, 0, 0, {1}}, {"c", kInt32, 4, 0, {4}}}),
                             incompatible(Reason::MissingMember{"c", 4})));
  // A default member with no labels may be missing from the writer. The writer's b is unknown to
  // the reader here, and the types still match.
  rows.push_back(objects_row(
      "reader's default member missing", wu(ab),
      ru(kInt32, {{"a", kInt32, 0, 0, {1}}, {"other", kInt32, 4, MemberFlag::kDefault, {}}}),
      TypeCompatibility::compatible()));
  rows.push_back(
      objects_row("other discriminator", wu(ab), ru(int16, ab),
                  incompatible(Reason::ElementMismatch{"__discriminator", "Int32", "Int16"})));
  rows.push_back(objects_row("other extensibility", wu(ab),
                             complete_union("R", kInt32, ab, kAppendable),
                             incompatible(Reason::ExtensibilityMismatch{"Final", "Appendable"})));
  // The discriminator selects the member that follows it.
  rows.push_back(
      objects_row("a member under other labels", wu(ab),
                  ru(kInt32, {{"a", kInt32, 0, 0, {2}}, {"b", float64, 1, 0, {1, 3}}}),
                  incompatible(Reason::ElementMismatch{"a", "labels [1]", "labels [2]"})));
  run_rows(rows);
}

TEST(TypeCompatibilityObjects, AcrossEquivalenceKindsUsesTheCompleteForms) {
  // The writer announces a complete identifier, the reader a minimal one whose complete form
  // is registered.
  const auto writer = complete_struct("W", kAppendable, xy());
  const auto reader = complete_struct("R", kAppendable, {{"x", kInt32, 0}, {"y", kInt64, 1}});
  const auto reader_minimal = minimal_struct(kAppendable, {{"x", kInt32, 0}, {"y", kInt64, 1}});
  std::vector<Row> rows;
  // The reader's minimal object is never registered: link() leads from its identifier to the
  // complete one. The reason shows y by name and not by hash, which takes the complete form.
  rows.push_back(row("complete form of the reader registered", id_of(writer), id_of(reader_minimal),
                     incompatible(Reason::ElementMismatch{"y", "Int32", "Int64"})));
  // The resolver is filled through rows.back(), so this has to happen before the next row is
  // pushed.
  rows.back().resolver.add(writer);
  rows.back().resolver.add(reader);
  rows.back().resolver.link(id_of(reader_minimal), id_of(reader));
  // Without a link, get_complete_type_object finds nothing for the minimal identifier, so the
  // answer is unresolved even though the Int64 member would not match.
  rows.push_back(row("only the minimal form registered", id_of(writer), id_of(reader_minimal),
                     TypeCompatibility::unresolved()));
  rows.back().resolver.add(writer);
  rows.back().resolver.add(reader_minimal);
  run_rows(rows);
}

// A struct that holds a sequence of itself: the pair set ends the recursion.
TEST(TypeCompatibilityObjects, SelfReferenceThroughASequence) {
  // A type that holds itself has its own identifier in its content, so a computed hash would
  // depend on itself. The test picks two hashes that differ in the first byte and registers the
  // objects under them with add_as.
  EquivalenceHash writer_hash{};
  EquivalenceHash reader_hash{};
  writer_hash[0] = 1;
  reader_hash[0] = 2;
  const auto writer_id = TypeIdentifier::complete(writer_hash);
  const auto reader_id = TypeIdentifier::complete(reader_hash);
  const auto node = [](const std::string& name, Kind value, const TypeIdentifier& self) {
    return complete_struct(name, kAppendable,
                           {{"value", primitive(value), 0}, {"children", sequence_of(0, self), 1}});
  };
  FakeResolver resolver;
  // Comparing W with R compares their children sequences, whose elements are W and R again.
  // Meeting that pair a second time has to count as a match in progress, or the check would not
  // end.
  resolver.add_as(writer_id, node("W", Kind::Int32, writer_id));
  resolver.add_as(reader_id, node("R", Kind::Int32, reader_id));
  EXPECT_EQ(check_type_compatibility(writer_id, reader_id, std::nullopt, std::nullopt, Policy{},
                                     resolver),
            TypeCompatibility::compatible());

  // Replaces the reader's object while its identifier stays the same. The difference in value must
  // still be reported, although the types also refer to themselves through children.
  resolver.add_as(reader_id, node("R", Kind::Int64, reader_id));
  EXPECT_EQ(check_type_compatibility(writer_id, reader_id, std::nullopt, std::nullopt, Policy{},
                                     resolver),
            incompatible(Reason::ElementMismatch{"value", "Int32", "Int64"}));
}

// A chain of distinct types, each holding the next: registered from a peer, it must not drive
// the recursion without bound.
TEST(TypeCompatibilityObjects, DeepChainsOfTypesAreBounded) {
  const auto chain = [](FakeResolver& resolver, const std::string& prefix, int length) {
    // Built from the inside out: type 0 holds an Int32, each later one holds the one before, and
    // the outermost identifier is returned. The prefix goes into each type name, so writer and
    // reader chains hash differently at each level.
    TypeIdentifier next = kInt32;
    for (int i = 0; i < length; ++i) {
      next = resolver.add(
          complete_struct(prefix + std::to_string(i), kAppendable, {{"next", next, 0}}));
    }
    return next;
  };
  FakeResolver resolver;
  const auto short_writer = chain(resolver, "w", 10);
  const auto short_reader = chain(resolver, "r", 10);
  EXPECT_EQ(check_type_compatibility(short_writer, short_reader, std::nullopt, std::nullopt,
                                     Policy{}, resolver),
            TypeCompatibility::compatible());

  // No pair repeats along these chains, so the pair set cannot stop the walk and a depth limit has
  // to.
  const auto long_writer = chain(resolver, "W", 1000);
  const auto long_reader = chain(resolver, "R", 1000);
  // The short chains have already counted calls; registering does not count.
  resolver.calls = 0;
  const auto result = check_type_compatibility(long_writer, long_reader, std::nullopt, std::nullopt,
                                               Policy{}, resolver);
  // Reaching the limit is expected to give an incompatible answer, not an unresolved one, although
  // the chains match level by level. ASSERT stops the test here because the next line reads the
  // reason.
  ASSERT_TRUE(result.is_incompatible());
  const auto* mismatch = std::get_if<Reason::ElementMismatch>(&result.reason()->value);
  ASSERT_NE(mismatch, nullptr);
  EXPECT_EQ(mismatch->path, "next");
  // Allows one lookup per side at each level down to the limit; walking both chains in full would
  // take about 2000.
  EXPECT_LE(resolver.calls, 2 * (CompatibilityContext::kMaxDepth + 1));
}

TEST(TypeCompatibilityObjects, UnresolvedIsAnsweredOnlyWhenNothingFails) {
  // The two hashes are registered nowhere and differ, so the check can neither load the member
  // types nor take them for equal.
  EquivalenceHash unknown_w{};
  EquivalenceHash unknown_r{};
  unknown_w[0] = 7;
  unknown_r[0] = 8;
  const Member unknown_w_member{"u", TypeIdentifier::complete(unknown_w), 0};
  const Member unknown_r_member{"u", TypeIdentifier::complete(unknown_r), 0};
  std::vector<Row> rows;
  rows.push_back(objects_row(
      "only an unknown member", complete_struct("W", kMutable, {unknown_w_member}),
      complete_struct("R", kMutable, {unknown_r_member}), TypeCompatibility::unresolved()));
  // The unknown member comes first and must not end the comparison: v fails after it, and a
  // definite failure outranks an unresolved member.
  rows.push_back(objects_row("a later member fails",
                             complete_struct("W", kMutable, {unknown_w_member, {"v", kInt32, 1}}),
                             complete_struct("R", kMutable, {unknown_r_member, {"v", kInt64, 1}}),
                             incompatible(Reason::ElementMismatch{"v", "Int32", "Int64"})));
  // The widening rule is just as definite: v is extra whatever type u turns out to have.
  rows.push_back(objects_row("extra writer members, widening prevented",
                             complete_struct("W", kMutable, {unknown_w_member, {"v", kInt32, 1}}),
                             complete_struct("R", kMutable, {unknown_r_member}),
                             incompatible(Reason::ExtraWriterMembers{{"v"}}),
                             with(&Policy::prevent_type_widening)));
  run_rows(rows);
}

}  // namespace
}  // namespace zorvane::xtypes::test
