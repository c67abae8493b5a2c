// A record merged over its base: whole policies from the nearest record that sets them, the
// derived record's base name, and the participant's properties merged by name.

#include <string>
#include <vector>

#include "config/three_sources.hpp"
#include "config/types/entity_qos.hpp"

namespace zorvane::config::types::test {
namespace {

// Merges records parsed from JSON text and compares each result with a record parsed from the
// expected text. The table tests pass rows of derived, base and expected text to expect_merges,
// which parses all three as one record type, so a single table can serve two types. The chain test
// and the optional-base test call the merge functions directly, because they need nested calls or
// an absent base. Comparison is between records, not strings, so the key order within the JSON
// objects doesn't matter.
struct MergeRow {
  std::string derived;
  std::string base;
  std::string expected;
};

// Record must offer merge_with_base, type_name and equality, and record_of must be able to read
// it. The checks are EXPECT rather than ASSERT, so a failing row doesn't stop the rows after it.
template <class Record>
void expect_merges(const std::vector<MergeRow>& rows) {
  for (const MergeRow& row : rows) {
    const Record derived = record_of<Record>(row.derived);
    const Record base = record_of<Record>(row.base);
    // The derived record is the first argument. Swapping the two would take the policies set on
    // both sides from the wrong record.
    EXPECT_TRUE(Record::merge_with_base(derived, base) == record_of<Record>(row.expected))
        << Record::type_name() << ": " << row.derived << " over " << row.base;
    // Neither input changes.
    EXPECT_TRUE(derived == record_of<Record>(row.derived));
    EXPECT_TRUE(base == record_of<Record>(row.base));
  }
}

// Presence decides, not content: a policy given as an empty object or an empty list counts as set.
TEST(ConfigEntityMerge, PoliciesComeWholeFromTheDerivedRecordElseTheBase) {
  expect_merges<DataWriterQos>({
      // A reliability giving only the kind takes no max_blocking_time from the base.
      {R"({"base_name": "B", "reliability": {"kind": "RELIABLE_RELIABILITY_QOS"}})",
       R"({"base_name": "C", "history": {"depth": 3}, "reliability":
           {"kind": "BEST_EFFORT_RELIABILITY_QOS", "max_blocking_time": {"sec": 5, "nanosec": 0}}})",
       R"({"base_name": "B", "history": {"depth": 3},
           "reliability": {"kind": "RELIABLE_RELIABILITY_QOS"}})"},
      // The base's own base name is never carried over.
      {R"({"data_frag": {"max_size": 10}})", R"({"base_name": "C", "lifespan": {}})",
       R"({"data_frag": {"max_size": 10}, "lifespan": {}})"},
      {R"({"base_name": "B", "user_data": {"value": "x"}})", "{}",
       R"({"base_name": "B", "user_data": {"value": "x"}})"},
      {"{}", R"({"data_representation": {"value": ["XCDR2_DATA_REPRESENTATION"]}})",
       R"({"data_representation": {"value": ["XCDR2_DATA_REPRESENTATION"]}})"},
  });
  // The derived empty list still wins over the base's XCDR entry, and the one-second extension
  // replaces the base's empty one. Only time_based_filter is missing from the derived record, so
  // it comes from the base.
  expect_merges<DataReaderQos>({
      {R"({"data_representation": {"value": []}, "reader_reliability_extension": [{"sec": 1,
           "nanosec": 0}]})",
       R"({"data_representation": {"value": ["XCDR_DATA_REPRESENTATION"]}, "time_based_filter":
           {"minimum_separation": {"sec": 2, "nanosec": 0}}, "reader_reliability_extension": {}})",
       R"({"data_representation": {"value": []}, "reader_reliability_extension": [{"sec": 1,
           "nanosec": 0}], "time_based_filter": {"minimum_separation": {"sec": 2, "nanosec": 0}}})"},
  });
  // Both sides set topic_data, so "a" wins. The base's empty ownership is carried over as a set
  // policy, not dropped as if it were absent.
  expect_merges<TopicQos>({
      {R"({"topic_data": {"value": "a"}})", R"({"topic_data": {"value": "b"}, "ownership": {}})",
       R"({"topic_data": {"value": "a"}, "ownership": {}})"},
  });
  // A subscriber merges exactly as a publisher: partition names are replaced, never joined.
  const std::vector<MergeRow> group = {
      {R"({"partition": {"name": {"element": ["C"]}}})",
       R"({"partition": {"name": {"element": ["A", "B"]}}, "presentation":
           {"access_scope": "TOPIC_PRESENTATION_QOS", "ordered_access": true}})",
       R"({"partition": {"name": {"element": ["C"]}}, "presentation":
           {"access_scope": "TOPIC_PRESENTATION_QOS", "ordered_access": true}})"},
      {R"({"group_data": {"value": "g"}})", R"({"group_data": {}, "entity_factory": {}})",
       R"({"group_data": {"value": "g"}, "entity_factory": {}})"},
  };
  // The policies used in these rows are members of both group records, so the same text parses as
  // either type.
  expect_merges<PublisherQos>(group);
  expect_merges<SubscriberQos>(group);
}

