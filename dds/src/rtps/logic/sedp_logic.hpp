#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/logic/announcement_order.hpp"
#include "rtps/logic/message_header.hpp"
#include "rtps/rtps_error.hpp"
#include "serialize/error.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::utils::threads {
class InternalThread;
class WakeupEvent;
}  // namespace zorvane::utils::threads
namespace zorvane::utils::timer {
class TimerHandler;
}
namespace zorvane::rtps::messages {
class MessageReceiver;
}
namespace zorvane::builtin::topic {
struct PublicationBuiltinTopicData;
struct SubscriptionBuiltinTopicData;
}  // namespace zorvane::builtin::topic
namespace zorvane::rtps::entities::reader {
class RtpsReader;
}
namespace zorvane::rtps::entities::writer {
class RtpsWriter;
class WriterHistoryCache;
}  // namespace zorvane::rtps::entities::writer
namespace zorvane::rtps::builtin::data {
struct DiscoveredReaderData;
}
namespace zorvane::xtypes {
class TypeIdentifier;
struct TypeObject;
}  // namespace zorvane::xtypes
namespace zorvane::rtps::messages::submessages {
struct AckNack;
struct Data;
struct Gap;
struct Heartbeat;
struct SubmessageHeader;
}  // namespace zorvane::rtps::messages::submessages

namespace zorvane::rtps::logic {

// The endpoint-discovery logic of one participant: what its SEDP machinery reaches the
// participant through (the participant, held weakly, its builtin endpoints, its transport and
// timer service), the slots of the two discovery listening threads and their wake-up events,
// the pending type-lookup state, and the helpers that send builtin traffic to one remote
// participant at its metatraffic unicast locators.
//
// Made by `LogicFactory` and always held shared. Every operation that needs the participant
// fails with ArcUpgradeError (302) "Participant already dropped" once it is gone, sending
// nothing. Thread-safe: the thread slots, the two maps and the announcement order each have
// their own lock; a waker cell is filled once and read without a lock; the send helpers take
// only the participant's remote-participant directory and, one at a time, the SEDP writers'
// history locks, each released before anything is sent.
class SedpLogic final : public entities::ports::SedpLogic,
                        public std::enable_shared_from_this<SedpLogic> {
 public:
  using ThreadSlot = common::Mutexed<std::unique_ptr<utils::threads::InternalThread>>;
  // Filled by a listening task with the wake-up event of its readiness poll; the shut-down
  // wakes the thread through it.
  using WakerCell = utils::threads::WakerCell;
  // A type-lookup request sent and not yet answered: the remote participant asked, the hash
  // identifier asked about (for getTypes the first of its list) as its kind byte and hash, and
  // when it went.
  struct PendingTypeRequest {
    types::GuidPrefix remote;
    std::uint8_t type_kind = 0;
    std::array<std::uint8_t, 14> type_hash{};
    entities::ports::MonotonicInstant sent{};
  };
  // By the request's sequence number in the request writer.
  using PendingTypeRequests = std::map<types::SequenceNumber, PendingTypeRequest>;
  // Remote endpoints waiting for their types, since when.
  using PendingTypeResolutions = std::map<types::Guid, entities::ports::MonotonicInstant>;

  // Both thread slots empty, both waker cells unfilled, both maps empty.
  SedpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
            std::shared_ptr<transport::TransportPlugin> transport,
            std::shared_ptr<utils::timer::TimerHandler> timer_handler);
  ~SedpLogic() override;
  SedpLogic(const SedpLogic&) = delete;
  SedpLogic& operator=(const SedpLogic&) = delete;

