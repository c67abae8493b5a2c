// What the participant's subscribers and data readers ask of it, and the four builtin readers
// of its builtin subscriber.

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DataReaderQos;
using subscription::DataReader;
using subscription::SampleType;
namespace qos = infrastructure::qos;

namespace {

// The QoS every builtin reader gets its own copy of.
DataReaderQos builtin_reader_qos() {
  DataReaderQos q;
  // Together with Reliable below, this lets a builtin reader receive what a matched writer had
  // already written before the two met.
  q.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  q.deadline.period = infrastructure::kDurationInfinite;
  q.liveliness.kind = qos::LivelinessQosPolicyKind::Automatic;
  q.liveliness.lease_duration = infrastructure::Duration{100, 0};
  q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  q.reliability.max_blocking_time = infrastructure::Duration{0, 100'000'000};
  q.destination_order.kind = qos::DestinationOrderQosPolicyKind::ByReceptionTimestamp;
  // A depth of one keeps only the newest sample of an instance, so an older announcement gives way
  // to the next.
  q.history.kind = qos::HistoryQosPolicyKind::keep_last(1);
  q.history.strict = true;
  q.resource_limits = {};
  q.ownership.kind = qos::OwnershipQosPolicyKind::Shared;
  q.time_based_filter.minimum_separation = infrastructure::kDurationZero;
  // With both delays infinite, samples of disposed instances or of instances without writers are
  // not purged by the passing of time.
  q.reader_data_lifecycle.autopurge_nowriter_samples_delay = infrastructure::kDurationInfinite;
  q.reader_data_lifecycle.autopurge_disposed_samples_delay = infrastructure::kDurationInfinite;
  return q;
}

}  // namespace

DdsResult<DataReaderQos> DomainParticipant::datareader_qos_from_profile(
    std::string_view profile_path) const {
  return profile_factory()->get_datareader_qos_from_profile(profile_path);
}

DdsResult<std::shared_ptr<subscription::SubscriberListener>> DomainParticipant::reader_listener()
    const {
  // Asked once per delivered sample: the slot is read in place, with no result of its own.
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  // The participant's own listener, seen through its SubscriberListener base.
  return std::shared_ptr<subscription::SubscriberListener>(listener_.listener());
}

// Builds one reader per entry of `kBuiltinTopics` and hands each to the subscriber. The first
// failure ends the loop with its error, and readers added in earlier rounds stay with the
// subscriber.
DdsResult<void> DomainParticipant::create_builtin_readers(
    const std::shared_ptr<subscription::Subscriber>& subscriber) {
  auto rtps_participant = get_rtps_participant();
  if (!rtps_participant) return tl::unexpected(rtps_participant.error());
  const auto& endpoints = (*rtps_participant)->builtin_endpoints();
  using Pair = rtps::builtin::BuiltinEndpoints;
  // In the order of `kBuiltinTopics`.
  const std::array<std::shared_ptr<rtps::entities::reader::RtpsReader>, 4> rtps_readers{
      endpoints.spdp_reader(), endpoints.pair(Pair::kSedpPublications).reader,
      endpoints.pair(Pair::kSedpSubscriptions).reader,
      endpoints.pair(Pair::kParticipantMessages).reader};
  // Index i must mean the same topic here, in `rtps_readers`, in `kBuiltinTopics` and in `topics`:
  // index 1, for example, joins the SEDP publications reader to PublicationBuiltinTopicData. The
  // loop's bound is the size of `kBuiltinTopics`, so a fifth topic there needs a fifth entry in
  // both arrays, or the indexing runs past their ends.
  constexpr std::array<SampleType, 4> kSampleTypes{
      SampleType::ParticipantBuiltinTopicData, SampleType::PublicationBuiltinTopicData,
      SampleType::SubscriptionBuiltinTopicData, SampleType::ParticipantMessageData};
  const auto topics = builtin_topics();
  for (std::size_t i = 0; i < kBuiltinTopics.size(); ++i) {
    // The builtin types must be registered before this call, since a name the registry does not
    // know ends it here.
    auto support = get_type_support(kBuiltinTopics[i].type_name);
    if (!support) return fail_with("TypeSupport not found");
    // The builtin reader's handle is its RTPS builtin reader's GUID.
    auto reader = DataReader::create({.builtin = true,
                                      .sample_type = kSampleTypes[i],
                                      .guid = rtps_readers[i]->guid(),
                                      .type_support = std::move(support),
                                      .topic = topics.at(i),
                                      .qos = builtin_reader_qos(),
                                      .listener = nullptr,
                                      .mask = infrastructure::STATUS_MASK_ALL,
                                      .subscriber = subscriber,
                                      .rtps_reader = rtps_readers[i]});
    if (!reader) return tl::unexpected(reader.error());
    auto group_qos = subscriber->qos_arc();
    if (!group_qos) return tl::unexpected(group_qos.error());
    // Both conditions are needed: under a subscriber that is not yet enabled, or one with
    // autoenable off, the reader is added without being enabled here.
    if (subscriber->is_enabled() && (*group_qos)->entity_factory.autoenable_created_entities) {
      if (auto enabled = (*reader)->enable(); !enabled) return enabled;
    }
    // Added last, so a reader that fails to enable never reaches the subscriber, and the move
    // comes after the last use of `reader`.
    subscriber->add_builtin_reader(std::move(*reader));
  }
  return {};
}

}  // namespace zorvane::dcps::domain
