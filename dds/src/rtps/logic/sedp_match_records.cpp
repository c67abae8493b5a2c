/*
 * Creates, refreshes and removes the records that a local endpoint keeps of the remote endpoints
 * it is matched with. Three visitors run over the LocalEndpoint variant, so the concrete writer or
 * reader class picks the overload; a local writer takes subscription data and a local reader takes
 * publication data. When a record is added, the liveliness registration follows only once the
 * endpoint has accepted it, and for reliable endpoints early protocol traffic may be armed as
 * well. Unicast locators for new records first go through the same-host step.
 */
#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/env.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/reader/matched_writer_info.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/entities/writer/reader_locator.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/sedp_match_internal.hpp"
#include "rtps/logic/spdp_logic.hpp"
#include "types/instance_handle.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_handler.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;
using entities::reader::StatefulReader;
using entities::reader::StatelessReader;
using entities::writer::StatefulWriter;
using entities::writer::StatelessWriter;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;

// Timer kind of a reader's ACKNACK to a newly matched writer (reader entity id, writer GUID).
constexpr std::uint8_t kPreemptiveAckNackTimer = 7;

bool env_flag(const char* name) { return common::env_bool(name).value_or(false); }

// The ACKNACK a reliable reader sends a newly matched writer without waiting for its first
// HEARTBEAT, posted to the sending task after the reader's preemptive delay. The callback holds
// the participant weakly: a pending timer must not keep it alive.
void arm_preemptive_acknack(SedpLogic& sedp, RtpsParticipant& participant,
                            const StatefulReader& reader, const types::Guid& writer) {
  if (env_flag("ZORVANE_DISABLE_PREEMPTIVE")) return;
  const auto& timers = sedp.timer_handler();
  if (!timers) return;
  // Taken by value, like the writer GUID in the capture, because the callback may run after the
  // reader is gone and must not refer to it.
  const types::EntityId reader_id = reader.entity_id();
  auto callback = utils::timer::make_timer_callback(
      [weak = std::weak_ptr<RtpsParticipant>(participant.shared_from_this()), reader_id, writer] {
        // If the participant or its sending handler is gone when the timer fires, no ACKNACK is
        // sent and nothing is reported.
        auto strong = weak.lock();
        if (!strong) return;
        auto handler = strong->services()->sending_handler();
        if (!handler) return;
        handler->send_command({entities::ports::SendAckNack{reader_id, writer, 0, 1}});
      });
  timers->add(utils::timer::TimerKey::entity_guid(kPreemptiveAckNackTimer, reader_id, writer),
              entities::endpoint::to_timer_period(reader.preemptive_acknack_delay()),
              std::move(callback), false);
}

// Puts a remote writer under liveliness monitoring on behalf of one local reader, with the lease
// and kind the writer announced. The result is dropped, so a failed registration does not undo the
// match. RecordRemover ends the monitoring with the same writer and reader GUIDs.
void register_monitored(RtpsParticipant& participant, const types::Guid& reader,
                        const PublicationBuiltinTopicData& remote) {
  if (!sedp_match::is_user_endpoint(remote.endpoint_guid)) return;
  if (auto wlp = participant.wlp_logic()) {
    (void)wlp->register_monitored_writer(remote.endpoint_guid, reader,
                                         remote.liveliness.lease_duration, remote.liveliness.kind);
  }
}

// A local user writer is registered again once it has a reader, which puts it under the
// liveliness monitor's watch.
void register_watched(RtpsParticipant& participant, entities::writer::RtpsWriter& writer) {
  if (!sedp_match::is_user_endpoint(writer.guid())) return;
  auto liveliness = writer.liveliness_qos();
  auto wlp = participant.wlp_logic();
  if (liveliness && wlp) {
    (void)wlp->register_local_writer(writer.guid(), liveliness->kind, liveliness->lease_duration);
  }
}

// Builds the record for one new remote endpoint. Each overload fetches its announcement with
// std::get, which throws on the other alternative, so a writer must be visited with subscription
// data and a reader with publication data; match_pair checks this beforehand. If the endpoint
// refuses the record, the overload stops and registers nothing.
struct RecordAdder {
  SedpLogic& sedp;
  RtpsParticipant& participant;
  const SedpLogic::DiscoveredEndpointData& remote;

  std::vector<types::Locator> unicast_of(
      const zorvane::builtin::topic::EndpointBuiltinTopicData& d) {
    return SedpLogic::filter_same_host_locators(participant.weak_from_this(),
                                                d.unicast_locator_list, d.endpoint_guid);
  }

  void operator()(StatefulWriter* writer) {
    const auto& reader = std::get<SubscriptionBuiltinTopicData>(remote);
    auto proxy = entities::writer::ReaderProxy::for_user_reader(
        reader, unicast_of(reader), reader.multicast_locator_list,
        writer->last_change_sequence_number());
    // A refused proxy ends the work before the matched count moves; otherwise the count would rise
    // with no new record behind it.
    if (!writer->matched_reader_add(std::move(proxy))) return;
    register_watched(participant, *writer);
    writer->update_publication_matched(1, types::InstanceHandle::from_guid(reader.endpoint_guid));
    if (reader.reliability.kind != infrastructure::qos::ReliabilityQosPolicyKind::Reliable) {
      return;
    }
    if (!sedp.arm_preemptive_heartbeat(*writer, reader.endpoint_guid)) return;
    // The heartbeat timer is started only if it is not running and the writer has something to
    // announce: with a last number of {0, 0} it stays off, with {0, 1} it starts.
    if (!writer->is_heartbeat_active() &&
        writer->last_change_sequence_number() > types::SequenceNumber{0, 0}) {
      writer->start_heartbeat_timer();
    }
  }