  // State.
  RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> participant() const;
  const builtin::BuiltinEndpoints& builtin_endpoints() const { return builtin_endpoints_; }
  const std::shared_ptr<transport::TransportPlugin>& transport() const { return transport_; }
  const std::shared_ptr<utils::timer::TimerHandler>& timer_handler() const {
    return timer_handler_;
  }
  // "discovery_traffic_multicast_listening", and "discovery_traffic_unicast_listening" or
  // "stream_unicast_listening"; emptied when the threads are joined.
  ThreadSlot& multicast_listener_thread() { return multicast_listener_thread_; }
  ThreadSlot& unicast_listener_thread() { return unicast_listener_thread_; }
  const std::shared_ptr<WakerCell>& multicast_listener_waker() const {
    return multicast_listener_waker_;
  }
  const std::shared_ptr<WakerCell>& unicast_listener_waker() const {
    return unicast_listener_waker_;
  }
  common::Mutexed<PendingTypeRequests>& pending_type_requests() { return pending_type_requests_; }
  common::Mutexed<PendingTypeResolutions>& pending_type_resolutions() {
    return pending_type_resolutions_;
  }
  // The order the received announcements of remote endpoints are applied in.
  AnnouncementOrder& announcement_order() { return announcement_order_; }
  // ports::SedpLogic: the announcements of the participant's writers are forgotten.
  void forget_participant(const types::GuidPrefix& participant) override {
    announcement_order_.forget_participant(participant);
  }

  // Sending to one remote participant.
  // Sends `message` to `locator` as discovery traffic; NotSent (700) "[<context>] SEDP Logic:
  // Failed to send message: <reason>" when the transport refuses it. Needs no participant.
  RtpsResult<void> send_to_locator(std::span<const std::uint8_t> message,
                                   const types::Locator& locator, std::string_view context);
  // ports::SedpLogic: each metatraffic unicast locator of `destination` in turn, a failure at
  // one not stopping the others; true when `destination` is known, false (nothing sent) when
  // not.
  RtpsResult<bool> send_to_participant(std::span<const std::uint8_t> message,
                                       const types::GuidPrefix& destination,
                                       std::string_view context) override;
  // Every change of the SEDP publications writer, then of the subscriptions writer, as DATA
  // messages to the remote's matching reader ("data"); build and send failures are dropped.
  RtpsResult<void> send_sedp_data_to_participant(const types::GuidPrefix& destination);
  // One ACKNACK of a local builtin reader to the remote's writer ("AckNack"); a message that
  // cannot be built is dropped.
  RtpsResult<void> send_acknack_to_participant(const types::GuidPrefix& destination,
                                               const types::EntityId& reader_id,
                                               const types::EntityId& writer_id,
                                               std::span<const types::SequenceNumber> missing,
                                               std::int32_t count, types::SequenceNumber base);
  // GAPs of a local builtin writer for the irrelevant numbers ("GAP"); none: success at once.
  // A build failure gives Io (100) with the builder's error text.
  RtpsResult<void> send_gaps_to_participant(const types::GuidPrefix& destination,
                                            const types::EntityId& reader_id,
                                            const types::EntityId& writer_id,
                                            std::vector<types::SequenceNumber> irrelevant);
  // One HEARTBEAT of a local builtin writer (not Final, its next count) to the remote's reader
  // ("heartbeat"), over the numbers its history holds (first = last + 1 when empty).
  RtpsResult<void> send_builtin_heartbeat(entities::writer::StatefulWriter& writer,
                                          const types::GuidPrefix& remote,
                                          const types::EntityId& reader_id);

