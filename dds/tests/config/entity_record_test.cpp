// The six entity QoS records: every member optional, the array forms in each record's own
// member order, and what is skipped or refused.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/three_sources.hpp"
#include "config/types/entity_qos.hpp"

namespace zorvane::config::types::test {
namespace {

// The member order of each record as documents rely on it.
const std::vector<std::string> kParticipantKeys = {"base_name", "user_data", "entity_factory",
                                                   "property"};
// Shared by the publisher and subscriber checks, so the two records must keep the same member
// order.
const std::vector<std::string> kGroupKeys = {"base_name", "presentation", "partition", "group_data",
                                             "entity_factory"};
// Fifteen keys, so an array of sixteen elements is the first one too long for a topic.
const std::vector<std::string> kTopicKeys = {
    "base_name",         "topic_data",     "durability",         "durability_service",
    "deadline",          "latency_budget", "liveliness",         "reliability",
    "destination_order", "history",        "resource_limits",    "transport_priority",
    "lifespan",          "ownership",      "data_representation"};
// Here data_representation stands before the reliability extension, at positions 16 and 17, while
// the reader has its two the other way round. Copying one order to the other list would break the
// check.
const std::vector<std::string> kWriterKeys = {"base_name",
                                              "durability",
                                              "durability_service",
                                              "deadline",
                                              "latency_budget",
                                              "liveliness",
                                              "reliability",
                                              "destination_order",
                                              "history",
                                              "resource_limits",
                                              "transport_priority",
                                              "lifespan",
                                              "user_data",
                                              "ownership",
                                              "ownership_strength",
                                              "writer_data_lifecycle",
                                              "data_representation",
                                              "writer_reliability_extension",
                                              "data_frag"};
// Position 14 is the reliability extension and position 15 the data representation, which the
// runtime-order test below depends on.
const std::vector<std::string> kReaderKeys = {"base_name",
                                              "durability",
                                              "deadline",
                                              "latency_budget",
                                              "liveliness",
                                              "reliability",
                                              "destination_order",
                                              "lifespan_reference",
                                              "history",
                                              "resource_limits",
                                              "user_data",
                                              "ownership",
                                              "time_based_filter",
                                              "reader_data_lifecycle",
                                              "reader_reliability_extension",
                                              "data_representation",
                                              "type_consistency_enforcement"};

// Elements must already be JSON text, since they are joined without quoting: "null" and "{}" give
// [null, {}].
std::string array_of(std::vector<std::string> elements) {
  return "[" + fmt::format("{}", fmt::join(elements, ", ")) + "]";
}

// Element i of an array is the member of key i: an empty policy record at position i reads as
// that key given an empty record. The array may hold every member, and not one more.
template <class Record>
void expect_array_form(const std::vector<std::string>& keys) {
  // Names the record type in each failure message, because several types run through the same
  // lines.
  SCOPED_TRACE(std::string(Record::type_name()));
  // Starts at 1 because member 0 is base_name, a string that an empty object can't fill. It is
  // checked separately after the loop.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // The nulls leave the earlier members unset and push the empty object to position i. For the
    // participant and i = 2 the text is [null, null, {}], which must equal {"entity_factory": {}}.
    std::vector<std::string> elements(i, "null");
    elements.push_back("{}");
    const auto by_position = read_from_three<Record>(array_of(elements));
    // Doubled braces are literal braces to fmt, so the key deadline gives {"deadline": {}}.
    const auto by_key = read_json_text<Record>(fmt::format(R"({{"{}": {{}}}})", keys[i]));
    // ASSERT, because both results are dereferenced below. A failure leaves this helper and skips
    // the rest of this record's checks, but the calling test goes on to the next type.
    ASSERT_TRUE(by_position.has_value()) << keys[i] << ": " << by_position.error().text();
    ASSERT_TRUE(by_key.has_value()) << keys[i];
    EXPECT_TRUE(*by_position == *by_key) << keys[i];
    // Keeps the equality above from passing emptily. Unknown keys are skipped, so a misspelt key
    // would read as an empty record; this line demands that the policy was really set.
    EXPECT_FALSE(*by_position == Record{}) << keys[i];
  }
  Record named;
  named.base_name = "Base";
  // A short array is accepted, and the members past its end stay unset.
  expect_reads<Record>(R"(["Base"])", named);
  // Pins the upper bound from both sides: one null for each key reads as an empty record, and the
  // next call adds one more null and must fail. For the participant's four keys, that is length 4
  // accepted and length 5 refused.
  expect_reads<Record>(array_of(std::vector<std::string>(keys.size(), "null")), Record{});
  expect_refused<Record>(
      array_of(std::vector<std::string>(keys.size() + 1, "null")), ReadErrorKind::InvalidLength,
      fmt::format("invalid length {}, expected fewer elements in array", keys.size() + 1));
}

// Adding or moving a member in a record means changing its key list too, and it changes what
// existing array documents mean.
TEST(ConfigEntityRecord, ArrayFormsFollowEachRecordsMemberOrder) {
  expect_array_form<DomainParticipantQos>(kParticipantKeys);
  expect_array_form<PublisherQos>(kGroupKeys);
  expect_array_form<SubscriberQos>(kGroupKeys);
  expect_array_form<TopicQos>(kTopicKeys);
  expect_array_form<DataWriterQos>(kWriterKeys);
  expect_array_form<DataReaderQos>(kReaderKeys);
}

// The swapped elements give no error, so only comparing values can show that the order differs.
TEST(ConfigEntityRecord, ReaderArrayFollowsTheConfigurationOrderNotTheRuntimeOne) {
  // Written in the runtime order, element 14 would be the data representation and element 15
  // the reliability extension; each is read as the other, whose reader skips the keys it does
  // not know.
  std::vector<std::string> runtime_order(14, "null");
  // The fourteen nulls fill positions 0 to 13, so this element lands on
  // reader_reliability_extension. That record has no "value" key, and nothing is taken from it.
  runtime_order.push_back(R"({"value": ["XCDR2_DATA_REPRESENTATION"]})");
  runtime_order.push_back(R"({"nack_frag_max_retries": 3})");
  DataReaderQos expected;
  // The extension is present with its defaults, not absent, because an object was given at its
  // position.
  expected.reader_reliability_extension = ReaderReliabilityExtensionQosPolicy::defaults();
  // Present but with an empty list: neither the XCDR2 entry nor the retry count of 3 ends up in
  // the expected record.
  expected.data_representation = DataRepresentationQosPolicy{};
  expect_reads<DataReaderQos>(array_of(runtime_order), expected);
}

TEST(ConfigEntityRecord, ObjectFormsSetOnlyWhatTheyGive) {
  DomainParticipantQos participant;
  participant.base_name = "Base";
  participant.entity_factory = EntityFactoryQosPolicy{false};
  // The null in the middle skips user_data, and the array ends before property, so both stay
  // unset.
  expect_reads<DomainParticipantQos>(R"(["Base", null, {"autoenable_created_entities": false}])",
                                     participant);
  // The same record in object form, with the policy inside it written as an array. The two forms
  // can be mixed from one level to the next.
  expect_reads<DomainParticipantQos>(
      R"({"base_name": "Base", "user_data": null, "entity_factory": [false]})", participant);
  // A null base name reads as no base name, the same as leaving the key out.
  expect_reads<DomainParticipantQos>(R"({"base_name": null})", {});

  // Keys of no member are skipped unread: another letter case, "name" in an unnamed record,
  // and the policies of other kinds of entity.
  DataWriterQos writer;
  writer.data_frag = DataFragQosPolicy{8};
  // The skipped keys mostly carry values that would be refused if read, such as a string for a
  // filter, so a successful read shows they were passed over. Only the exact data_frag sets
  // anything.
  expect_reads<DataWriterQos>(
      R"({"Data_Frag": 5, "name": [1], "time_based_filter": "x", "reader_data_lifecycle": 1,
          "topic_data": null, "lifespan_reference": {"kind": 7}, "data_frag": {"max_size": 8}})",
      writer);
  DataReaderQos reader;
  // Equal to the ["BY_SOURCE"] given below, so this spelling is also the default kind.
  reader.lifespan_reference = LifespanReferenceQosPolicy{};
  // These policies belong to writers or topics. The malformed push_mode inside one of them isn't
  // examined either.
  expect_reads<DataReaderQos>(
      R"({"lifespan": 1, "ownership_strength": "s", "transport_priority": [], "topic_data": 2,
          "durability_service": true, "writer_data_lifecycle": 3, "data_frag": null,
          "writer_reliability_extension": {"push_mode": 9}, "lifespan_reference": ["BY_SOURCE"]})",
      reader);
  PublisherQos publisher;
  // The nested braces are the policy, its name sequence and the element list, matching the nesting
  // in the JSON.
  publisher.partition = PartitionQosPolicy{{{"A"}}};
  expect_reads<PublisherQos>(R"({"partition": {"name": {"element": ["A"]}}, "topic_filter": 5})",
                             publisher);
}

