// Configured entity QoS into runtime QoS: the entity's default for what the record leaves out,
// each given policy on its runtime member as configured, the reliability defaults of each kind
// of entity, and the environment of the conversion against that of the reading.

#include <cstdint>
#include <string>
#include <vector>

#include "config/reliability_environment.hpp"
#include "config/three_sources.hpp"
#include "config/types/entity_qos.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/qos/qos_codec.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"

namespace zorvane::config::types::test {
namespace {

namespace rt = infrastructure::qos;
using RuntimeDuration = infrastructure::Duration;
using infrastructure::kDurationInfinite;
using infrastructure::kDurationZero;

// The blocking time a converted reliability has when its record gives none: 100000000 nanoseconds,
// a tenth of a second.
constexpr RuntimeDuration k100ms{0, 100000000};

// Reads the JSON into a configuration record and converts that in the same call, so both steps see
// the same environment. Neither type can be deduced from the string; callers name the runtime type
// first and the record second. A test that needs the environment to change between the steps has
// to make them separately.
template <class Runtime, class Record>
Runtime convert(const std::string& json) {
  return Runtime::from_config(record_of<Record>(json));
}

using ConfigEntityConversion = ReliabilityEnvironment;

// The variables are set before anything is read or built, because the runtime defaults on the
// right-hand side take their reliability extensions from the environment as well. An empty record
// must then convert to exactly what default construction gives at that moment.
TEST_F(ConfigEntityConversion, RecordsThatSetNothingGiveTheRuntimeDefaults) {
  set("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500");
  set("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "TRUE");
  set("ZORVANE_NACK_FRAG_MAX_RETRIES", "3");
  set("ZORVANE_NACK_FRAG_RETRY_MS", "7");
  // The base name is dropped, so it makes no difference.
  for (const std::string json : {"{}", R"({"base_name": "Lib::Profile"})"}) {
    // The extra parentheses are needed: without them the preprocessor would split the macro
    // argument at the comma between the template arguments.
    EXPECT_TRUE((convert<rt::DomainParticipantQos, DomainParticipantQos>(json) ==
                 rt::DomainParticipantQos{}));
    EXPECT_TRUE((convert<rt::PublisherQos, PublisherQos>(json) == rt::PublisherQos{}));
    EXPECT_TRUE((convert<rt::SubscriberQos, SubscriberQos>(json) == rt::SubscriberQos{}));
    EXPECT_TRUE((convert<rt::TopicQos, TopicQos>(json) == rt::TopicQos{}));
    // Kept in a variable because equality alone is not enough. If both sides ignored the
    // environment they would still be equal, so the values from the variables are checked one by
    // one below.
    const auto writer = convert<rt::DataWriterQos, DataWriterQos>(json);
    EXPECT_TRUE(writer == rt::DataWriterQos{}) << rt::debug_string(writer);
    // The variable counts milliseconds and whole seconds are carried: 1500 becomes 1 second and
    // 500000000 nanoseconds.
    EXPECT_TRUE(writer.writer_reliability_extension.nack_response_delay ==
                (RuntimeDuration{1, 500000000}));
    EXPECT_TRUE(writer.writer_reliability_extension.disable_piggyback_heartbeat);
    const auto reader = convert<rt::DataReaderQos, DataReaderQos>(json);
    EXPECT_TRUE(reader == rt::DataReaderQos{}) << rt::debug_string(reader);
    EXPECT_EQ(reader.reader_reliability_extension.nack_frag_max_retries, 3u);
    // 7 milliseconds, given as 7000000 nanoseconds.
    EXPECT_TRUE(reader.reader_reliability_extension.nack_frag_retry_delay ==
                (RuntimeDuration{0, 7000000}));
  }
}

// The numbers run from 1 to 20 with hardly a repeat, so a value that lands on the wrong member
// shows up as a difference. Some durations are written as objects and some as arrays, and both
// must arrive alike.
TEST_F(ConfigEntityConversion, EveryGivenWriterPolicyReachesItsRuntimeMember) {
  const auto writer = convert<rt::DataWriterQos, DataWriterQos>(R"({
    "durability": {"kind": "TRANSIENT_LOCAL_DURABILITY_QOS"},
    "durability_service": {"service_cleanup_delay": {"sec": 1, "nanosec": 2},
      "history_kind": "KEEP_ALL_HISTORY_QOS", "max_samples": 10, "max_instances": 11,
      "max_samples_per_instance": 12, "history_depth": 13},
    "deadline": {"period": {"sec": 3, "nanosec": 4}},
    "latency_budget": {"duration": {"sec": 5, "nanosec": 6}},
    "liveliness": {"kind": "MANUAL_BY_TOPIC_LIVELINESS_QOS",
                   "lease_duration": {"sec": 7, "nanosec": 8}},
    "reliability": {"kind": "BEST_EFFORT_RELIABILITY_QOS",
                    "max_blocking_time": {"sec": 9, "nanosec": 10}},
    "destination_order": {"kind": "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
    "history": {"depth": 0, "strict": false},
    "resource_limits": {"max_samples": 20, "max_instances": "LENGTH_UNLIMITED",
                        "max_samples_per_instance": -5},
    "transport_priority": {"value": 14},
    "lifespan": {"duration": {"sec": 15, "nanosec": 16}},
    "user_data": {"value": "ab\u00e9"},
    "ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"},
    "ownership_strength": {"value": -3},
    "writer_data_lifecycle": {"autodispose_unregistered_instances": false},
    "data_representation": {"value": ["XCDR2_DATA_REPRESENTATION", "XML_DATA_REPRESENTATION"]},
    "writer_reliability_extension": {"disable_piggyback_heartbeat": true,
      "heartbeat_period": {"sec": 17, "nanosec": 0}, "initial_heartbeat_delay": [0, 18],
      "push_mode": false, "nack_suppression_duration": [19, 0], "nack_response_delay": [0, 20]},
    "data_frag": {"max_size": 1024}})");
  // Starts from the runtime defaults and overwrites each policy given above. The JSON history
  // gives no kind, only a depth and strict, and is expected to come out as keep last.
  rt::DataWriterQos expected;
  expected.durability.kind = rt::DurabilityQosPolicyKind::TransientLocal;
  // The record gives a history depth of 13 together with keep all. The runtime kind for keep all
  // takes no depth, so the 13 does not appear in the expected value.
  expected.durability_service = {{1, 2}, rt::HistoryQosPolicyKind::keep_all(), 10, 11, 12};
  expected.deadline.period = {3, 4};
  expected.latency_budget.duration = {5, 6};
  expected.liveliness = {rt::LivelinessQosPolicyKind::ManualByTopic, {7, 8}};
  expected.reliability = {rt::ReliabilityQosPolicyKind::BestEffort, {9, 10}};
  expected.destination_order.kind = rt::DestinationOrderQosPolicyKind::BySourceTimestamp;
  // Nothing is checked: a depth of 0 passes.
  expected.history = {rt::HistoryQosPolicyKind::keep_last(0), false};
  // LENGTH_UNLIMITED has already become -1 when the record was read. The -5 passes through as it
  // is: the conversion neither rejects it nor turns it into -1.
  expected.resource_limits = {20, -1, -5};
  expected.transport_priority.value = 14;
  expected.lifespan.duration = {15, 16};
  // Text becomes its UTF-8 bytes without a terminator. The raw string leaves the escape for the
  // JSON reader, which makes one character of it, and that character takes the two bytes c3 a9.
  expected.user_data.value = {0x61, 0x62, 0xc3, 0xa9};
  expected.ownership.kind = rt::OwnershipQosPolicyKind::Exclusive;
  expected.ownership_strength.value = -3;
  expected.writer_data_lifecycle.autodispose_unregistered_instances = false;
  // The representations must come out in the order in which they were listed.
  expected.data_representation.value = {rt::DataRepresentationId::Xcdr2DataRepresentation,
                                        rt::DataRepresentationId::XmlDataRepresentation};
  auto& extension = expected.writer_reliability_extension;
  extension.disable_piggyback_heartbeat = true;
  extension.heartbeat_period = {17, 0};
  extension.initial_heartbeat_delay = {0, 18};
  extension.push_mode = false;
  extension.nack_suppression_duration = {19, 0};
  extension.nack_response_delay = {0, 20};
  expected.data_frag.max_size = 1024;
  // One comparison covers the whole record, so a policy that changed without being given would
  // fail here too. The debug string is printed to help find the member that differs.
  EXPECT_TRUE(writer == expected) << rt::debug_string(writer);
}

// Several policies use the array form here, where a value is tied to its member by position alone.
// Reordering the members of such a record changes what existing arrays mean, and the expected
// values below would then no longer match.
TEST_F(ConfigEntityConversion, EveryGivenReaderPolicyReachesItsRuntimeMember) {
  const auto reader = convert<rt::DataReaderQos, DataReaderQos>(R"({
    "durability": {"kind": "PERSISTENT_DURABILITY_QOS"},
    "deadline": {"period": {"sec": 3, "nanosec": 4}},
    "latency_budget": {"duration": {"sec": 5, "nanosec": 6}},
    "liveliness": {"kind": "MANUAL_BY_PARTICIPANT_LIVELINESS_QOS",
                   "lease_duration": {"sec": 7, "nanosec": 8}},
    "reliability": {"kind": "RELIABLE_RELIABILITY_QOS",
                    "max_blocking_time": {"sec": 9, "nanosec": 10}},
    "destination_order": {"kind": "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
    "lifespan_reference": {"kind": "BY_RECEPTION"},
    "history": {"kind": "KEEP_LAST_HISTORY_QOS", "depth": 7, "strict": false},
    "resource_limits": [1, 2, 3],
    "user_data": {"value": "abc"},
    "ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"},
    "time_based_filter": {"minimum_separation": {"sec": 11, "nanosec": 12}},
    "reader_data_lifecycle": [[13, 14], [15, 16]],
    "reader_reliability_extension": [[0, 1], [0, 2], [0, 3], [0, 4], [0, 5], 6],
    "data_representation": {"value": ["XCDR2_DATA_REPRESENTATION"]},
    "type_consistency_enforcement": ["DISALLOW_TYPE_COERCION", false, true, true, false, true]})");
  rt::DataReaderQos expected;
  expected.durability.kind = rt::DurabilityQosPolicyKind::Persistent;
  expected.deadline.period = {3, 4};
  expected.latency_budget.duration = {5, 6};
  expected.liveliness = {rt::LivelinessQosPolicyKind::ManualByParticipant, {7, 8}};
  expected.reliability = {rt::ReliabilityQosPolicyKind::Reliable, {9, 10}};
  expected.destination_order.kind = rt::DestinationOrderQosPolicyKind::BySourceTimestamp;
  // The configured spelling BY_RECEPTION and the runtime name differ, so this mapping cannot be
  // derived from the names.
  expected.lifespan_reference.kind = rt::LifespanReferenceQosPolicyKind::ByReceptionTimestamp;
  expected.history = {rt::HistoryQosPolicyKind::keep_last(7), false};
  expected.resource_limits = {1, 2, 3};
  expected.user_data.value = {0x61, 0x62, 0x63};
  expected.ownership.kind = rt::OwnershipQosPolicyKind::Exclusive;
  expected.time_based_filter.minimum_separation = {11, 12};
  // The first inner array fills the first member and the second array the second: 13 s and 14 ns,
  // then 15 s and 16 ns.
  expected.reader_data_lifecycle = {{13, 14}, {15, 16}};
  // The five durations are 1 to 5 nanoseconds in their array order, so two swapped members are
  // noticed. The sixth element is a plain count, not a duration.
  auto& extension = expected.reader_reliability_extension;
  extension.heartbeat_response_delay = {0, 1};
  extension.heartbeat_suppression_duration = {0, 2};
  extension.preemptive_acknack_delay = {0, 3};
  extension.nack_frag_response_delay = {0, 4};
  extension.nack_frag_retry_delay = {0, 5};
  extension.nack_frag_max_retries = 6;
  expected.data_representation.value = {rt::DataRepresentationId::Xcdr2DataRepresentation};
  expected.type_consistency_enforcement = {
      rt::TypeConsistencyKind::DisallowTypeCoercion, false, true, true, false, true};
  EXPECT_TRUE(reader == expected) << rt::debug_string(reader);
}

// Many policies are given only in part here, so the test also fixes what a present policy supplies
// for the members it leaves out.
TEST_F(ConfigEntityConversion, EveryGivenTopicGroupAndParticipantPolicyReachesItsMember) {
  const auto topic = convert<rt::TopicQos, TopicQos>(R"({
    "topic_data": {"value": "t"},
    "durability": {"kind": "TRANSIENT_DURABILITY_QOS"},
    "durability_service": {"history_depth": 4, "max_samples": 40},
    "deadline": {"period": {"sec": 1, "nanosec": 0}},
    "latency_budget": {"duration": {"sec": 2, "nanosec": 0}},
    "liveliness": {"kind": "MANUAL_BY_TOPIC_LIVELINESS_QOS"},
    "reliability": {"kind": "RELIABLE_RELIABILITY_QOS"},
    "destination_order": {"kind": "BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS"},
    "history": {"kind": "KEEP_ALL_HISTORY_QOS"},
    "resource_limits": {"max_instances": 8},
    "transport_priority": {"value": 3},
    "lifespan": {"duration": {"sec": 4, "nanosec": 0}},
    "ownership": {"kind": "EXCLUSIVE_OWNERSHIP_QOS"},
    "data_representation": {"value": ["XML_DATA_REPRESENTATION"]}})");
  rt::TopicQos expected_topic;
  expected_topic.topic_data.value = {0x74};
  expected_topic.durability.kind = rt::DurabilityQosPolicyKind::Transient;
  // Only the depth of 4 and the 40 samples are given. The cleanup delay becomes zero, the missing
  // kind becomes keep last and takes the depth, and the other two limits become -1, which is
  // unlimited.
  expected_topic.durability_service = {kDurationZero, rt::HistoryQosPolicyKind::keep_last(4), 40,
                                       -1, -1};
  expected_topic.deadline.period = {1, 0};
  expected_topic.latency_budget.duration = {2, 0};
  // The lease duration was not given and comes out infinite, unlike the cleanup delay above: an
  // unset duration has no single default across the policies.
  expected_topic.liveliness = {rt::LivelinessQosPolicyKind::ManualByTopic, kDurationInfinite};
  expected_topic.reliability = {rt::ReliabilityQosPolicyKind::Reliable, k100ms};
  expected_topic.destination_order.kind = rt::DestinationOrderQosPolicyKind::BySourceTimestamp;
  // Only the kind is assigned, so strict is expected to keep its runtime default.
  expected_topic.history.kind = rt::HistoryQosPolicyKind::keep_all();
  // Setting max_instances to 8 leaves the other two limits unlimited.
  expected_topic.resource_limits = {-1, 8, -1};
  expected_topic.transport_priority.value = 3;
  expected_topic.lifespan.duration = {4, 0};
  expected_topic.ownership.kind = rt::OwnershipQosPolicyKind::Exclusive;
  expected_topic.data_representation.value = {rt::DataRepresentationId::XmlDataRepresentation};
  EXPECT_TRUE(topic == expected_topic) << rt::debug_string(topic);

