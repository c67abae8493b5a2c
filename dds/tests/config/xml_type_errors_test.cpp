// Every document under xml_types/errors states the one failure its load must give, text and
// position; nothing of a failing document is registered.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parser.hpp"
#include "config/xml_type_test_support.hpp"

namespace zorvane::config::xml {
namespace {

using testing::document;
using testing::documents_dir;
using testing::expectation_of;

std::vector<std::string> error_documents() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(documents_dir() / "errors")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(XmlTypeErrors, EachDocumentFailsWithItsTextAndPosition) {
  const auto names = error_documents();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string text = document("errors/" + name);
    const std::string expected = expectation_of(text);
    ASSERT_FALSE(expected.empty()) << "no expectation";
    XmlTypeRegistry registry;
    const auto loaded = registry.load_str(text);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), infrastructure::DdsError::Kind::Error);
    EXPECT_EQ(loaded.error().message(), expected);
    EXPECT_EQ(registry.type_count(), 0u);
    EXPECT_TRUE(registry.typedefs().empty());
  }
}

// Limits of the reader, in the parse-error form: a document is refused before any reader walks
// it when it nests too deep or holds too much markup.
TEST(XmlTypeErrors, DepthAndSizeLimitsAreParseErrors) {
  auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<type>";
    for (std::size_t i = 0; i < depth; ++i) text += "</type>";
    return "<types>" + text + "</types>";
  };
  XmlTypeRegistry registry;
  EXPECT_TRUE(registry.load_str(nested(kMaxXmlElementDepth - 1)));
  EXPECT_EQ(registry.load_str(nested(kMaxXmlElementDepth)).error().message(),
            "XML types: parse error: elements are nested more than 128 deep");
  std::string wide = "<types>";
  for (std::size_t i = 0; i < kMaxXmlNodes; ++i) wide += "<type/>";
  wide += "</types>";
  EXPECT_EQ(registry.load_str(wide).error().message(),
            "XML types: parse error: the document has more than 1000000 nodes");
  EXPECT_EQ(registry.load_str("").error().message(),
            "XML types: parse error: No document element found at 1:1");
  // The markup bound itself: as many "<" as it allows load, one more is refused.
  auto markup = [](std::size_t count) {
    std::string text = "<types>";
    for (std::size_t i = 2; i < count; ++i) text += "<type/>";
    return text + "</types>";
  };
  EXPECT_TRUE(registry.load_str(markup(kMaxXmlNodes)));
  EXPECT_EQ(registry.load_str(markup(kMaxXmlNodes + 1)).error().message(),
            "XML types: parse error: the document has more than 1000000 nodes");
}

// Attribute values are the parsed ones however the tag spells them: character references
// (a text with none is parsed without looking for them), white space the parse rewrites, either
// quote, spaces around "=", markup characters inside a value.
TEST(XmlTypeDocuments, AttributeValuesAsParsed) {
  const std::string plain =
      "<types><struct name='S'><member name='a b' type='string' stringMaxLength='10'"
      " hashid='x>/y\"z'/><member name='c' type='int32' sequenceMaxLength='5'/></struct></types>";
  const auto expected = parse_xml_types(plain);
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_EQ(expected->size(), 1u);
  const auto& members = std::get<XmlStructDef>(expected->front().value).members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].hashid, "x>/y\"z");
  for (const std::string& spelled : {
           std::string("<types><struct name = \"S\"><member name='a&#32;b' type=\"string\"\n"
                       " stringMaxLength='1&#48;' hashid=\"x&gt;/y&quot;z\"/><member\n"
                       " name='c'\ttype='int32' sequenceMaxLength='5'/></struct></types>"),
           std::string("<types><struct name='S'><member name='a\tb' type='string'"
                       " stringMaxLength='10' hashid='x>/y\"z'/><member name='c'"
                       " type='int32' sequenceMaxLength='5'/></struct></types>"),
       }) {
    const auto parsed = parse_xml_types(spelled);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, *expected) << spelled;
  }
}

// The reader's operations alone: the same failures, and what a document holds besides them.
TEST(XmlTypeDocuments, ParseAndScanIncludes) {
  // A "dds" root with only skipped children defines nothing.
  const auto skipped = parse_xml_types(
      "<dds><qos_library name='L'><unknown/></qos_library><domain_library/><log/></dds>");
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_TRUE(skipped->empty());
  // A constant under the root is taken by the constant pass and refused by the frame.
  EXPECT_EQ(parse_xml_types("<dds><const name='N' type='int32' value='1'/></dds>").error(),
            "XML types (1:6): unknown element <const>");
  // A module without a name: its constant is passed over, the module refused.
  EXPECT_EQ(
      parse_xml_types("<types>\n <module><const name='N' type='int32' value='x'/></module></types>")
          .error(),
      "XML types (2:2): missing attribute 'name'");
  // Includes are listed wherever they are, in document order, as written, under any root.
  const auto files = scan_xml_type_includes(
      "<profiles><include file='a.xml'/><types><module name='M'><include file='../b.xml'/>"
      "</module></types><qos_library><include file='not-listed.xml'/></qos_library>"
      "</profiles>");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, (std::vector<std::string>{"a.xml", "../b.xml"}));
  EXPECT_EQ(scan_xml_type_includes("<dds>\n<include/></dds>").error(),
            "XML types (2:1): missing attribute 'file'");
}

}  // namespace
}  // namespace zorvane::config::xml