TEST(ConfigEntityRecord, WhatIsRefused) {
  // The rows carry their own error kind, so a row with a different kind can be added without
  // changing the loop.
  struct Row {
    std::string json;
    ReadErrorKind kind;
    std::string message;
  };
  const auto type = ReadErrorKind::InvalidType;
  const auto duplicate = ReadErrorKind::DuplicateField;
  // Every record names itself when it is neither a map nor an array.
  expect_refused<DomainParticipantQos>("5", type,
                                       "invalid type: integer `5`, expected struct "
                                       "DomainParticipantQos");
  expect_refused<PublisherQos>(R"("P")", type,
                               R"(invalid type: string "P", expected struct PublisherQos)");
  expect_refused<SubscriberQos>("true", type,
                                "invalid type: boolean `true`, expected struct SubscriberQos");
  expect_refused<TopicQos>(R"("T")", type, R"(invalid type: string "T", expected struct TopicQos)");
  expect_refused<DataWriterQos>(
      "1.5", type, "invalid type: floating point `1.5`, expected struct DataWriterQos");
  expect_refused<DataReaderQos>("7", type,
                                "invalid type: integer `7`, expected struct DataReaderQos");

  // In the array row, 5 stands at position 1 and so is read as topic_data, which is why the
  // message names that policy and not the topic. A bad optional member is refused, not treated as
  // unset.
  const std::vector<Row> topic_rows = {
      {R"({"base_name": 5})", type, "invalid type: integer `5`, expected a string"},
      {R"(["Base", 5])", type, "invalid type: integer `5`, expected struct TopicDataQosPolicy"},
      {R"({"durability": 5})", type,
       "invalid type: integer `5`, expected struct DurabilityQosPolicy"},
      // The spelling with an empty map is for named records only.
      {R"({"durability": {"kind": {"TRANSIENT_DURABILITY_QOS": {}}}})", type,
       "invalid type: map, expected null"},
  };
  for (const Row& row : topic_rows) expect_refused<TopicQos>(row.json, row.kind, row.message);

  // Repeats, even after a null that set nothing; a value tree cannot hold them.
  expect_refused<TopicQos>(R"({"durability": null, "durability": {}})", duplicate,
                           "duplicate field `durability`", Sources::TextAndBuffered);
  // The first value isn't kept and the last doesn't win: a repeat ends the read.
  expect_refused<DomainParticipantQos>(R"({"base_name": "A", "base_name": "B"})", duplicate,
                                       "duplicate field `base_name`", Sources::TextAndBuffered);
  // Both values are identical here, so it is the repeated key that is refused and not a conflict
  // between values.
  expect_refused<DataReaderQos>(R"({"time_based_filter": {}, "time_based_filter": {}})", duplicate,
                                "duplicate field `time_based_filter`", Sources::TextAndBuffered);
  expect_refused<DataWriterQos>(R"({"data_frag": null, "data_frag": {"max_size": 1}})", duplicate,
                                "duplicate field `data_frag`", Sources::TextAndBuffered);
}

}  // namespace
}  // namespace zorvane::config::types::test