  // Partition names stay in their order; a publisher and a subscriber convert alike.
  const std::string group = R"({
    "presentation": {"access_scope": "GROUP_PRESENTATION_QOS", "coherent_access": true},
    "partition": {"name": {"element": ["B", "A", "B"]}},
    "group_data": {"value": "g"},
    "entity_factory": {"autoenable_created_entities": false}})";
  rt::GroupQos expected_group;
  // The last false is the one presentation member the JSON does not mention.
  expected_group.presentation = {rt::PresentationQosAccessScopeKind::Group, true, false};
  // The second B is kept as well; the list is not reduced to distinct names.
  expected_group.partition.name = {"B", "A", "B"};
  expected_group.group_data.value = {0x67};
  expected_group.entity_factory.autoenable_created_entities = false;
  // Comparing through GroupQos lets one expected value serve for both the publisher and the
  // subscriber.
  EXPECT_TRUE(static_cast<const rt::GroupQos&>(convert<rt::PublisherQos, PublisherQos>(group)) ==
              expected_group);
  EXPECT_TRUE(static_cast<const rt::GroupQos&>(convert<rt::SubscriberQos, SubscriberQos>(group)) ==
              expected_group);

  // A later property of an earlier name takes that entry's place, an unset propagate is true.
  const auto participant = convert<rt::DomainParticipantQos, DomainParticipantQos>(R"({
    "user_data": {"value": "u"},
    "entity_factory": {"autoenable_created_entities": false},
    "property": {"value": [{"name": "a", "value": "1", "propagate": false},
                           {"name": "b", "value": "2", "propagate": false},
                           {"name": "a", "value": "3"}]}})");
  rt::DomainParticipantQos expected_participant;
  expected_participant.user_data.value = {0x75};
  expected_participant.entity_factory.autoenable_created_entities = false;
  // The entry a ends as 3 with propagate true: the replacement is complete, and the false of the
  // earlier a is not carried over. It still stands before b, whose own false is kept.
  expected_participant.property.value = {{"a", "3", true}, {"b", "2", false}};
  EXPECT_TRUE(participant == expected_participant) << rt::debug_string(participant);
}