// Three records, each naming or ending the chain, with deadlines of 1, 2 and 3 seconds so the
// result shows which record supplied the policy.
TEST(ConfigEntityMerge, AChainMergedInnermostFirstTakesEachPolicyFromTheNearestRecord) {
  const auto a = record_of<DataWriterQos>(
      R"({"base_name": "B", "deadline": {"period": {"sec": 1, "nanosec": 0}}})");
  const auto b = record_of<DataWriterQos>(
      R"({"base_name": "C", "deadline": {"period": {"sec": 2, "nanosec": 0}},
          "history": {"kind": "KEEP_ALL_HISTORY_QOS"}})");
  // Depth 9 must not reach the result: the history of b replaces this one whole, although b gives
  // only a kind.
  const auto c = record_of<DataWriterQos>(
      R"({"deadline": {"period": {"sec": 3, "nanosec": 0}}, "history": {"depth": 9},
          "ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"}})");
  // The inner merge gives base name C, deadline 2 s, b's history and c's ownership. The outer one
  // then puts a's base name B and deadline 1 s on top and leaves the other two policies alone.
  const auto merged = DataWriterQos::merge_with_base(a, DataWriterQos::merge_with_base(b, c));
  EXPECT_TRUE(merged == record_of<DataWriterQos>(R"({"base_name": "B",
      "deadline": {"period": {"sec": 1, "nanosec": 0}}, "history": {"kind": "KEEP_ALL_HISTORY_QOS"},
      "ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"}})"));
}

// Property is the exception to whole replacement: when both sides have the policy, its entries are
// combined.
TEST(ConfigEntityMerge, ParticipantPropertiesMergeByName) {
  // In the first row the base's order is kept and new names go at the end: a stays, b is replaced
  // in its place with value 3 and propagate false, and c is appended.
  expect_merges<DomainParticipantQos>({
      {R"({"property": {"value": [{"name": "b", "value": "3", "propagate": false},
                                  {"name": "c", "value": "4"}]}})",
       R"({"property": {"value": [{"name": "a", "value": "1"},
                                  {"name": "b", "value": "2", "propagate": true}]}})",
       R"({"property": {"value": [{"name": "a", "value": "1"},
           {"name": "b", "value": "3", "propagate": false}, {"name": "c", "value": "4"}]}})"},
      // Over a base with properties but no entries, a later entry replaces an earlier one...
      {R"({"property": {"value": [{"name": "x", "value": "1"}, {"name": "x", "value": "2"}]}})",
       R"({"property": {}})", R"({"property": {"value": [{"name": "x", "value": "2"}]}})"},
      {R"({"property": {"value": [{"name": "x", "value": "1"}, {"name": "x", "value": "2"}]}})",
       R"({"property": {"value": []}})",
       R"({"property": {"value": [{"name": "x", "value": "2"}]}})"},
      // ...while over a base without them the derived list stands as written.
      {R"({"property": {"value": [{"name": "x", "value": "1"}, {"name": "x", "value": "2"}]}})",
       R"({"user_data": {"value": "u"}})",
       R"({"user_data": {"value": "u"}, "property": {"value": [{"name": "x", "value": "1"},
           {"name": "x", "value": "2"}]}})"},
      // A derived policy without a list keeps the base's list; names compare exactly.
      {R"({"property": {}})", R"({"property": {"value": [{"name": "a", "value": "1"}]}})",
       R"({"property": {"value": [{"name": "a", "value": "1"}]}})"},
      {R"({"property": {"value": [{"name": "A", "value": "2"}]}})",
       R"({"property": {"value": [{"name": "a", "value": "1"}]}})",
       R"({"property": {"value": [{"name": "a", "value": "1"}, {"name": "A", "value": "2"}]}})"},
      {R"({"entity_factory": {}})", R"({"property": {"value": [{"name": "a", "value": "1"}]}})",
       R"({"entity_factory": {}, "property": {"value": [{"name": "a", "value": "1"}]}})"},
  });
}

// The optional form takes the base first and the derived record second, the reverse of
// merge_with_base.
TEST(ConfigEntityMerge, AnOptionalBaseThatIsMissingLeavesTheDerivedRecord) {
  // The repeated name x is the probe: it survives when no merge by name takes place and collapses
  // to one entry when one does.
  const auto derived = record_of<DomainParticipantQos>(
      R"({"base_name": "Lib::Missing", "property": {"value": [{"name": "x", "value": "1"},
          {"name": "x", "value": "2"}]}})");
  // With no base the record comes back unchanged, both x entries and the unresolved base name
  // included.
  EXPECT_TRUE(DomainParticipantQos::merge_with_optional_base(std::nullopt, derived) == derived);
  // A property policy without a list is enough to start the merge by name, so the two x entries
  // become one with value 2. The derived base name stays.
  const auto base = record_of<DomainParticipantQos>(R"({"property": {}})");
  EXPECT_TRUE(DomainParticipantQos::merge_with_optional_base(base, derived) ==
              record_of<DomainParticipantQos>(R"({"base_name": "Lib::Missing",
                  "property": {"value": [{"name": "x", "value": "2"}]}})"));
}

}  // namespace
}  // namespace zorvane::config::types::test
