// The identifier rules of the assignability check: missing identifiers, exact matching,
// primitives, strings and plain collections, and the hops to registered type objects.
#include "xtypes/type_compatibility.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "xtypes/type_compatibility_fixture.hpp"

namespace zorvane::xtypes::test {
namespace {

using infrastructure::qos::TypeConsistencyKind;

// Every other field keeps its default. Rows run under this policy expect the two identifiers to
// agree as they stand, so even a wider reader bound is a mismatch.
Policy exact() {
  Policy p;
  p.kind = TypeConsistencyKind::DisallowTypeCoercion;
  return p;
}

// Turns a missing identifier on one side from an accepted case into a refusal. With both sides
// missing the result stays compatible even under this policy.
Policy forced() {
  Policy p;
  p.force_type_validation = true;
  return p;
}

// The members and their ids are fixed; only the name and the coordinate kind vary. The name counts
// towards the hash of the complete form, so point("A", Int32) and point("B", Int32) have equal
// structure but different hashes. Several tests below rest on that difference.
TypeObject point(const std::string& name, Kind coordinate) {
  return complete_struct(name, ExtensibilityKind::Appendable,
                         {{"x", primitive(coordinate), 0}, {"y", primitive(coordinate), 1}});
}

TEST(TypeCompatibility, MissingIdentifiers) {
  const auto int32 = primitive(Kind::Int32);
  std::vector<Row> rows;
  rows.push_back(
      row("neither side", std::nullopt, std::nullopt, TypeCompatibility::compatible(), forced()));
  // The two forced rows swap the missing side, since the refusal must not depend on which end left
  // its identifier out.
  rows.push_back(row("only reader, forced", std::nullopt, int32,
                     incompatible(Reason::MissingTypeIdentifier{}), forced()));
  rows.push_back(row("only writer, forced", int32, std::nullopt,
                     incompatible(Reason::MissingTypeIdentifier{}), forced()));
  // Same input as the first forced row but with the default policy, so the flag alone decides the
  // outcome.
  rows.push_back(
      row("only reader, not forced", std::nullopt, int32, TypeCompatibility::compatible()));
  run_rows(rows);
}

// A writer's primitive reaches only a reader of the same kind, in both modes: a reader of a
// wider kind would decode more bytes than were written.
TEST(TypeCompatibility, PrimitivesMatchOnlyTheirOwnKind) {
  // The pairs cover widening, narrowing and a change of sign at equal width. Int32 against Uint32
  // shows that matching sizes are not enough: the kinds themselves have to be equal.
  struct Case {
    Kind writer;
    Kind reader;
  } cases[] = {{Kind::Int32, Kind::Int64},  {Kind::Int64, Kind::Int32},
               {Kind::Int8, Kind::Int16},   {Kind::Uint16, Kind::Uint32},
               {Kind::Char8, Kind::Char16}, {Kind::Float32, Kind::Float64},
               {Kind::Int32, Kind::Uint32}, {Kind::Boolean, Kind::Byte}};
  std::vector<Row> rows;
  for (const Case& c : cases) {
    const auto w = primitive(c.writer);
    const auto r = primitive(c.reader);
    // One expected value serves both modes, because coercion does not extend to primitives. The
    // writer's text comes first in the reason, then the reader's.
    const auto mismatch = incompatible(Reason::TypeMismatch{text(w), text(r)});
    rows.push_back(row(text(w) + " to " + text(r) + ", coercion", w, r, mismatch));
    rows.push_back(row(text(w) + " to " + text(r) + ", exact", w, r, mismatch, exact()));
  }
  // The positive case: without it, a check that refused every pair would pass this test.
  rows.push_back(row("same kind", primitive(Kind::Float128), primitive(Kind::Float128),
                     TypeCompatibility::compatible()));
  rows.push_back(row("primitive to string", primitive(Kind::Char8), TypeIdentifier(Kind::String8),
                     incompatible(Reason::TypeMismatch{"Char8", "String8"})));
  run_rows(rows);

  // Nested, the element path names the place.
  FakeResolver resolver;
  // At the top level the same Int32 and Int64 pair gives a TypeMismatch with no place. Inside a
  // sequence it becomes an ElementMismatch, whose first field is the path.
  EXPECT_EQ(check_type_compatibility(sequence_of(0, primitive(Kind::Int32)),
                                     sequence_of(0, primitive(Kind::Int64)), std::nullopt,
                                     std::nullopt, Policy{}, resolver),
            incompatible(Reason::ElementMismatch{"sequence_element", "Int32", "Int64"}));
}

// When both sides carry hashes of the same form, exact mode has to decide on the hashes alone and
// leave the resolver untouched.
TEST(TypeCompatibility, ExactModeComparesHashesWithoutLookups) {
  const auto a = point("A", Kind::Int32);
  const auto b = point("B", Kind::Int32);
  std::vector<Row> rows;
  rows.push_back(row("two complete hashes", id_of(a), id_of(b),
                     incompatible(Reason::HashMismatch{id_of(a).hash(), id_of(b).hash()}),
                     exact()));
  // Each row owns its resolver, so objects must be added right after the row is pushed, while
  // back() still refers to it. A and B have the same members, so comparing the registered objects
  // would find them compatible; only comparing hashes yields the expected mismatch.
  rows.back().resolver.add(a);
  rows.back().resolver.add(b);
  rows.push_back(row("equal hashes", id_of(a), id_of(a), TypeCompatibility::compatible(), exact()));
  rows.push_back(row("a hash against a primitive", id_of(a), primitive(Kind::Int32),
                     incompatible(Reason::TypeMismatch{text(id_of(a)), "Int32"}), exact()));
  rows.push_back(row("equal sequences", sequence_of(4, primitive(Kind::Int32)),
                     sequence_of(4, primitive(Kind::Int32)), TypeCompatibility::compatible(),
                     exact()));
  // A writer bound of 4 would fit a reader bound of 5, yet exact mode compares the whole
  // identifier, and the bound is part of it.
  rows.push_back(
      row("sequences of other bounds", sequence_of(4, primitive(Kind::Int32)),
          sequence_of(5, primitive(Kind::Int32)),
          incompatible(Reason::TypeMismatch{text(sequence_of(4, primitive(Kind::Int32))),
                                            text(sequence_of(5, primitive(Kind::Int32)))}),
          exact()));
  run_rows(rows);
  // Both objects are registered in this row, so a lookup could have succeeded; the zero count pins
  // that none is made.
  EXPECT_EQ(rows[0].resolver.calls, 0);
}

// A minimal and a complete hash are taken over different forms of a type and differ even for the
// same type. The check therefore has to find the complete form behind the minimal identifier
// first, then compare complete hashes.
TEST(TypeCompatibility, ExactModeAcrossEquivalenceKindsHashesTheCompleteForms) {
  const auto complete = point("P", Kind::Int32);
  const auto minimal =
      minimal_struct(ExtensibilityKind::Appendable,
                     {{"x", primitive(Kind::Int32), 0}, {"y", primitive(Kind::Int32), 1}});
  const auto other = point("Q", Kind::Int32);
  std::vector<Row> rows;
  rows.push_back(row("minimal writer of the same type", id_of(minimal), id_of(complete),
                     TypeCompatibility::compatible(), exact()));
  rows.back().resolver.add(complete);
  rows.back().resolver.add(minimal);
  // The link tells the resolver which complete identifier belongs to the minimal one. Adding the
  // two objects does not by itself state that they describe one type.
  rows.back().resolver.link(id_of(minimal), id_of(complete));
  // The link leads from the minimal writer to P, whose complete hash differs from that of Q by the
  // name. The reason still reports the identifiers as they were given, so the writer's entry is
  // the minimal hash and not the hash of P.
  rows.push_back(row("minimal writer of another type", id_of(minimal), id_of(other),
                     incompatible(Reason::HashMismatch{id_of(minimal).hash(), id_of(other).hash()}),
                     exact()));
  rows.back().resolver.add(complete);
  rows.back().resolver.add(other);
  rows.back().resolver.link(id_of(minimal), id_of(complete));
  // With no link to a complete form there is nothing comparable, so the answer is unresolved.
  // Calling it a mismatch would refuse a pair that may well be the same type.
  rows.push_back(row("no complete form known", id_of(minimal), id_of(complete),
                     TypeCompatibility::unresolved(), exact()));
  rows.back().resolver.add(minimal);
  run_rows(rows);
}

// With coercion allowed, different hashes prove nothing either way: the members have to be
// compared, and that takes the type objects of both sides.
TEST(TypeCompatibility, HashedTypesNeedTheirObjects) {
  const auto a = point("A", Kind::Int32);
  const auto b = point("B", Kind::Int32);
  std::vector<Row> rows;
  rows.push_back(
      row("only the writer registered", id_of(a), id_of(b), TypeCompatibility::unresolved()));
  rows.back().resolver.add(a);
  // A and B differ in name only, so once both objects are found the default policy accepts them.
  // Exact mode refuses the same pair.
  rows.push_back(row("both registered", id_of(a), id_of(b), TypeCompatibility::compatible()));
  rows.back().resolver.add(a);
  rows.back().resolver.add(b);
  // Nothing is registered here, and the result is still a firm mismatch: a hashed struct against a
  // plain sequence needs no lookup to be refused.
  rows.push_back(row("hashed writer, plain reader", id_of(a),
                     sequence_of(0, primitive(Kind::Int32)),
                     incompatible(Reason::TypeMismatch{
                         text(id_of(a)), text(sequence_of(0, primitive(Kind::Int32)))})));
  run_rows(rows);
}

// Objects passed with the call take the place of registered ones. Both x and y differ in kind
// here, and the reason names x, the first of them.
TEST(TypeCompatibility, GivenTypeObjectsStandInForLookups) {
  const auto a = point("A", Kind::Int32);
  const auto b = point("B", Kind::Int64);
  FakeResolver resolver;
  EXPECT_EQ(check_type_compatibility(id_of(a), id_of(b), a, b, Policy{}, resolver),
            incompatible(Reason::ElementMismatch{"x", "Int32", "Int64"}));
  EXPECT_EQ(resolver.calls, 0);

  // Given objects of different forms are not compared with each other: the registered forms
  // of the two identifiers are.
  const auto b_minimal =
      minimal_struct(ExtensibilityKind::Appendable, {{"x", primitive(Kind::Int64), 0}});
  // Only the writer's type is registered at this point, so falling back to the registry leaves the
  // reader unknown. The resolver is shared by the steps of this test, which makes the order of the
  // add calls and the expectations matter.
  resolver.add(a);
  EXPECT_EQ(check_type_compatibility(id_of(a), id_of(b), a, b_minimal, Policy{}, resolver),
            TypeCompatibility::unresolved());
  // Now both registered complete forms can be compared, and the result equals the one obtained
  // from the matching objects at the top of the test.
  resolver.add(b);
  EXPECT_EQ(check_type_compatibility(id_of(a), id_of(b), a, b_minimal, Policy{}, resolver),
            incompatible(Reason::ElementMismatch{"x", "Int32", "Int64"}));
}

// A bound of 0 means unbounded, not a length of zero. The bound check fails only when both bounds
// are nonzero and the writer's is larger, such as 10 against 5.
TEST(TypeCompatibility, SequenceBounds) {
  const auto int32 = primitive(Kind::Int32);
  Policy ignoring;
  ignoring.ignore_sequence_bounds = true;
  std::vector<Row> rows;
  rows.push_back(row("writer 10, reader 5", sequence_of(10, int32), sequence_of(5, int32),
                     incompatible(Reason::SequenceBoundExceeded{"sequence", 10, 5}), bounded()));
  rows.push_back(row("reader unbounded", sequence_of(10, int32), sequence_of(0, int32),
                     TypeCompatibility::compatible(), bounded()));
  rows.push_back(row("writer unbounded", sequence_of(0, int32), sequence_of(5, int32),
                     TypeCompatibility::compatible(), bounded()));
  rows.push_back(row("bounds ignored", sequence_of(10, int32), sequence_of(5, int32),
                     TypeCompatibility::compatible(), ignoring));
  // A bound of 300 does not fit the single byte of the small form, so the writer uses the large
  // one. The difference in form must not count as a type mismatch; the values are compared, and
  // 300 exceeds 200.
  rows.push_back(row("small against large",
                     TypeIdentifier::plain_sequence_large(kPlain, 300, int32),
                     sequence_of(200, int32),
                     incompatible(Reason::SequenceBoundExceeded{"sequence", 300, 200}), bounded()));
  // Nested, both bounds must be set for the check, and the path names the place.
  const auto nested_writer = sequence_of(0, sequence_of(10, int32));
  // The outer bounds are both 0 and pass, so the failure comes from the inner pair, 10 against 5.
  rows.push_back(
      row("nested, writer 10, reader 5", nested_writer, sequence_of(0, sequence_of(5, int32)),
          incompatible(Reason::SequenceBoundExceeded{"sequence_element", 10, 5}), bounded()));
  rows.push_back(row("nested, reader unbounded", nested_writer,
                     sequence_of(0, sequence_of(0, int32)), TypeCompatibility::compatible(),
                     bounded()));
  run_rows(rows);
}

// Character width is compared before the bounds, and no policy relaxes it here. Bounds matter only
// when the policy asks for them, and then follow the same rule as sequences.
TEST(TypeCompatibility, Strings) {
  const auto narrow = TypeIdentifier::string8_small(10);
  const auto wide = TypeIdentifier::string16_small(10);
  std::vector<Row> rows;
  rows.push_back(row("narrow against wide", narrow, wide,
                     incompatible(Reason::ElementMismatch{"string", text(narrow), text(wide)})));
  rows.push_back(row("wide against narrow, bounds checked", TypeIdentifier(Kind::String16),
                     TypeIdentifier(Kind::String8),
                     incompatible(Reason::ElementMismatch{"string", "String16", "String8"}),
                     bounded()));
  // Writer and reader use the large and the small form, and the outcome still rests on the values:
  // 20 is more than 10.
  rows.push_back(row("writer 20, reader 10", TypeIdentifier::string8_large(20), narrow,
                     incompatible(Reason::StringBoundExceeded{"string", 20, 10}), bounded()));
  rows.push_back(row("unbounded writer", TypeIdentifier(Kind::String8), narrow,
                     TypeCompatibility::compatible(), bounded()));
  // The same pair as in the bound failure above passes with the default policy, which leaves
  // string bounds unchecked.
  rows.push_back(row("bounds ignored", TypeIdentifier::string8_large(20), narrow,
                     TypeCompatibility::compatible()));
  rows.push_back(row("string to sequence", narrow, sequence_of(0, primitive(Kind::Char8)),
                     incompatible(Reason::TypeMismatch{
                         text(narrow), text(sequence_of(0, primitive(Kind::Char8)))})));
  run_rows(rows);

  FakeResolver resolver;
  EXPECT_EQ(check_type_compatibility(sequence_of(0, TypeIdentifier::string8_small(20)),
                                     sequence_of(0, narrow), std::nullopt, std::nullopt, bounded(),
                                     resolver),
            incompatible(Reason::StringBoundExceeded{"sequence_element", 20, 10}));
}

// Dimensions are single bytes in the small form, so each can be at most 255.
TypeIdentifier array_of(std::vector<std::uint8_t> dims, Kind element) {
  return TypeIdentifier::plain_array_small(kPlain, std::move(dims), primitive(element));
}

// Arrays carry no length on the wire, so their dimensions must agree as well as their elements.
TEST(TypeCompatibility, ArraysCompareDimensionsAndElements) {
  const auto three_by_four = array_of({3, 4}, Kind::Int32);
  const auto four_by_three = array_of({4, 3}, Kind::Int32);
  const auto large = TypeIdentifier::plain_array_large(kPlain, {3, 4}, primitive(Kind::Int32));
  std::vector<Row> rows;
  // Both arrays hold 12 elements, so comparing total sizes would wrongly accept them. The expected
  // text is written out because it shows only the number of dimensions.
  rows.push_back(row("2 against 1 dimensions", three_by_four, array_of({12}, Kind::Int32),
                     incompatible(Reason::TypeMismatch{"array[2 dims]", "array[1 dims]"})));
  rows.push_back(row("3x4 against 4x3", three_by_four, four_by_three,
                     incompatible(Reason::TypeMismatch{text(three_by_four), text(four_by_three)})));
  rows.push_back(row("3x4 against 3x5", three_by_four, array_of({3, 5}, Kind::Int32),
                     incompatible(Reason::TypeMismatch{text(three_by_four),
                                                       text(array_of({3, 5}, Kind::Int32))})));
  // The large form stores wider dimensions, but 3 and 4 are the same values in both, so the forms
  // are interchangeable.
  rows.push_back(
      row("small against large form", three_by_four, large, TypeCompatibility::compatible()));
  rows.push_back(row("other elements", three_by_four, array_of({3, 4}, Kind::Int64),
                     incompatible(Reason::ElementMismatch{"array_element", "Int32", "Int64"})));
  rows.push_back(row("array against sequence", three_by_four,
                     sequence_of(12, primitive(Kind::Int32)),
                     incompatible(Reason::TypeMismatch{
                         text(three_by_four), text(sequence_of(12, primitive(Kind::Int32)))})));
  run_rows(rows);
}

TEST(TypeCompatibility, Maps) {
  // The factory takes the element before the key, the reverse of this helper's parameters.
  // Swapping them would make the key and element rows below test each other's path.
  const auto map = [](Kind key, Kind element) {
    return TypeIdentifier::plain_map_small(kPlain, 8, primitive(element), {}, primitive(key));
  };
  const auto a = point("A", Kind::Int32);
  const auto b = point("B", Kind::Int32);
  const auto map_of = [](const TypeIdentifier& element) {
    return TypeIdentifier::plain_map_large(kPlain, 0, element, {}, primitive(Kind::Int32));
  };
  std::vector<Row> rows;
  rows.push_back(row("other keys", map(Kind::Int32, Kind::Int32), map(Kind::Int64, Kind::Int32),
                     incompatible(Reason::ElementMismatch{"map_key", "Int32", "Int64"})));
  rows.push_back(row("other elements", map(Kind::Int32, Kind::Int32),
                     map(Kind::Int32, Kind::Float32),
                     incompatible(Reason::ElementMismatch{"map_element", "Int32", "Float32"})));
  // An unknown element type makes the whole map unresolved, even though the keys and bounds agree.
  rows.push_back(
      row("elements unknown", map_of(id_of(a)), map_of(id_of(b)), TypeCompatibility::unresolved()));
  rows.push_back(row("elements registered", map_of(id_of(a)), map_of(id_of(b)),
                     TypeCompatibility::compatible()));
  rows.back().resolver.add(a);
  rows.back().resolver.add(b);
  run_rows(rows);
}

// Only the parts a reader of the message needs are pinned, so most of the wording can change
// without breaking this test. "Unresolved" is compared in full.
TEST(TypeCompatibility, DiagnosticTextNamesThePlaceAndBothSides) {
  using ::testing::AllOf;
  using ::testing::HasSubstr;
  EXPECT_EQ(debug_string(TypeCompatibility::unresolved()), "Unresolved");
  EXPECT_THAT(
      debug_string(incompatible(Reason::ElementMismatch{"x", "Int32", "Int64"})),
      AllOf(HasSubstr("Incompatible("), HasSubstr("'x'"), HasSubstr("Int32"), HasSubstr("Int64")));
  EXPECT_THAT(to_string({Reason::ExtraWriterMembers{{"a", "b"}}}), HasSubstr("a, b"));
  EXPECT_THAT(to_string({Reason::SequenceBoundExceeded{"sequence", 10, 5}}),
              AllOf(HasSubstr("sequence"), HasSubstr("10"), HasSubstr("5")));
}

}  // namespace
}  // namespace zorvane::xtypes::test
