// QoS documents: the root and the single-library form, how a library and its profiles are
// read, and which documents are rejected whole.

#include <string>

#include "config/three_sources.hpp"
#include "config/types/qos_document.hpp"

namespace zorvane::config::types::test {
namespace {

// Each row pairs a text with the verdict of read_qos_document and the library keys that must
// result. In a root the map key decides, so {"A": {"name": "B"}} is filed under "A". A single
// library has no key around it and is filed under its own name, "L" in the third row. A root can
// also be written as an array, where [{}] gives an empty map of libraries.
TEST(QosDocumentForms, RootOrSingleLibraryOrRejected) {
  struct Case {
    const char* json;
    bool accepted;
    // Compared for accepted rows alone; a rejected row leaves it empty.
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {R"({"libraries": {}})", true, {}},
      {R"({"libraries": {"A": {"name": "B"}}})", true, {"A"}},
      {R"({"name": "L", "qos_profiles": [{"name": "P"}]})", true, {"L"}},
      // Both forms at once: a root, whose other members are ignored.
      {R"({"name": "X", "libraries": {"L": {"name": "L"}}})", true, {"L"}},
      // A repeated key keeps the last value.
      {R"({"libraries": {"A": {"name": "1"}, "A": {"name": "2"}}})", true, {"A"}},
      {R"({"domain_libraries": {}})", false, {}},
      {R"({"libraries": {"L": {"name": "L", "qos_profiles": [{}]}}})", false, {}},
      {R"({"libraries": {}, "domain_libraries": {"D": {}}})", false, {}},
      {R"({"libraries": {}} x)", false, {}},
      {R"([{}])", true, {}},
      {R"(<dds/>)", false, {}},
  };
  for (const Case& c : cases) {
    const auto document = read_qos_document(c.json);
    // ASSERT returns from the test at the first wrong verdict, so the rows after it are not tried.
    ASSERT_EQ(document.has_value(), c.accepted) << c.json;
    if (!document) continue;
    std::vector<std::string> keys;
    for (const auto& [key, library] : document->libraries) keys.push_back(key);
    EXPECT_EQ(keys, c.keys) << c.json;
  }
  // The table compares keys and cannot tell which of the two "A" entries survived; the name "2"
  // shows that it is the later one.
  const auto last = read_qos_document(R"({"libraries": {"A": {"name": "1"}, "A": {"name": "2"}}})");
  EXPECT_EQ(last->libraries.at("A").name, "2");
  // A refusal carries the outcome of both attempts: read as a root the text lacks `libraries`,
  // read as a library it lacks `name`.
  const auto refused = read_qos_document(R"({"domain_libraries": {}})");
  EXPECT_EQ(refused.error().as_root.message, "missing field `libraries`");
  EXPECT_EQ(refused.error().as_library->message, "missing field `name`");
}

TEST(QosDocumentRecords, LibrariesAndProfilesWithTheirMembers) {
  const auto library = record_of<QosLibrary>(R"({"name": "L", "base_name": "Other",
      "datawriter_qos": {"history": {"kind": "KEEP_ALL_HISTORY_QOS"}},
      "qos_profiles": [
        {"name": "P", "is_default_profile": true,
         "datareader_qos": [{"name": "Q", "topic_filter": "T*"}, {"name": "R"}]},
        {"name": "F", "is_default_profile": false}, {"name": "N", "is_default_profile": null}]})");
  EXPECT_EQ(library.base_name, "Other");
  // A QoS member holds either one record or a list. An object in the JSON is reached through
  // single(), an array through list().
  ASSERT_NE(library.datawriter_qos.single(), nullptr);
  ASSERT_EQ(library.qos_profiles.size(), 3u);
  EXPECT_TRUE(library.qos_profiles[0].is_default());
  // False and null both count as not being the default, as does a member left out, so callers ask
  // is_default() instead of looking at the raw member.
  EXPECT_FALSE(library.qos_profiles[1].is_default());
  EXPECT_FALSE(library.qos_profiles[2].is_default());
  ASSERT_NE(library.qos_profiles[0].datareader_qos.list(), nullptr);
  EXPECT_EQ(library.qos_profiles[0].datareader_qos.list()->at(0).topic_filter, "T*");
  EXPECT_TRUE(library.qos_profiles[0].topic_qos.is_absent());

  // A null list reads like a missing one: the result equals a library with nothing but its name
  // set.
  expect_reads<QosLibrary>(R"({"name": "L", "qos_profiles": null})", QosLibrary{.name = "L"});
  // A record may be an array with its members in order. All nine places must then be filled, with
  // null for a member that is not set; the next check shows that the name alone is too short.
  expect_reads<QosProfile>(R"(["P", null, null, null, null, null, null, null, null])",
                           QosProfile{.name = "P"});
  expect_refused<QosProfile>(R"(["P"])", ReadErrorKind::InvalidLength,
                             "invalid length 1, expected struct QosProfile with 9 elements");
  expect_refused<QosLibrary>(R"(5)", ReadErrorKind::InvalidType,
                             "invalid type: integer `5`, expected struct QosLibrary");
  expect_refused<QosLibrary>(R"({"name": "L", "qos_profiles": [{}]})", ReadErrorKind::MissingField,
                             "missing field `name`");
  // The root is less strict about length than a profile: [{}] is accepted in the table above, but
  // its first element, the libraries, has to be there.
  expect_refused<QosDocument>(R"([])", ReadErrorKind::InvalidLength,
                              "invalid length 0, expected struct QosProvider with 3 elements");
}

TEST(QosDocumentRecords, DeclarationsOfARootAreReadAndChecked) {
  const auto document = read_qos_document(R"({"libraries": {},
      "domain_libraries": {"DL": {"name": "DL", "domains": [{"name": "D", "domain_id": "4"}]}},
      "participant_libraries": {"PL": {"name": "PL", "domain_participants": [
          {"name": "P1", "domain_ref": "DL::D"}]}}})");
  ASSERT_TRUE(document);
  // The domain_id is written as the string "4" and still arrives as the number 4.
  EXPECT_EQ(document->domain_libraries.at("DL").domains[0].domain_id, 4);
  EXPECT_EQ(document->participant_libraries.at("PL").domain_participants[0].domain_ref, "DL::D");
  // A root whose declarations are broken is no single library either.
  EXPECT_FALSE(read_qos_document(R"({"libraries": {}, "participant_libraries": {"PL":
      {"name": "PL", "domain_participants": [{"name": "P1"}]}}})"));
}

}  // namespace
}  // namespace zorvane::config::types::test
