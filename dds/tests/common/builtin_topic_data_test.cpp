// The publication and subscription records built from QoS: which policy comes from which QoS
// record, the defaults, and the key derived from a GUID.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {
namespace {

namespace qos = infrastructure::qos;
using infrastructure::Duration;
using infrastructure::qos::DataReaderQos;
using infrastructure::qos::DataWriterQos;
using infrastructure::qos::PublisherQos;
using infrastructure::qos::SubscriberQos;
using infrastructure::qos::TopicQos;
using zorvane::builtin::parameter_list::BuiltinTopicKey;

// Each QoS record with every carried policy away from its default, so that a policy taken
// from the wrong record (or not at all) shows.
struct DistinctQos {
  // The writer and publisher feed the publication record, the reader and subscriber feed the
  // subscription record, and the topic feeds both.
  DataWriterQos writer;
  DataReaderQos reader;
  PublisherQos publisher;
  SubscriberQos subscriber;
  TopicQos topic;

  // Where writer and reader carry the same policy, most values also differ between the two: the
  // deadline is 3 s for the writer, 6 s for the reader and 8 s for the topic. A mix-up then
  // compares unequal and does not pass by chance. Keep that when adding a policy.
  DistinctQos() {
    writer.durability.kind = qos::DurabilityQosPolicyKind::Persistent;
    writer.durability_service.max_samples = 7;
    writer.deadline.period = Duration{3, 0};
    writer.latency_budget.duration = Duration{0, 5};
    writer.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByTopic;
    // The default blocking time is 0.1 s, so nine seconds marks the writer's reliability while its
    // kind is left alone.
    writer.reliability.max_blocking_time = Duration{9, 0};
    writer.lifespan.duration = Duration{4, 0};
    writer.user_data.value = {1};
    writer.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive;
    writer.ownership_strength.value = 12;
    writer.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
    // History is not part of the publication record. It is set so that the end of the publication
    // test can show that changing it has no effect.
    writer.history.kind = qos::HistoryQosPolicyKind::keep_last(5);
    writer.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation};
    writer.writer_reliability_extension.push_mode = false;
    writer.data_frag.max_size = 1000;

    reader.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
    reader.deadline.period = Duration{6, 0};
    reader.latency_budget.duration = Duration{0, 6};
    reader.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByParticipant;
    // A reader is best effort by default, so the reliable kind is the value that shows here.
    reader.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    reader.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive;
    reader.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
    reader.user_data.value = {2};
    reader.time_based_filter.minimum_separation = Duration{1, 0};
    reader.data_representation.value = {};
    reader.type_consistency_enforcement.force_type_validation = true;
    reader.reader_reliability_extension.nack_frag_max_retries = 99;

    // Publisher and subscriber change different members of the same policy, the access scope here
    // and coherent access below. Taking the presentation from the wrong side therefore gives an
    // unequal record.
    publisher.presentation.access_scope = qos::PresentationQosAccessScopeKind::Group;
    publisher.partition.name = {"pub"};
    publisher.group_data.value = {3};
    subscriber.presentation.coherent_access = true;
    subscriber.partition.name = {"sub"};
    subscriber.group_data.value = {4};
    topic.topic_data.value = {5};
    // Topic policies that an endpoint record must not take over its own.
    topic.durability.kind = qos::DurabilityQosPolicyKind::Transient;
    // Both endpoint records carry a deadline, so this one would show up in them if the topic's
    // value won over the endpoint's.
    topic.deadline.period = Duration{8, 0};
  }
};