// An absent policy takes the default of the entity, while a present but empty one takes the
// fallbacks of the record, and the two often differ. Treating an empty policy as absent would turn
// the zero lifespan below into an infinite one.
TEST_F(ConfigEntityConversion, APolicyGivenEmptyIsNotAnAbsentOne) {
  using W = rt::DataWriterQos;
  using R = rt::DataReaderQos;
  using T = rt::TopicQos;
  EXPECT_TRUE(
      (convert<W, DataWriterQos>(R"({"lifespan": {}})").lifespan.duration == kDurationZero));
  EXPECT_TRUE((convert<W, DataWriterQos>("{}").lifespan.duration == kDurationInfinite));
  // The empty array counts as present too, with the same result as the empty object.
  EXPECT_TRUE((convert<T, TopicQos>(R"({"lifespan": []})").lifespan.duration == kDurationZero));
  // The flag flips: an empty lifecycle gives false, whereas the writer's own default, checked
  // next, is true.
  EXPECT_FALSE((convert<W, DataWriterQos>(R"({"writer_data_lifecycle": {}})")
                    .writer_data_lifecycle.autodispose_unregistered_instances));
  EXPECT_TRUE(
      (convert<W, DataWriterQos>("{}").writer_data_lifecycle.autodispose_unregistered_instances));
  // Both delays are zero for the empty policy, against infinite for the absent one below.
  EXPECT_TRUE(
      (convert<R, DataReaderQos>(R"({"reader_data_lifecycle": {}})").reader_data_lifecycle ==
       rt::ReaderDataLifecycleQosPolicy{kDurationZero, kDurationZero}));
  EXPECT_TRUE((convert<R, DataReaderQos>("{}").reader_data_lifecycle ==
               rt::ReaderDataLifecycleQosPolicy{kDurationInfinite, kDurationInfinite}));
  EXPECT_TRUE((convert<R, DataReaderQos>(R"({"type_consistency_enforcement": {}})")
                   .type_consistency_enforcement ==
               rt::TypeConsistencyEnforcementQosPolicy{rt::TypeConsistencyKind::AllowTypeCoercion,
                                                       false, false, false, false, false}));
  EXPECT_TRUE((convert<R, DataReaderQos>("{}").type_consistency_enforcement ==
               rt::TypeConsistencyEnforcementQosPolicy{}));
  // The inner braces initialise the list, so this is a policy with an explicitly empty list, not
  // one built by default.
  const rt::DataRepresentationQosPolicy none{{}};
  // A policy without the list and one with an empty list must come out the same, for writers,
  // readers and topics alike.
  for (const std::string json :
       {R"({"data_representation": {}})", R"({"data_representation": {"value": []}})"}) {
    EXPECT_TRUE((convert<W, DataWriterQos>(json).data_representation == none)) << json;
    EXPECT_TRUE((convert<R, DataReaderQos>(json).data_representation == none)) << json;
    EXPECT_TRUE((convert<T, TopicQos>(json).data_representation == none)) << json;
  }
  EXPECT_TRUE(
      (convert<W, DataWriterQos>("{}").data_representation == rt::DataRepresentationQosPolicy{}));
}

