/*
 * Builds the fixed builtin endpoints of a participant and finds the local pair that answers a
 * remote builtin writer. One constant table drives both: the constructor turns each row into a
 * reliable writer and reader under the participant's GUID prefix, and the lookup scans the same
 * rows by writer id. A row and the pair built from it share an index, which is also the public
 * enum's value. The best-effort SPDP endpoints are made separately and have no row, so the lookup
 * cannot return them.
 */
#include "rtps/builtin/builtin_endpoints.hpp"

#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"

namespace zorvane::rtps::builtin {
namespace {

namespace endpoint = entities::endpoint;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;

// One reliable pair as constants: the two entity ids, the topic kind both ends share and the flag
// that announces the local reader.
struct PairRow {
  types::EntityId writer;
  types::EntityId reader;
  types::TopicKind topic_kind;
  // A mask to be ANDed with the endpoint set, not a bit index: 0x20 is bit 5.
  std::uint32_t own_reader_bit;
};

// In `BuiltinEndpoints::Pair` order.
constexpr std::array<PairRow, BuiltinEndpoints::kPairCount> kPairs{{
    {kSedpPublicationsWriterId, kSedpPublicationsReaderId, types::TopicKind::WithKey, 0x8},
    {kSedpSubscriptionsWriterId, kSedpSubscriptionsReaderId, types::TopicKind::WithKey, 0x20},
    {kSedpTopicsWriterId, kSedpTopicsReaderId, types::TopicKind::WithKey, 0x20000000},
    {kParticipantMessageWriterId, kParticipantMessageReaderId, types::TopicKind::WithKey, 0x800},
    {kTypeLookupRequestWriterId, kTypeLookupRequestReaderId, types::TopicKind::NoKey, 0x2000},
    {kTypeLookupReplyWriterId, kTypeLookupReplyReaderId, types::TopicKind::NoKey, 0x8000},
}};

// The reader takes its timings as reader QoS: those of the reliable default subscription.
infrastructure::qos::DataReaderQos reliable_reader_qos() {
  // Both types hold the same policies but are distinct structs, so they are copied field by field.
  // A policy not copied here keeps the default of DataReaderQos.
  const SubscriptionBuiltinTopicData data = SubscriptionBuiltinTopicData::reliable_default();
  infrastructure::qos::DataReaderQos qos;
  qos.durability = data.durability;
  qos.deadline = data.deadline;
  qos.latency_budget = data.latency_budget;
  qos.liveliness = data.liveliness;
  qos.reliability = data.reliability;
  qos.destination_order = data.destination_order;
  qos.user_data = data.user_data;
  qos.ownership = data.ownership;
  qos.time_based_filter = data.time_based_filter;
  qos.data_representation = data.data_representation;
  qos.type_consistency_enforcement = data.type_consistency_enforcement;
  qos.reader_reliability_extension = data.reader_reliability_extension;
  return qos;
}

// The history cell is created here and handed to the reader, under the same entity id as the
// reader's GUID.
std::shared_ptr<spdp::SPDPBuiltinParticipantReader> spdp_reader_of(
    const types::GuidPrefix& prefix) {
  // The timings are carried for the reader's answers only: SPDP traffic is best effort and
  // sends no ACKNACK or NACK_FRAG.
  return std::make_shared<spdp::SPDPBuiltinParticipantReader>(
      spdp::SPDPBuiltinParticipantReader::Attributes{
          .guid = types::Guid{prefix, data::kSpdpReaderId},
          .topic_kind = types::TopicKind::WithKey,
          .reliability_level = endpoint::ReliabilityKind::BestEffort,
          .expects_inline_qos = false,
          .heartbeat_response_delay = types::RtpsDuration{0, 500000000},
          .heartbeat_suppression_duration = types::RtpsDuration{0, 0},
          .nack_frag_response_delay = types::RtpsDuration{0, 0x0147AE14},  // 5 ms
          .nack_frag_retry_delay = types::RtpsDuration{0, 0x33333333},     // 200 ms
          .nack_frag_max_retries = 10,
      },
      std::make_shared<entities::history::ReaderHistoryCacheCell>(data::kSpdpReaderId));
}

// Makes both ends of one row with the same prefix and topic kind, so a keyed row gives a keyed
// writer and a keyed reader. The writer gets default publication data, while the reader gets the
// reliable QoS built above.
BuiltinPair pair_of(const types::GuidPrefix& prefix, const PairRow& row,
                    const std::weak_ptr<entities::writer::WriterHistoryOwner>& services) {
  BuiltinPair pair;
  pair.writer =
      std::make_shared<entities::writer::StatefulWriter>(entities::writer::WriterAttributes{
          .guid = types::Guid{prefix, row.writer},
          .reliability_level = endpoint::ReliabilityKind::Reliable,
          .topic_kind = row.topic_kind,
          .fragment_size = 1024,
          .publication_data = PublicationBuiltinTopicData{},
          .owner = services,
      });
  pair.reader =
      std::make_shared<entities::reader::StatefulReader>(entities::reader::ReaderAttributes{
          .guid = types::Guid{prefix, row.reader},
          .topic_kind = row.topic_kind,
          .reliability_level = endpoint::ReliabilityKind::Reliable,
          .expects_inline_qos = false,
          .qos = reliable_reader_qos(),
      });
  return pair;
}

}  // namespace

BuiltinEndpoints::BuiltinEndpoints(const types::Guid& participant,
                                   std::weak_ptr<entities::writer::WriterHistoryOwner> services)
    : spdp_writer_(spdp::SPDPBuiltinParticipantWriter::for_participant(participant.prefix)),
      spdp_reader_(spdp_reader_of(participant.prefix)) {
  // Row i must fill slot i, because pair() indexes the array with the enum: kSedpTopics is 2 and
  // has to find the topics row there. Reordering the table or the enum alone would hand out the
  // wrong endpoints.
  for (std::size_t i = 0; i < kPairCount; ++i) {
    pairs_[i] = pair_of(participant.prefix, kPairs[i], services);
  }
}

std::optional<BuiltinPair> BuiltinEndpoints::builtin_endpoint_pair(
    const types::EntityId& writer_id, std::uint32_t own_builtin_endpoints) const {
  for (std::size_t i = 0; i < kPairCount; ++i) {
    // No two rows share a writer id, so the first match is the only one and its flag settles the
    // answer.
    if (kPairs[i].writer != writer_id) continue;
    // The remote writer's data goes to the local reader, so the reader's flag is tested, not the
    // writer's. With a set of 0x28 the publications (0x8) and subscriptions (0x20) writers are
    // served, while the topics writer (0x20000000) gets nothing.
    if ((own_builtin_endpoints & kPairs[i].own_reader_bit) == 0) return std::nullopt;
    // Copies two shared pointers, so the caller keeps these endpoints alive even after this record
    // is gone.
    return pairs_[i];
  }
  return std::nullopt;
}

}  // namespace zorvane::rtps::builtin