TEST(BuiltinTopicDataFromQos, PublicationTakesEachPolicyFromItsRecord) {
  const DistinctQos q;
  // Three sources meet in one record: the writer for its own policies, the publisher for
  // presentation, partition and group data, and the topic for the topic data alone.
  const auto p = PublicationBuiltinTopicData::from_qos(q.writer, q.publisher, q.topic);
  EXPECT_EQ(p.durability, q.writer.durability);
  EXPECT_EQ(p.durability_service, q.writer.durability_service);
  EXPECT_EQ(p.deadline, q.writer.deadline);
  EXPECT_EQ(p.latency_budget, q.writer.latency_budget);
  EXPECT_EQ(p.liveliness, q.writer.liveliness);
  EXPECT_EQ(p.reliability, q.writer.reliability);
  EXPECT_EQ(p.lifespan, q.writer.lifespan);
  EXPECT_EQ(p.user_data, q.writer.user_data);
  EXPECT_EQ(p.ownership, q.writer.ownership);
  EXPECT_EQ(p.ownership_strength, q.writer.ownership_strength);
  EXPECT_EQ(p.destination_order, q.writer.destination_order);
  EXPECT_EQ(p.presentation, q.publisher.presentation);
  EXPECT_EQ(p.partition, q.publisher.partition);
  EXPECT_EQ(p.topic_data, q.topic.topic_data);
  EXPECT_EQ(p.group_data, q.publisher.group_data);
  EXPECT_EQ(p.data_representation, q.writer.data_representation);
  EXPECT_EQ(p.writer_reliability_extension, q.writer.writer_reliability_extension);
  EXPECT_EQ(p.data_frag, q.writer.data_frag);

  // Only the carried policies count: a history of KEEP_LAST 5 leaves no trace.
  DataWriterQos plain_history = q.writer;
  // The comparison covers the whole record, so it would also notice the writer's history leaking
  // into `durability_service`, which has a history kind of its own.
  plain_history.history = {};
  EXPECT_EQ(PublicationBuiltinTopicData::from_qos(plain_history, q.publisher, q.topic), p);
}

TEST(BuiltinTopicDataFromQos, SubscriptionTakesEachPolicyFromItsRecord) {
  const DistinctQos q;
  // The counterpart with reader and subscriber. The writer-only policies have no place in this
  // record, and the three reader-only ones are checked along with the shared ones.
  const auto s = SubscriptionBuiltinTopicData::from_qos(q.reader, q.subscriber, q.topic);
  EXPECT_EQ(s.durability, q.reader.durability);
  EXPECT_EQ(s.deadline, q.reader.deadline);
  EXPECT_EQ(s.latency_budget, q.reader.latency_budget);
  EXPECT_EQ(s.liveliness, q.reader.liveliness);
  EXPECT_EQ(s.reliability, q.reader.reliability);
  EXPECT_EQ(s.ownership, q.reader.ownership);
  EXPECT_EQ(s.destination_order, q.reader.destination_order);
  EXPECT_EQ(s.user_data, q.reader.user_data);
  EXPECT_EQ(s.time_based_filter, q.reader.time_based_filter);
  EXPECT_EQ(s.presentation, q.subscriber.presentation);
  EXPECT_EQ(s.partition, q.subscriber.partition);
  EXPECT_EQ(s.topic_data, q.topic.topic_data);
  EXPECT_EQ(s.group_data, q.subscriber.group_data);
  EXPECT_EQ(s.data_representation, q.reader.data_representation);
  EXPECT_EQ(s.type_consistency_enforcement, q.reader.type_consistency_enforcement);
  EXPECT_EQ(s.reader_reliability_extension, q.reader.reader_reliability_extension);
}

TEST(BuiltinTopicDataFromQos, IdentityAndTypeFieldsStayEmpty) {
  const DistinctQos q;
  // `from_qos` is handed nothing but QoS, so names, keys, GUID, locators and type information
  // cannot come from it. Whoever builds a record this way has to fill them in afterwards.
  const auto p = PublicationBuiltinTopicData::from_qos(q.writer, q.publisher, q.topic);
  const auto s = SubscriptionBuiltinTopicData::from_qos(q.reader, q.subscriber, q.topic);
  // A generic lambda, since the two records are different types that share these members.
  const auto expect_empty = [](const auto& r) {
    EXPECT_EQ(r.key, BuiltinTopicKey{});
    EXPECT_EQ(r.participant_key, BuiltinTopicKey{});
    EXPECT_EQ(r.endpoint_guid, types::Guid{});
    EXPECT_EQ(r.get_topic_name(), "");
    EXPECT_EQ(r.get_type_name(), "");
    EXPECT_TRUE(r.unicast_locator_list.empty());
    EXPECT_TRUE(r.multicast_locator_list.empty());
    EXPECT_FALSE(r.type_identifier.has_value());
    EXPECT_FALSE(r.type_object.has_value());
    EXPECT_FALSE(r.type_information.has_value());
  };
  expect_empty(p);
  expect_empty(s);
  // These two are checked outside the lambda because the subscription record does not have them.
  EXPECT_FALSE(p.key_hash.has_value());
  EXPECT_FALSE(p.type_max_size_serialized.has_value());
}