  // SEDP matching of one local endpoint with one discovered remote endpoint of its topic: the
  // local endpoint's record of the remote one is made, refreshed or removed and its statuses
  // updated; an announcement of this very participant is matched on both ends. Ok whenever
  // the pair was examined, whatever the decision.
  RtpsResult<void> match_local_writer(const std::shared_ptr<entities::writer::RtpsWriter>& writer,
                                      zorvane::builtin::topic::SubscriptionBuiltinTopicData remote);
  RtpsResult<void> match_local_reader(const std::shared_ptr<entities::reader::RtpsReader>& reader,
                                      zorvane::builtin::topic::PublicationBuiltinTopicData remote);
  // The remote side of a pair: a remote reader's or a remote writer's announcement.
  using DiscoveredEndpointData = std::variant<zorvane::builtin::topic::SubscriptionBuiltinTopicData,
                                              zorvane::builtin::topic::PublicationBuiltinTopicData>;
  // What the type test of a pair answers; `error` is set when incompatible.
  struct TypeCheck {
    enum class Outcome : std::uint8_t { Compatible, Waiting, Incompatible };
    Outcome outcome = Outcome::Compatible;
    std::optional<RtpsError> error;
  };
  // Decides one pair and applies the decision to `local` (a writer when `local_is_writer`):
  // topic kind, QoS, partitions, then types; a compatible new pair gets its record, a known one
  // that became incompatible loses it, a known compatible one keeps the latest announcement.
  // Incompatibilities are reported through the endpoint's statuses, not the result. Errors:
  // 302 "Participant already dropped"; 201 "Mismatched direction and data type" when `remote`
  // is not of the opposite kind, "Unknown writer type" or "Unknown reader type" for an endpoint
  // of no kind known here; 400 when a local reader's own subscription is not recorded under
  // the remote's topic; and the mirror step's result, which runs unless `mirrored`.
  RtpsResult<void> match_pair(bool local_is_writer,
                              const std::shared_ptr<entities::endpoint::RtpsEndpoint>& local,
                              DiscoveredEndpointData remote, bool mirrored);
  // The mirror step: when `prefix` is this participant's own, its endpoint `id` (a reader when
  // `local_announcement` is a publication, else a writer) is matched with that announcement,
  // mirrored. Ok for a remote prefix; 400 "Local reader should exist since it was found on
  // remote_subscriptions()" (or "Local writer ...") when that endpoint is missing.
  RtpsResult<void> mirror_local_match(const types::GuidPrefix& prefix, const types::EntityId& id,
                                      DiscoveredEndpointData local_announcement);
  // The type test of a pair, whichever of the two is local; `remote` names the remote endpoint.
  // A type the registry cannot resolve yet puts the remote endpoint on hold (one entry and one
  // five-second timer per remote endpoint, the timer re-examining its participant); once the
  // wait is over the pair matches without validation, or is refused when the reader forces
  // validation. The participant gone or a lock broken answers waiting.
  TypeCheck check_types(const zorvane::builtin::topic::PublicationBuiltinTopicData& writer,
                        const zorvane::builtin::topic::SubscriptionBuiltinTopicData& reader,
                        const types::Guid& remote);
  // The unicast locators to store for the remote endpoint `remote`: rewritten to loopback by
  // the same-host rule when SPDP found its participant on this host, unless
  // ZORVANE_DISABLE_SAME_HOST_LOOPBACK is true; unchanged otherwise or once the participant is
  // gone.
  // Ends the wait of `remote` for its type, if it waits.
  void clear_type_wait(const types::Guid& remote);
  // Examines every known endpoint of participant `prefix` again with each local endpoint of its
  // topic: publications with the local readers, then subscriptions with the local writers, not
  // mirrored; results are dropped. Nothing once the participant is gone.
  void rematch_participant(const types::GuidPrefix& prefix);
  static std::vector<types::Locator> filter_same_host_locators(
      const std::weak_ptr<entities::participant::RtpsParticipant>& participant,
      std::vector<types::Locator> locators, const types::Guid& remote);