// The fallback for the kind depends on the entity: reliable for a writer, best effort for a reader
// or a topic. The fallback for the time is 100 ms for all three. The kind and the time are filled
// independently of each other.
TEST_F(ConfigEntityConversion, AReliabilityFillsWhatItLeavesUnsetFromItsEntitysDefault) {
  struct Row {
    std::string entity;
    rt::ReliabilityQosPolicy converted;
    rt::ReliabilityQosPolicy expected;
  };
  const auto best_effort = rt::ReliabilityQosPolicyKind::BestEffort;
  const auto reliable = rt::ReliabilityQosPolicyKind::Reliable;
  auto writer = [](const std::string& json) {
    return convert<rt::DataWriterQos, DataWriterQos>(json).reliability;
  };
  auto reader = [](const std::string& json) {
    return convert<rt::DataReaderQos, DataReaderQos>(json).reliability;
  };
  auto topic = [](const std::string& json) {
    return convert<rt::TopicQos, TopicQos>(json).reliability;
  };
  const std::string kind_best_effort =
      R"({"reliability": {"kind": "BEST_EFFORT_RELIABILITY_QOS"}})";
  const std::string kind_reliable = R"({"reliability": {"kind": "RELIABLE_RELIABILITY_QOS"}})";
  const std::string time_only = R"({"reliability": {"max_blocking_time": [5, 0]}})";
  // The time-only rows show the difference best: the same JSON with 5 seconds gives a reliable
  // writer but a best-effort reader and topic. Nulls in the array form count as unset, so [null,
  // null] behaves like an empty policy.
  const std::vector<Row> rows = {
      {"writer", writer(kind_best_effort), {best_effort, k100ms}},
      {"writer", writer(time_only), {reliable, {5, 0}}},
      {"writer", writer(R"({"reliability": {}})"), {reliable, k100ms}},
      {"reader", reader(time_only), {best_effort, {5, 0}}},
      {"reader", reader(kind_reliable), {reliable, k100ms}},
      {"reader", reader(R"({"reliability": [null, null]})"), {best_effort, k100ms}},
      {"topic", topic(kind_reliable), {reliable, k100ms}},
      {"topic", topic(time_only), {best_effort, {5, 0}}},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(row.converted == row.expected)
        << row.entity << ": " << rt::debug_string(row.converted);
  }
  // A derived writer reliability giving only the kind takes no time from its base.
  const auto merged = DataWriterQos::merge_with_base(
      record_of<DataWriterQos>(kind_reliable),
      record_of<DataWriterQos>(R"({"reliability": {"kind": "BEST_EFFORT_RELIABILITY_QOS",
                                              "max_blocking_time": [5, 0]}})"));
  // The result has the writer's fallback of 100 ms and not the 5 seconds of the base. The derived
  // reliability replaces the base one as a unit, and the gap is filled only in the conversion.
  EXPECT_TRUE((rt::DataWriterQos::from_config(merged).reliability ==
               rt::ReliabilityQosPolicy{reliable, k100ms}));
}

