// XML QoS and application files: how elements, attributes and text become values (compared as
// the JSON they stand for), and the three library readers with their errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "config/xml/xml_qos.hpp"

namespace zorvane::config::xml {
namespace {

using nlohmann::json;

// Handles the kinds that hold no others. Objects and arrays must be taken by the caller first,
// since here they would fall into the default and become null.
json scalar_json(const types::ValueHead& head) {
  switch (head.kind) {
    case types::ValueKind::Bool:
      return head.boolean;
    case types::ValueKind::Integer:
      // Non-negative integers stay unsigned, the type that nlohmann gives them when it parses, so
      // that the type check in the text test can hold.
      if (!head.negative) return head.magnitude;
      // The sign is known here, so the range ends at zero; the result is a signed integer.
      return *head.integer_within(std::numeric_limits<std::int64_t>::min(), 0);
    case types::ValueKind::Float:
      return head.number;
    case types::ValueKind::String:
      return std::string(head.text);
    default:
      return nullptr;
  }
}

// The rest of the source's next value as JSON.
json read_json(types::ValueSource& source) {
  // The source is read strictly forward: the head tells the kind, and each member or element must
  // be consumed by its own recursive call before the next one is asked for.
  const auto head = source.next();
  EXPECT_TRUE(head);
  if (!head) return nullptr;
  if (head->kind == types::ValueKind::Object) {
    json out = json::object();
    std::string before;
    // The result wraps an optional key, so the loop ends at a failed read as well as at the end of
    // the object.
    for (auto key = source.next_key(); key && *key; key = source.next_key()) {
      const std::string name(**key);
      // Each key once, in byte order, as a JSON value tree holds them.
      EXPECT_TRUE(out.empty() || before < name) << before << " then " << name;
      // Remembered because nlohmann's object sorts its keys itself; the order in which the source
      // delivers them can be checked only while reading.
      before = name;
      out[name] = read_json(source);
    }
    return out;
  }
  if (head->kind == types::ValueKind::Array) {
    json out = json::array();
    for (auto more = source.next_element(); more && *more; more = source.next_element()) {
      out.push_back(read_json(source));
    }
    return out;
  }
  return scalar_json(*head);
}

// The value of the document element of `text`.
json element_value(const std::string& text) {
  // pugi nodes are handles into this document, so it has to stay alive while the element is
  // converted.
  pugi::xml_document document;
  EXPECT_TRUE(document.load_string(text.c_str())) << text;
  const types::BufferedValue value = xml_element_value(document.document_element());
  types::BufferedSource source(value);
  return read_json(source);
}

TEST(XmlQosText, NumbersBooleansAndTextThatStaysText) {
  struct Case {
    const char* text;
    json value;
  };
  // Text becomes a number only if all of it, once trimmed, is a finite decimal: hexadecimal,
  // "inf", "NaN" and a lone "+" stay strings, and so does 1e400, which is beyond a double. An
  // exponent makes a float even for a whole value, as in 1e3. 12345678901234567890 would fit an
  // unsigned 64-bit integer but is above the signed maximum of 9223372036854775807, and it is
  // expected as a float.
  const Case cases[] = {
      {" 10 ", json(std::uint64_t{10})},
      {"-3", json(std::int64_t{-3})},
      {"1e3", json(1000.0)},
      {"1.5", json(1.5)},
      {"12345678901234567890", json(12345678901234567890.0)},
      {"0x10", json("0x10")},
      {"1e400", json("1e400")},
      {"inf", json("inf")},
      {"NaN", json("NaN")},
      {"+", json("+")},
      {"", json("")},
      {"TRUE", json(true)},
      {" false ", json(false)},
      // White space beyond ASCII is trimmed too (no-break space, ideographic space).
      {"\xc2\xa0" "7\t\n", json(std::uint64_t{7})},
      {" 8\xe3\x80\x80", json(std::uint64_t{8})},
      {"\xc2\xa0TRUE", json(true)},
      {"1 2", json("1 2")},
  };
  for (const Case& c : cases) {
    const json got = scalar_json(xml_text_head(c.text));
    // The message prints the JSON form, in which a string shows its quotes and so differs visibly
    // from a number.
    EXPECT_EQ(got, c.value) << "'" << c.text << "' gave " << got.dump();
    // nlohmann compares numbers by value across types, so 1000 and 1000.0 are equal; only the type
    // tells an integer from a float.
    EXPECT_EQ(got.type(), c.value.type()) << c.text;
  }
}

// An element with neither children nor attributes becomes its converted text; any other becomes an
// object that merges attributes and child elements.
TEST(XmlQosElements, LeavesAttributesGroupsAndTextKeys) {
  struct Case {
    const char* xml;
    const char* json;
  };
  // Names stay text, so "007" keeps its zeros. Attributes are mostly kept as written (" 5 "), but
  // is_default_profile is converted. A child element wins over an attribute of the same name.
  // Repeated children form an array in document order, while some keys are a list even for one:
  // topic, which joins topics, element, and a datawriter_qos that has a name. An element with
  // attributes loses its own text, as the one named "n" loses its 5. Namespace prefixes and
  // declarations are dropped.
  const Case cases[] = {
      {"<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>10</depth></history>",
       R"({"depth": 10, "kind": "KEEP_LAST_HISTORY_QOS"})"},
      {R"(<domain name="007" domain_id=" 5 "><domain_id> 5 </domain_id></domain>)",
       R"({"name": "007", "domain_id": 5})"},
      {R"(<domain domain_id=" 5 "><name>007</name></domain>)",
       R"({"name": "007", "domain_id": " 5 "})"},
      {R"(<p is_default_profile=" true "/>)", R"({"is_default_profile": true})"},
      {R"(<p is_default_profile="1"/>)", R"({"is_default_profile": 1})"},
      {"<p><datawriter_qos><history/></datawriter_qos></p>",
       R"({"datawriter_qos": {"history": ""}})"},
      {R"(<p><datawriter_qos name="A"/></p>)", R"({"datawriter_qos": [{"name": "A"}]})"},
      {"<p><datawriter_qos/><datawriter_qos/></p>", R"({"datawriter_qos": ["", ""]})"},
      {"<domain><topic name=\"T\"/></domain>", R"({"topics": [{"name": "T"}]})"},
      {"<e><topic name=\"A\"/><topics name=\"B\"/></e>",
       R"({"topics": [{"name": "A"}, {"name": "B"}]})"},
      {"<user_data><value>0102</value></user_data>", R"({"value": "0102"})"},
      {"<transport_priority><value>5</value></transport_priority>", R"({"value": 5})"},
      {"<property><value><element><name>port</name><value>8080</value></element></value>"
       "</property>",
       R"({"value": [{"element": [{"name": "port", "value": "8080"}]}]})"},
      {"<data_representation><value>XCDR2_DATA_REPRESENTATION</value></data_representation>",
       R"({"value": ["XCDR2_DATA_REPRESENTATION"]})"},
      {"<partition><name><element>A</element></name></partition>",
       R"({"name": {"element": ["A"]}})"},
      {R"(<e><element name="n">5</element></e>)", R"({"element": [{"name": "n"}]})"},
      {R"(<e name="A"><name>B</name></e>)", R"({"name": "B"})"},
      {R"(<q:e xmlns:q="urn:q" q:kind="K"><q:depth>3</q:depth></q:e>)",
       R"({"kind": "K", "depth": 3})"},
      // Members of a group around others, and keys in byte order at every depth.
      {"<e><b>1</b><a><z>2</z><y/></a><b>3</b><B>4</B></e>",
       R"({"B": 4, "a": {"y": "", "z": 2}, "b": [1, 3]})"},
  };
  for (const Case& c : cases) {
    // This equality ignores key order, because both sides are sorted objects; read_json has
    // already checked the order of the keys.
    EXPECT_EQ(element_value(c.xml), json::parse(c.json)) << c.xml;
  }
}

// One document with all three kinds of library and an unknown element, so each reader has to pass
// over what belongs to the others. The default namespace on the root must not keep the elements
// from being recognized.
constexpr const char* kSystem = R"(<dds xmlns="urn:x">
  <qos_library name="QL">
    <qos_profile name="P" is_default_profile="true">
      <datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>4</depth></history>
      </datawriter_qos>
    </qos_profile>
  </qos_library>
  <domain_library name="DL">
    <domain name="D" domain_id="5">
      <register_type name="R" type_ref="m::T"/>
      <topic name="T" register_type_ref="R"/>
    </domain>
  </domain_library>
  <domain_participant_library name="PL">
    <domain_participant name="P1" domain_ref="DL::D">
      <publisher name="Pub"><data_writer name="W1" topic_ref="T"/></publisher>
      <subscriber name="Sub"><data_reader name="R1" topic_ref="T"/></subscriber>
    </domain_participant>
  </domain_participant_library>
  <other/>
</dds>)";

// The three readers parse the same text independently, and each returns only its own kind of
// library.
TEST(XmlQosLibraries, EachReaderTakesItsLibrariesOfADdsRoot) {
  const auto qos = xml_load_qos_libraries(kSystem);
  ASSERT_TRUE(qos) << qos.error();
  ASSERT_EQ(qos->size(), 1u);
  const auto& profile = qos->front().qos_profiles.at(0);
  EXPECT_TRUE(profile.is_default());
  // The pointer is null unless the value is one unnamed record, so it is checked before it is
  // followed. This datawriter_qos has no name and is therefore no list.
  ASSERT_NE(profile.datawriter_qos.single(), nullptr);
  EXPECT_EQ(profile.datawriter_qos.single()->history->depth, 4);

  const auto domains = xml_load_domain_libraries(kSystem);
  ASSERT_TRUE(domains) << domains.error();
  ASSERT_EQ(domains->size(), 1u);
  // The attribute arrives as the text "5", and the domain reader turns it into a number.
  EXPECT_EQ(domains->front().domains.at(0).domain_id, 5);
  // References keep the name as written; loading does not replace them with what they refer to.
  EXPECT_EQ(domains->front().domains.at(0).topics.at(0).register_type_ref, "R");

  const auto participants = xml_load_participant_libraries(kSystem);
  ASSERT_TRUE(participants) << participants.error();
  const auto& p1 = participants->at(0).domain_participants.at(0);
  EXPECT_EQ(p1.publishers.at(0).data_writers.at(0).name, "W1");
  EXPECT_EQ(p1.subscribers.at(0).data_readers.at(0).topic_ref, "T");

  // A dds root without libraries is a valid, empty result and not an error.
  EXPECT_EQ(xml_load_qos_libraries("<dds/>").value().size(), 0u);
  // A library may itself be the root, and its element is recognized by local name whatever the
  // prefix.
  const auto root = xml_load_qos_libraries(R"(<q:qos_library xmlns:q="urn:q" name="L"/>)");
  ASSERT_TRUE(root) << root.error();
  EXPECT_EQ(root->at(0).name, "L");
}

// A message is built from outside in: the sort of file, then the library element that failed, then
// the inner cause.
TEST(XmlQosLibraries, ErrorsNameTheKindAndTheRecord) {
  struct Case {
    std::string error;
    // Only the start is compared, which lets a row stop before the parser's or the inner reader's
    // own wording.
    std::string expected_prefix;
  };
  // The padded " 5 " is refused because attribute text is not trimmed, so the space reaches the
  // digit check. The byte 0xff can never occur in UTF-8 and is refused as a parse error, before
  // any library is looked at.
  const Case cases[] = {
      {xml_load_qos_libraries("<domain_library name=\"D\"/>").error(),
       "XML QoS: expected <dds> or <qos_library> root, found <domain_library>"},
      {xml_load_qos_libraries("<!DOCTYPE dds><dds/>").error(),
       "XML QoS: parse error: document type declarations are not allowed"},
      {xml_load_domain_libraries("<dds><domain_library>").error(), "XML domain: parse error: "},
      {xml_load_qos_libraries("<dds><qos_library/></dds>").error(),
       "XML QoS: invalid qos_library: missing field `name`"},
      {xml_load_domain_libraries(
           R"(<domain_library name="D"><domain name="X" domain_id=" 5 "/></domain_library>)")
           .error(),
       "XML domain: invalid domain_library: invalid digit found in string"},
      {xml_load_domain_libraries(R"(<domain_library name="D"><domain name="X"><topic name="T"
           register_type_ref="R"><topic_qos name="Q"/></topic></domain></domain_library>)")
           .error(),
       "XML domain: invalid domain_library: "},
      {xml_load_participant_libraries("<domain_participant_library/>").error(),
       "XML participant: invalid domain_participant_library: missing field `name`"},
      {xml_load_qos_libraries("<dds>\xff</dds>").error(), "XML QoS: parse error: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.substr(0, c.expected_prefix.size()), c.expected_prefix) << c.error;
  }
  // A root of another kind is no library for the declaration readers.
  EXPECT_EQ(xml_load_domain_libraries("<qos_library name=\"Q\"/>").value().size(), 0u);
  // Contrast with the first row above: the QoS reader reports a foreign root as an error, whereas
  // the domain and participant readers return an empty list.
  EXPECT_EQ(xml_load_participant_libraries("<types/>").value().size(), 0u);
}

// The two halves bracket the depth limit: 200 nested elements are refused while parsing, but 100
// load.
TEST(XmlQosLibraries, NestingAndSizeAreBounded) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a>";
  for (int i = 0; i < 200; ++i) deep += "</a>";
  const auto too_deep =
      xml_load_qos_libraries("<qos_library name=\"L\">" + deep + "</qos_library>");
  ASSERT_FALSE(too_deep);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(too_deep.error().rfind("XML QoS: parse error: elements are nested", 0), 0u)
      << too_deep.error();
  // Deep enough for the tree, too deep for the values it becomes.
  std::string nested = "<qos_library name=\"L\">";
  // The <b/> gives every level a member of its own, so each <a> becomes an object. With the
  // library element the deepest <b/> lies 102 elements down, which the parse still accepts.
  for (int i = 0; i < 100; ++i) nested += "<a><b/>";
  for (int i = 0; i < 100; ++i) nested += "</a>";
  const auto values = xml_load_qos_libraries(nested + "</qos_library>");
  ASSERT_TRUE(values) << values.error();  // unknown members are skipped, however deep
}

}  // namespace
}  // namespace zorvane::config::xml