  // Endpoint announcements.
  // ports::SedpLogic: one DATA of `dispose` to each remote SEDP reader of the kind that
  // `sedp_writer` serves (000003c2: the publications readers 000003c7, 000004c2: the
  // subscriptions readers 000004c7) among the reader proxies of this participant's writer of
  // that id, in proxy order, to the reader's participant ("termination"). Build and send
  // failures are dropped. Success without sending when `participant` has no SEDP logic, or,
  // logged "Invalid sender for SEDP termination: <entity id>", for any other sender. 302 when
  // this logic's participant is gone. Holds the proxy lock only to copy the receivers.
  RtpsResult<void> send_termination(entities::participant::RtpsParticipant& participant,
                                    entities::writer::StatefulWriter& sedp_writer,
                                    const entities::history::SharedCacheChange& dispose) override;
  // Repeats `command` every `period` towards participant `prefix` on behalf of the builtin
  // writer `writer_id`: a repeating timer (one per participant and writer) that posts a copy of
  // it to the participant's sending task, nothing once the participant is gone or stopping.
  // Always succeeds; without a timer service it logs "Failed to acquire timer handler lock for
  // SEDP message sending" and arms nothing.
  RtpsResult<void> schedule_builtin_resend(const types::GuidPrefix& prefix,
                                           const types::EntityId& writer_id,
                                           entities::ports::Duration period,
                                           entities::ports::SendCommand command);
  // The resend a new announcement of SEDP writer `writer_id` arms towards `prefix`: its
  // publications or subscriptions resend every 2 s. Nothing for another writer.
  RtpsResult<void> schedule_announcement_resend(const types::GuidPrefix& prefix,
                                                const types::EntityId& writer_id);
  // Gives the newly matched reliable remote reader `reader` an early HEARTBEAT of `writer`: a
  // one-shot timer after the writer's initial heartbeat delay that posts a preemptive
  // `ReaderHeartbeat`. Nothing when ZORVANE_DISABLE_PREEMPTIVE is true or without a timer
  // service; 302 once the participant is gone.
  RtpsResult<void> arm_preemptive_heartbeat(const entities::writer::StatefulWriter& writer,
                                            const types::Guid& reader);
  // Resends to a new participant, executed by the sending task. The SPDP one sends our
  // announcement while the participant is known and otherwise ends its timer (202 "Data is not
  // set" without message); the SEDP one is `send_resend_heartbeats`.
  RtpsResult<void> resend_spdp_to_participant(
      std::optional<entities::ports::MonotonicInstant> posted_at, entities::ports::Duration period,
      const std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData>& participant_data,
      const entities::ports::SharedMessageBytes& message) override;
  RtpsResult<void> resend_sedp_heartbeat(std::optional<entities::ports::MonotonicInstant> posted_at,
                                         entities::ports::Duration period,
                                         const types::GuidPrefix& prefix,
                                         const types::EntityId& writer_id) override;
  // One HEARTBEAT of builtin writer `writer_id` to each active SEDP reader of participant
  // `prefix` at its unicast UDP or TCP locators, all with the writer's count before the pass
  // (which then grows by one per reader). When no reliable one lacks the writer's highest
  // number nothing is sent and the resend timer goes. True when a send succeeded. 402 "Failed
  // to get reader and writer proxy" for a writer that is not a builtin one of this participant.
  RtpsResult<bool> send_resend_heartbeats(const types::GuidPrefix& prefix,
                                          const types::EntityId& writer_id);