TEST(BuiltinTopicDataDefaults, DefaultRecordsAreThoseOfTheDefaultQos) {
  const PublicationBuiltinTopicData p;
  // Each `{}` stands for a default QoS record. A default in the record that drifts from the one in
  // the QoS types breaks this equality.
  EXPECT_EQ(p, PublicationBuiltinTopicData::from_qos({}, {}, {}));
  EXPECT_EQ(p.reliability.kind, qos::ReliabilityQosPolicyKind::Reliable);
  // 100'000'000 ns is 0.1 s. Writer and reader share this blocking time and differ in the kind:
  // reliable for the one, best effort for the other.
  EXPECT_EQ(p.reliability.max_blocking_time, (Duration{0, 100'000'000}));

  const SubscriptionBuiltinTopicData s;
  EXPECT_EQ(s, SubscriptionBuiltinTopicData::from_qos({}, {}, {}));
  EXPECT_EQ(s.reliability.kind, qos::ReliabilityQosPolicyKind::BestEffort);
  EXPECT_EQ(s.reliability.max_blocking_time, (Duration{0, 100'000'000}));

  // The reliable default differs in the reliability kind alone.
  SubscriptionBuiltinTopicData reliable = SubscriptionBuiltinTopicData::reliable_default();
  // The kind has to be checked before the next line overwrites it. With that one member set back,
  // equality with the plain default shows that nothing else differs.
  EXPECT_EQ(reliable.reliability.kind, qos::ReliabilityQosPolicyKind::Reliable);
  reliable.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
  EXPECT_EQ(reliable, s);
}

TEST(BuiltinTopicDataDefaults, ReliabilityExtensionsFollowTheEnvironmentOfTheCall) {
  ::setenv("ZORVANE_NACK_FRAG_MAX_RETRIES", "3", 1);
  ::setenv("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500", 1);
  // The records must be built between setting and unsetting the variables, because the variables
  // are read during construction. The checks can wait until after the unsetting, as the values are
  // by then stored in the records.
  const SubscriptionBuiltinTopicData s;
  const PublicationBuiltinTopicData p;
  ::unsetenv("ZORVANE_NACK_FRAG_MAX_RETRIES");
  ::unsetenv("ZORVANE_NACK_RESPONSE_DELAY_MS");
  EXPECT_EQ(s.reader_reliability_extension.nack_frag_max_retries, 3u);
  // The variable is in milliseconds and is split into seconds and nanoseconds: 1500 becomes 1 s
  // and 500'000'000 ns.
  EXPECT_EQ(p.writer_reliability_extension.nack_response_delay, (Duration{1, 500'000'000}));
  // A record built after the unsetting has the default again, so the earlier value was not kept
  // for the whole process.
  EXPECT_EQ(SubscriptionBuiltinTopicData{}.reader_reliability_extension.nack_frag_max_retries, 10u);
}

TEST(SubscriptionBuiltinTopicDataSetters, GuidSetsBothKeysFromThePrefix) {
  types::Guid guid;
  // Fills the prefix with 1 to 12, so each octet can be recognised in the key words below.
  for (std::uint8_t i = 0; i < 12; ++i) guid.prefix[i] = static_cast<std::uint8_t>(i + 1);
  guid.entity_id = {{0xaa, 0xbb, 0xcc}, {0x07}};
  SubscriptionBuiltinTopicData s;
  s.set_guid(guid);
  // Each word takes four prefix octets, the first one highest: 1, 2, 3, 4 give 0x01020304, and 9
  // to 12 give 0x090a0b0c.
  const BuiltinTopicKey expected{{0x01020304, 0x05060708, 0x090a0b0c}};
  EXPECT_EQ(s.endpoint_guid, guid);
  EXPECT_EQ(s.key, expected);
  EXPECT_EQ(s.participant_key, expected);

  // The entity id takes no part.
  types::Guid other = guid;
  // Same prefix, other entity: two endpoints of one participant get equal keys, and just
  // `endpoint_guid` tells them apart.
  other.entity_id = {{0x00, 0x00, 0x01}, {0x04}};
  SubscriptionBuiltinTopicData t;
  t.set_guid(other);
  EXPECT_EQ(t.key, expected);
}

TEST(BuiltinTopicDataDescription, RecordsMapToTheirTypeDescriptions) {
  // The two records have much the same shape, so swapping their entries in the mapping would be
  // easy to overlook; each one is pinned to its own description.
  EXPECT_EQ(xtypes::DescribedType<PublicationBuiltinTopicData>::kind,
            xtypes::OwnType::PublicationBuiltinTopicData);
  EXPECT_EQ(xtypes::DescribedType<SubscriptionBuiltinTopicData>::kind,
            xtypes::OwnType::SubscriptionBuiltinTopicData);
}

}  // namespace
}  // namespace zorvane::builtin::topic
