// Names: integer attributes that name constants, type names resolved from the referring
// definition's scope outwards, and union labels that name enumerators.

#include <gtest/gtest.h>

#include "config/xml_type_test_support.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::registered_id;
using testing::struct_named;
using xtypes::TypeIdentifier;
using Kind = TypeIdentifier::Kind;

// The constants are named by attributes inside M::Inner, so the numbers checked here show that a
// bound or dimension written as a name has been replaced by its value before the type is built.
TEST(XmlTypeNames, BoundsAndDimensionsNameConstantsOfEnclosingModules) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("names/bounds_from_constants.xml")));
  const auto s = struct_named(registry, "M::Inner::S");
  ASSERT_EQ(s.member_seq.size(), 3u);
  // A reference into s, which is a local copy and must outlive it. Bound 10 is within 255, hence
  // the small form of the sequence.
  const TypeIdentifier& values = s.member_seq[0].common.member_type_id;
  EXPECT_EQ(values.kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(values.bound(), 10u);
  EXPECT_EQ(values.element(), TypeIdentifier(Kind::Int32));
  EXPECT_EQ(s.member_seq[1].common.member_type_id, TypeIdentifier::string8_small(10));
  const TypeIdentifier& grid = s.member_seq[2].common.member_type_id;
  EXPECT_EQ(grid.kind(), Kind::PlainArraySmall);
  // One array with both dimensions in a single list, not an array of arrays; the vector comparison
  // also fixes their order, 4 before 2.
  EXPECT_EQ(grid.array_bound_seq(), (std::vector<std::uint32_t>{4, 2}));
}

// A member of type T in A::B::S: the first of A::B::T, A::T and T that exists.
TEST(XmlTypeNames, ATypeNameIsLookedUpFromTheInnermostScope) {
  // The names defined at each scope, the name as the member writes it, and the full name it must
  // resolve to.
  struct Case {
    std::vector<std::string> defined;
    std::string member_type;
    std::string expected;
  };
  // Each enclosing scope is put in front of the whole written name, even a qualified one. For B::T
  // inside A::B the candidates are A::B::B::T, A::B::T and B::T, so the fourth row stops at
  // A::B::T although a global B::T exists. With only B::T defined, the fifth row reaches the last
  // candidate.
  const std::vector<Case> cases = {
      {{"A::B::T", "A::T", "T"}, "T", "A::B::T"},
      {{"A::T", "T"}, "T", "A::T"},
      {{"T"}, "T", "T"},
      {{"A::B::T", "B::T"}, "B::T", "A::B::T"},
      {{"B::T"}, "B::T", "B::T"},
      {{"A::T", "T"}, "A::T", "A::T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member_type + " among " + ::testing::PrintToString(c.defined));
    std::string text = "<types>";
    for (const std::string& name : c.defined) {
      // Each candidate as an enumeration in its modules.
      std::string open, close;
      std::string_view rest = name;
      // Peels one module per pass: A::B::T opens A, then B, and leaves T in rest. The closing tags
      // are all alike, so appending them in the same order still nests correctly.
      for (auto at = rest.find("::"); at != std::string_view::npos; at = rest.find("::")) {
        open += "<module name='" + std::string(rest.substr(0, at)) + "'>";
        close += "</module>";
        rest.remove_prefix(at + 2);
      }
      // Every candidate brings its own module elements, so one document may open module A several
      // times, and the structure added after the loop opens A and B once more.
      text += open + "<enum name='" + std::string(rest) + "'><enumerator name='" +
              name.substr(0, 1) + "'/></enum>" + close;
    }
    text +=
        "<module name='A'><module name='B'><struct name='S'><member name='t' type='nonBasic' "
        "nonBasicTypeName='" +
        c.member_type + "'/></struct></module></module></types>";
    // A new registry for each case, since types left from an earlier row would be found by the
    // lookup and change its result.
    XmlTypeRegistry registry;
    const auto loaded = registry.load_str(text);
    ASSERT_TRUE(loaded) << loaded.error().message();
    // The member holds the hash identifier of the chosen enumeration, so comparing identifiers
    // tells which candidate won.
    EXPECT_EQ(struct_named(registry, "A::B::S").member_seq.at(0).common.member_type_id,
              registered_id(registry, c.expected));
  }
}

// Both documents must go into the same registry, in this order: the union's labels are turned into
// numbers from the enumeration registered by the first load.
TEST(XmlTypeNames, UnionLabelsNameEnumeratorsOfAnEarlierLoad) {
  XmlTypeRegistry registry;
  ASSERT_TRUE(registry.load_str(document("names/earlier_enum.xml")));
  const auto color = registry.get_type_object("P::Color");
  ASSERT_TRUE(color);
  std::vector<std::int32_t> values;
  for (const auto& l : std::get<xtypes::CompleteEnumeratedType>(*color).literal_seq) {
    values.push_back(l.common.value);
  }
  EXPECT_EQ(values, (std::vector<std::int32_t>{0, 5, 6}));

  const auto loaded = registry.load_str(document("names/label_of_earlier_enum.xml"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  const auto paint = registry.get_type_object("P::Paint");
  ASSERT_TRUE(paint);
  const auto& u = std::get<xtypes::CompleteUnionType>(*paint);
  EXPECT_EQ(u.discriminator.type_id, registered_id(registry, "P::Color"));
  ASSERT_EQ(u.member_seq.size(), 2u);
  EXPECT_EQ(u.member_seq[0].common.label_seq, (std::vector<std::int32_t>{6}));
  // Labels are stored as numbers. 5 and 6 are values of P::Color, while 7 is not, so a label need
  // not equal an enumerator's value; an unknown name, however, is an error, as the next load
  // shows.
  EXPECT_EQ(u.member_seq[1].common.label_seq, (std::vector<std::int32_t>{5, 7}));
  // A label the enumeration does not have.
  EXPECT_EQ(registry
                .load_str("<types><union name='V'><discriminator type='nonBasic' "
                          "nonBasicTypeName='P::Color'/><case><caseDiscriminator value='PINK'/>"
                          "<member name='m' type='int8'/></case></union></types>")
                .error()
                .message(),
            "XML types: union 'V': case label 'PINK' not found in enum 'P::Color'");
}

}  // namespace
}  // namespace zorvane::config::xml
