/*
 * Pins the default QoS of each entity kind, the environment variables that shift some defaults,
 * the choice of a writer's fragment size and the diagnostic text. Defaults are worked out when a
 * record is built, so the tests set variables first and build the record after. A changed default
 * here alters the behaviour of every entity created without an explicit QoS.
 */
#include "infrastructure/qos/entity_qos.hpp"

#include <gtest/gtest.h>

#include "common/env_access.hpp"
#include "common/fragment_size.hpp"
#include "common/scoped_env_override.hpp"

namespace zorvane::infrastructure {
namespace {

using namespace qos;

// `Duration` takes seconds and nanoseconds: 100'000'000 ns are 100 ms.
const Duration k100ms{0, 100'000'000};

TEST(EntityQos, TopicWriterAndReaderDefaults) {
  const TopicQos topic;
  const DataWriterQos writer;
  const DataReaderQos reader;

  EXPECT_EQ(topic.reliability.kind, ReliabilityQosPolicyKind::BestEffort);
  EXPECT_EQ(reader.reliability.kind, ReliabilityQosPolicyKind::BestEffort);
  // Only the writer defaults to reliable. Under the DDS matching rules a reliable offer also
  // satisfies a best-effort request, so a default writer and a default reader fit together.
  EXPECT_EQ(writer.reliability.kind, ReliabilityQosPolicyKind::Reliable);
  for (const auto& r : {topic.reliability, writer.reliability, reader.reliability}) {
    EXPECT_EQ(r.max_blocking_time, k100ms);
  }
  EXPECT_TRUE(writer.writer_data_lifecycle.autodispose_unregistered_instances);

  for (const auto* h : {&topic.history, &writer.history, &reader.history}) {
    EXPECT_EQ(h->kind, HistoryQosPolicyKind::keep_last(1));
    EXPECT_TRUE(h->strict);
  }
  // The durability service has a history setting of its own, separate from the `history` policy
  // checked above.
  EXPECT_EQ(topic.durability_service.history_kind, HistoryQosPolicyKind::keep_last(1));
  EXPECT_EQ(writer.durability_service, topic.durability_service);
  EXPECT_EQ(topic.deadline.period, kDurationInfinite);
  EXPECT_EQ(writer.lifespan.duration, kDurationInfinite);
  EXPECT_EQ(reader.liveliness.kind, LivelinessQosPolicyKind::Automatic);
  EXPECT_EQ(reader.liveliness.lease_duration, kDurationInfinite);
  // -1 is the DDS value for "no limit".
  EXPECT_EQ(topic.resource_limits.max_samples, -1);
  EXPECT_EQ(reader.lifespan_reference.kind, LifespanReferenceQosPolicyKind::BySourceTimestamp);
  EXPECT_EQ(reader.reader_data_lifecycle.autopurge_disposed_samples_delay, kDurationInfinite);
  EXPECT_EQ(reader.type_consistency_enforcement.kind, TypeConsistencyKind::AllowTypeCoercion);
  EXPECT_TRUE(reader.type_consistency_enforcement.ignore_sequence_bounds);
  EXPECT_FALSE(reader.type_consistency_enforcement.force_type_validation);
  // 0 means no size was chosen; `writer_fragment_size(0)` then falls back to the environment or to
  // 65000, as tested below.
  EXPECT_EQ(writer.data_frag.max_size, 0);
  for (const auto* d :
       {&topic.data_representation, &writer.data_representation, &reader.data_representation}) {
    // Must stop the test on failure, since the next line indexes the first element.
    ASSERT_EQ(d->value.size(), 1u);
    EXPECT_EQ(d->value[0], DataRepresentationId::XcdrDataRepresentation);
  }
}

TEST(EntityQos, ParticipantAndGroupDefaults) {
  const DomainParticipantQos participant;
  EXPECT_TRUE(participant.user_data.value.empty());
  EXPECT_TRUE(participant.entity_factory.autoenable_created_entities);
  EXPECT_TRUE(participant.property.value.empty());
  EXPECT_TRUE(participant.property.binary_value.empty());

  const PublisherQos publisher;
  const SubscriberQos subscriber;
  // The two are different types, so the comparison goes through their common `GroupQos` part.
  EXPECT_EQ(static_cast<const GroupQos&>(publisher), static_cast<const GroupQos&>(subscriber));
  EXPECT_EQ(publisher.presentation.access_scope, PresentationQosAccessScopeKind::Instance);
  EXPECT_FALSE(publisher.presentation.coherent_access);
  EXPECT_TRUE(publisher.partition.name.empty());
  EXPECT_TRUE(subscriber.entity_factory.autoenable_created_entities);
}

TEST(EntityQos, ReliabilityExtensionsFollowTheEnvironmentAtEachDefault) {
  // These values hold only while the variables are unset, so the record is built before the
  // overrides.
  const DataReaderQos before;
  EXPECT_EQ(before.reader_reliability_extension.nack_frag_retry_delay, (Duration{0, 200'000'000}));
  EXPECT_EQ(before.reader_reliability_extension.nack_frag_response_delay, (Duration{0, 5'000'000}));
  EXPECT_EQ(before.reader_reliability_extension.nack_frag_max_retries, 10u);

  zorvane::test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_NACK_FRAG_RETRY_MS", "0");
  env.set("ZORVANE_NACK_FRAG_MAX_RETRIES", "3");
  env.set("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500");
  env.set("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "true");
  const DataReaderQos reader;
  const DataWriterQos writer;
  // "0" counts as a real setting, not as unset. 1500 ms splits into 1 s and 500'000'000 ns.
  EXPECT_EQ(reader.reader_reliability_extension.nack_frag_retry_delay, (Duration{0, 0}));
  EXPECT_EQ(reader.reader_reliability_extension.nack_frag_max_retries, 3u);
  EXPECT_EQ(writer.writer_reliability_extension.nack_response_delay, (Duration{1, 500'000'000}));
  EXPECT_TRUE(writer.writer_reliability_extension.disable_piggyback_heartbeat);

  // Text that is no number brings back the built-in 200 ms, not the 0 set before.
  env.set("ZORVANE_NACK_FRAG_RETRY_MS", "soon");
  EXPECT_EQ(DataReaderQos().reader_reliability_extension.nack_frag_retry_delay,
            (Duration{0, 200'000'000}));
}

TEST(EntityQos, FragmentSizeFromDataFrag) {
  // Sizes above 65000 are cut to it and 1200 is kept as given. 0 takes the environment's size if
  // there is one.
  EXPECT_EQ(common::writer_fragment_size(70000), 65000u);
  EXPECT_EQ(common::writer_fragment_size(1200), 1200u);
  EXPECT_EQ(common::writer_fragment_size(0), 65000u);
  zorvane::test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_DATA_FRAG_SIZE", "1200");
  EXPECT_EQ(common::writer_fragment_size(0), 1200u);
  // Neither -5 nor the variable's "0" is a usable size, so the built-in one applies.
  env.set("ZORVANE_DATA_FRAG_SIZE", "0");
  EXPECT_EQ(common::writer_fragment_size(-5), 65000u);
}

TEST(EntityQos, DiagnosticFormsNameTheRecordAndItsPoliciesInOrder) {
  const std::string text = debug_string(DataWriterQos());
  // `rfind` with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(text.rfind("DataWriterQos { durability: DurabilityQosPolicy { ", 0), 0u) << text;
  EXPECT_LT(text.find("writer_reliability_extension: "), text.find("data_frag: "));
  EXPECT_EQ(debug_string(SubscriberQos()).rfind("SubscriberQos { presentation: ", 0), 0u);
  const std::string participant = debug_string(DomainParticipantQos());
  EXPECT_EQ(participant.substr(participant.size() - 2), " }");
  EXPECT_NE(participant.find("entity_factory: EntityFactoryQosPolicy { "
                             "autoenable_created_entities: true }"),
            std::string::npos)
      << participant;
}

}  // namespace
}  // namespace zorvane::infrastructure