  // The builtin submessages the discovery unicast (or stream) listening task hands over, with
  // the header of their message, on that task's thread.
  // HEARTBEAT: one with the Liveliness flag from a user writer goes to the writer-liveliness
  // logic; otherwise a repeated count is ignored for 200 ms, the proxy of the remote SEDP
  // writer is updated and, unless Final is set and nothing is missing, answered by ACKNACK.
  // ACKNACK: the remote SEDP reader's acknowledgement is raised, the builtin resend to its
  // participant ends once all is acknowledged, and the numbers asked for are answered: GAPs
  // for those no longer in the history, then DATA for the others. One that asks for nothing
  // while it has not acknowledged the last number written, Final not set (a preemptive
  // ACKNACK), is answered by a HEARTBEAT.
  // DATA: by entity ids, type lookup, SPDP (the processing of the discovery threads),
  // publications and subscriptions (see `handle_discovered_writer`) or ignored; a dispose
  // without payload withdraws the endpoint its key hash names, if it is the sender's. A SEDP
  // DATA handled is entered as received in the builtin reader's proxy of the remote writer.
  // GAP: its numbers become irrelevant in the proxy of the remote SEDP writer.
  RtpsResult<void> handle_builtin_heartbeat(const MessageHeader& header,
                                            const messages::submessages::SubmessageHeader& sub,
                                            const messages::submessages::Heartbeat& heartbeat);
  RtpsResult<void> handle_builtin_acknack(const MessageHeader& header,
                                          const messages::submessages::SubmessageHeader& sub,
                                          const messages::submessages::AckNack& acknack);
  RtpsResult<void> handle_builtin_data(const MessageHeader& header,
                                       const messages::submessages::SubmessageHeader& sub,
                                       const messages::submessages::Data& data,
                                       const messages::MessageReceiver& receiver);
  RtpsResult<void> handle_builtin_gap(const MessageHeader& header,
                                      const messages::submessages::SubmessageHeader& sub,
                                      const messages::submessages::Gap& gap);

  // SEDP reception: a DATA of a remote SEDP writer as the DATA handler hands it on.
  struct BuiltinDataContext {
    builtin::BuiltinPair pair;
    // The remote SEDP writer: the sender's prefix with the DATA's writer id.
    types::Guid writer_guid;
    const messages::submessages::Data& data;
    const messages::MessageReceiver& receiver;
    // The DATA's payload, shared with the received message.
    serialize::SharedBytes payload;
    // The inline QoS carries a status info with the disposed or unregistered bit.
    bool dispose = false;
  };
  // A decoded announcement: stored in the participant's table under its topic, reported to the
  // builtin reader and the discovery callback, and matched with each local endpoint of its topic
  // (their errors dropped); a dispose withdraws it instead, but only an endpoint of the sender's
  // own participant. One no newer than the last applied for its endpoint from the same writer
  // (a late repair, a duplicate) changes nothing. DeserializationError (108) for an announcement
  // without topic name or with a zero GUID, which the DATA handler drops unrecorded. For a reader,
  // a local StatefulWriter that matched it and the reader's content filter gets the filter's MD5
  // signature in the reader's proxy.
  RtpsResult<void> handle_discovered_writer(
      const BuiltinDataContext& context,
      zorvane::builtin::topic::PublicationBuiltinTopicData publication);
  RtpsResult<void> handle_discovered_reader(const BuiltinDataContext& context,
                                            builtin::data::DiscoveredReaderData subscription);
  // Enters `sn` as received in `reader`'s proxy of `writer`; the proxy's in-order mark moves
  // on to the first number not yet received (or irrelevant). 402 when `reader` does not match
  // `writer`. A number `kMissingWindow` or more beyond the mark is not entered: the writer
  // sends it again.
  static RtpsResult<void> record_builtin_receipt(entities::reader::StatefulReader& reader,
                                                 const types::Guid& writer,
                                                 types::SequenceNumber sn);
  // Whether an active proxy of participant `prefix` exists among `proxies`, and whether every
  // active reliable one of them acknowledged `sn` (true when there is none).
  struct ParticipantAckedState {
    bool exists = false;
    bool all_acked = true;
    friend bool operator==(const ParticipantAckedState&, const ParticipantAckedState&) = default;
  };
  static ParticipantAckedState participant_acked_state(
      std::span<const entities::writer::ReaderProxy> proxies, const types::GuidPrefix& prefix,
      types::SequenceNumber sn);
  // Stops the resend of builtin writer `writer_id` to participant `prefix` (its timer is
  // removed); nothing without a timer service.
  void cancel_builtin_resend(const types::GuidPrefix& prefix, const types::EntityId& writer_id);
  // Stops the resend of `writer` to `prefix` that a decision covering its numbers up to
  // `covered` found done. An announcement written past `covered` meanwhile may have armed its
  // own resend just before: that one is armed again. `covered` is what the decision read from
  // the history; the writer's own number runs ahead of it.
  void cancel_builtin_resend_up_to(const entities::writer::StatefulWriter& writer,
                                   const types::GuidPrefix& prefix, types::SequenceNumber covered);
  // Type lookup.
  // A request served from the registry (the reply goes to the requester's reply reader), or a
  // reply taken in: dependencies lead to getTypes for what is unknown, types are registered
  // and the replying participant's endpoints examined again. Undecodable payloads and replies
  // to no request of ours are dropped (success). 302 once the participant is gone; otherwise
  // the result of sending the reply or the follow-up request.
  RtpsResult<void> handle_type_lookup_data(const types::GuidPrefix& source,
                                           const messages::submessages::Data& data);
  // After a received announcement: getTypeDependencies for an announced hash identifier whose
  // type the registry lacks, unless the announcement carried the object; getTypes at once when
  // its type information lists no dependencies. Errors are dropped.
  void request_unknown_type(const types::GuidPrefix& remote,
                            const std::optional<xtypes::TypeIdentifier>& type_identifier,
                            bool has_type_object, bool announced_without_dependencies = false);
  // The two requests, sent to `remote`'s request reader as a change of the request writer. At
  // most one request per remote participant and type is outstanding: another is sent only
  // once the first is answered or five seconds old. getTypes with an empty list sends nothing.
  RtpsResult<void> send_get_types(const types::GuidPrefix& remote,
                                  std::span<const xtypes::TypeIdentifier> type_ids);
  RtpsResult<void> send_get_type_dependencies(const types::GuidPrefix& remote,
                                              const xtypes::TypeIdentifier& type_id,
                                              std::span<const std::uint8_t> continuation_point);