// The records are read under one environment and converted under another, so each expected value
// tells which of the two was used. The order of the steps is the point of the test: reading the
// records after the second group of settings would make the two cases agree.
TEST_F(ConfigEntityConversion, AbsentExtensionsReadTheEnvironmentOfTheConversion) {
  set("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500");
  set("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "1");
  set("ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "9");
  // An empty extension is filled from the environment during this read, while the absent one in
  // the next line stays unset until the conversion.
  const auto writer_given = record_of<DataWriterQos>(R"({"writer_reliability_extension": {}})");
  const auto writer_absent = record_of<DataWriterQos>("{}");
  const auto reader_given = record_of<DataReaderQos>(R"({"reader_reliability_extension": {}})");
  const auto reader_absent = record_of<DataReaderQos>("{}");

  set("ZORVANE_NACK_RESPONSE_DELAY_MS", "20");
  // Unsetting leaves the built-in value for the conversion, so the absent extensions below expect
  // false and 5 ms.
  unset("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT");
  unset("ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS");
  set("ZORVANE_NACK_FRAG_MAX_RETRIES", "3");
  // A given extension keeps what the environment said when it was read...
  const auto given = rt::DataWriterQos::from_config(writer_given).writer_reliability_extension;
  // Still the 1500 ms from the time of reading, not the 20 ms set since.
  EXPECT_TRUE(given.nack_response_delay == (RuntimeDuration{1, 500000000}));
  EXPECT_TRUE(given.disable_piggyback_heartbeat);
  const auto given_reader =
      rt::DataReaderQos::from_config(reader_given).reader_reliability_extension;
  EXPECT_TRUE(given_reader.nack_frag_response_delay == (RuntimeDuration{0, 9000000}));
  // This variable was not set when the record was read, so the built-in 10 was stored then and the
  // later 3 has no effect.
  EXPECT_EQ(given_reader.nack_frag_max_retries, 10u);
  // ...an absent one takes the environment of the conversion.
  const auto absent = rt::DataWriterQos::from_config(writer_absent).writer_reliability_extension;
  // The same variable now gives 20 ms, because nothing was stored for this extension when the
  // record was read.
  EXPECT_TRUE(absent.nack_response_delay == (RuntimeDuration{0, 20000000}));
  EXPECT_FALSE(absent.disable_piggyback_heartbeat);
  const auto absent_reader =
      rt::DataReaderQos::from_config(reader_absent).reader_reliability_extension;
  EXPECT_TRUE(absent_reader.nack_frag_response_delay == (RuntimeDuration{0, 5000000}));
  // The 3 that the given extension ignored arrives here.
  EXPECT_EQ(absent_reader.nack_frag_max_retries, 3u);
}

// Encodes a deadline in little-endian CDR so that two policies can be compared by their bytes. A
// failed encoding is recorded as a test failure, but the function goes on and returns what the
// writer holds. The writer is moved from because into_bytes is called on an expiring object.
std::vector<std::uint8_t> xcdr1_bytes(const rt::DeadlineQosPolicy& policy) {
  serialize::cdr::Xcdr1Writer w(serialize::cdr::kCdrLe, false, 64);
  EXPECT_TRUE(serialize::cdr::serialize_xcdr1(policy, w).has_value());
  return std::move(w).into_bytes();
}

// The conversion keeps an oversized nanosec as configured; comparison and encoding are where it is
// treated as the time it stands for.
TEST_F(ConfigEntityConversion, DurationsPassAsWrittenAndNormaliseWhereTheyAreUsed) {
  const auto writer = convert<rt::DataWriterQos, DataWriterQos>(
      R"({"deadline": {"period": {"sec": 0, "nanosec": 1500000000}}})");
  const RuntimeDuration period = writer.deadline.period;
  // The fields are read directly because the duration comparison would hide whether the conversion
  // had already carried the extra second.
  EXPECT_EQ(period.sec, 0);
  EXPECT_EQ(period.nanosec, 1500000000u);
  // Equal although no field matches: 0 s and 1500000000 ns are the same time as 1 s and 500000000
  // ns. The next line adds a single nanosecond to show that ordering follows the same rule.
  EXPECT_TRUE(period == (RuntimeDuration{1, 500000000}));
  EXPECT_TRUE(period < (RuntimeDuration{1, 500000001}));
  // The encoded form is the carried one, so both ways of writing 1.5 seconds give identical bytes.
  EXPECT_EQ(xcdr1_bytes(writer.deadline),
            xcdr1_bytes(rt::DeadlineQosPolicy{RuntimeDuration{1, 500000000}}));
}

}  // namespace
}  // namespace zorvane::config::types::test