  void operator()(StatelessWriter* writer) {
    const auto& reader = std::get<SubscriptionBuiltinTopicData>(remote);
    // One record per sendable locator, unicast first. A reader none of whose locators this
    // writer can send to is not counted as matched: without a record nothing could ever take
    // it off the count again, and every re-announcement would count it once more.
    if (!writer->match_reader(reader, unicast_of(reader), reader.multicast_locator_list)) return;
    // A best-effort writer loses its liveliness like a reliable one.
    register_watched(participant, *writer);
  }

  void operator()(StatefulReader* reader) {
    const auto& writer = std::get<PublicationBuiltinTopicData>(remote);
    entities::reader::WriterProxy proxy(writer.endpoint_guid, unicast_of(writer),
                                        writer.multicast_locator_list, writer, nullptr);
    if (!reader->matched_writer_add(std::move(proxy))) return;
    // Monitoring and the ACKNACK timer are set up before the matched status changes, so whoever
    // reacts to the status finds them in place.
    register_monitored(participant, reader->guid(), writer);
    arm_preemptive_acknack(sedp, participant, *reader, writer.endpoint_guid);
    reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer.endpoint_guid));
  }

  void operator()(StatelessReader* reader) {
    const auto& writer = std::get<PublicationBuiltinTopicData>(remote);
    // The stateless record is given no locators and no ACKNACK is armed for it; monitoring and the
    // matched count follow as for a stateful reader.
    if (!reader->matched_writer_add(
            entities::reader::MatchedWriterInfo(writer.endpoint_guid, writer)))
      return;
    register_monitored(participant, reader->guid(), writer);
    reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer.endpoint_guid));
  }
};

// Puts a newer announcement into a record that already exists. The visitor itself changes no
// matched count, arms no timer and registers nothing for liveliness, so it can run on each
// re-announcement.
struct AnnouncementReplacer {
  const SedpLogic::DiscoveredEndpointData& remote;

  void operator()(StatefulWriter* writer) const {
    const auto& reader = std::get<SubscriptionBuiltinTopicData>(remote);
    writer->with_matched_reader(reader.endpoint_guid, [&](entities::writer::ReaderProxy& proxy) {
      proxy.subscription_data = reader;
    });
  }
  void operator()(StatelessWriter* writer) const {
    const auto& reader = std::get<SubscriptionBuiltinTopicData>(remote);
    // Every record of the reader, one per locator, keeps the same announcement.
    auto records = writer->reader_locators()->lock();
    // The records stay locked through the loop, so nobody who takes the lock sees some of them
    // with the old announcement and some with the new.
    for (auto& record : *records) {
      if (record.remote_reader_guid == reader.endpoint_guid) record.subscription_data = reader;
    }
  }
  template <class Reader>
  void operator()(Reader* reader) const {
    const auto& writer = std::get<PublicationBuiltinTopicData>(remote);
    reader->replace_matched_publication_data(writer.endpoint_guid, writer);
  }
};

// Takes a record away by the remote GUID alone, so no announcement is needed. The two call
// operators have the same shape, and only their constraints on the base class keep a call from
// being ambiguous.
struct RecordRemover {
  RtpsParticipant& participant;
  const types::Guid& remote;

  template <class Writer>
  requires std::derived_from<Writer, entities::writer::RtpsWriter>
  void operator()(Writer* writer) const {
    // The removal lowers the matched count itself, with the reader as last handle.
    (void)writer->matched_reader_remove(remote);
  }
  template <class Reader>
  requires std::derived_from<Reader, entities::reader::RtpsReader>
  void operator()(Reader* reader) const {
    // register_monitored passes over builtin writers, so only a user endpoint has a registration
    // to end here. It is ended before the record goes.
    if (sedp_match::is_user_endpoint(remote)) {
      if (auto wlp = participant.wlp_logic())
        (void)wlp->unregister_monitored_writer(remote, reader->guid());
    }
    (void)reader->matched_writer_remove(remote);
  }
};

}  // namespace

namespace sedp_match {

// A refusal by the endpoint is not reported back. match_pair calls this only for a compatible pair
// that has no record yet.
void add_matched_record(SedpLogic& sedp, RtpsParticipant& participant, const LocalEndpoint& local,
                        const SedpLogic::DiscoveredEndpointData& remote) {
  std::visit(RecordAdder{sedp, participant, remote}, local);
}

void replace_stored_announcement(const LocalEndpoint& local,
                                 const SedpLogic::DiscoveredEndpointData& remote) {
  std::visit(AnnouncementReplacer{remote}, local);
}

void remove_matched_record(RtpsParticipant& participant, const LocalEndpoint& local,
                           const types::Guid& remote) {
  std::visit(RecordRemover{participant, remote}, local);
}

}  // namespace sedp_match

// Returns the list as it came unless the participant is alive, its SPDP logic exists and the
// tracker says that the remote prefix is on the same host. A tracker without an answer counts as
// another host. The environment switch keeps the announced locators even for a same-host peer.
std::vector<types::Locator> SedpLogic::filter_same_host_locators(
    const std::weak_ptr<RtpsParticipant>& participant, std::vector<types::Locator> locators,
    const types::Guid& remote) {
  auto strong = participant.lock();
  if (!strong) return locators;
  auto spdp = spdp_logic_of(*strong);
  if (!spdp || !spdp->tracker().same_host(remote.prefix).value_or(false)) return locators;
  if (env_flag("ZORVANE_DISABLE_SAME_HOST_LOOPBACK")) return locators;
  return builtin::data::apply_same_host_loopback(locators);
}

}  // namespace zorvane::rtps::logic