 private:
  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const builtin::BuiltinEndpoints builtin_endpoints_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
  const std::shared_ptr<utils::timer::TimerHandler> timer_handler_;
  ThreadSlot multicast_listener_thread_;
  ThreadSlot unicast_listener_thread_;
  const std::shared_ptr<WakerCell> multicast_listener_waker_ = std::make_shared<WakerCell>();
  const std::shared_ptr<WakerCell> unicast_listener_waker_ = std::make_shared<WakerCell>();
  common::Mutexed<PendingTypeRequests> pending_type_requests_;
  common::Mutexed<PendingTypeResolutions> pending_type_resolutions_;
  AnnouncementOrder announcement_order_;
};

// The parse errors of SEDP payloads: DeserializationError (108) "Failed to parse
// DiscoveredWriterData: " (or "DiscoveredReaderData: ") with the decoder's text.
RtpsError parse_error_for_writer_data(const serialize::SerializeError& error);
RtpsError parse_error_for_reader_data(const serialize::SerializeError& error);
// SerializationError (107) "Failed to create SEDP DATA messages: " with the creator's error.
RtpsError data_messages_error(const RtpsError& error);
// The highest number among `cache`'s changes; none when it is empty. The caller holds the
// writer cache's lock.
std::optional<types::SequenceNumber> cache_max_sequence_number_locked(
    const entities::writer::WriterHistoryCache& cache);
// Keeps the type object of a received announcement in the participant's type registry: under
// the hash of its identifier when that is a hash identifier, else under the object's own hash,
// with its minimal form derived where it is complete. Nothing without a type object.
void register_remote_type_object(entities::participant::RtpsParticipant& participant,
                                 const std::optional<xtypes::TypeIdentifier>& type_identifier,
                                 const std::optional<xtypes::TypeObject>& type_object);

// The participant's SEDP logic when it is this folder's; null while the slot is empty or holds
// another implementation.
std::shared_ptr<SedpLogic> sedp_logic_of(const entities::participant::RtpsParticipant& participant);

}  // namespace zorvane::rtps::logic
