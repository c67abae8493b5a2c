/*
 * Decides whether a local and a remote endpoint match and brings the local record into line with
 * the result. match_pair completes the remote announcement, fetches the local one, has decide
 * compare them, and then adds, refreshes or removes the record. If the remote endpoint lives in
 * this same participant, mirror_local_match runs the pair again from the other end, with a flag
 * that stops a third round.
 */
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/log.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/builtin/data/endpoint_qos_compatibility.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/logic/partitions_match.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/sedp_match_internal.hpp"

namespace zorvane::rtps::logic {

namespace {

using entities::participant::RtpsParticipant;
using sedp_match::LocalEndpoint;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;
using Outcome = SedpLogic::TypeCheck::Outcome;

// The local endpoint of a pair as the matcher works on it.
struct MatchSide {
  // The same object as endpoint, seen as its concrete class, which picks the overload that handles
  // the record. The pointers own nothing; the caller's shared_ptr keeps the endpoint alive.
  LocalEndpoint kind;
  entities::endpoint::RtpsEndpoint* endpoint = nullptr;
  // Exactly one of the two is set: where the local endpoint's statuses are counted.
  entities::writer::WriterBase* writer = nullptr;
  entities::reader::ReaderCore* reader = nullptr;
};

// dynamic_cast gives null for a null pointer too, so a missing endpoint ends in identify as a
// DowncastError, like one of an unknown class.
template <class Stateful, class Stateless>
std::optional<LocalEndpoint> concrete_kind(entities::endpoint::RtpsEndpoint* endpoint) {
  if (auto* stateful = dynamic_cast<Stateful*>(endpoint)) return LocalEndpoint{stateful};
  if (auto* stateless = dynamic_cast<Stateless*>(endpoint)) return LocalEndpoint{stateless};
  return std::nullopt;
}

RtpsResult<MatchSide> identify(bool local_is_writer, entities::endpoint::RtpsEndpoint* endpoint) {
  auto kind =
      local_is_writer
          ? concrete_kind<entities::writer::StatefulWriter, entities::writer::StatelessWriter>(
                endpoint)
          : concrete_kind<entities::reader::StatefulReader, entities::reader::StatelessReader>(
                endpoint);
  if (!kind) {
    return rtps_fail(RtpsErrorCode::DowncastError,
                     local_is_writer ? "Unknown writer type" : "Unknown reader type");
  }
  MatchSide side{.kind = *kind, .endpoint = endpoint};
  if (local_is_writer) {
    side.writer = dynamic_cast<entities::writer::WriterBase*>(endpoint);
  } else {
    side.reader = dynamic_cast<entities::reader::ReaderCore*>(endpoint);
  }
  return side;
}

// Writers and readers with a key: the RTPS entity kinds 0x_2 and 0x_7, builtin ones included.
bool is_keyed(const types::Guid& guid) {
  // The upper four bits are dropped: 0x02 and 0xc2 both give 0x02 and count as keyed, while 0x03
  // stays 0x03 and does not.
  const std::uint8_t low = guid.entity_id.entity_kind.value & 0x0f;
  return low == 0x02 || low == 0x07;
}

std::string_view direction_label(const MatchSide& side) {
  return side.writer != nullptr ? "writer->reader" : "reader->writer";
}

// The local endpoint's own announcement: a writer's publication, or the subscription recorded
// for a reader under `topic_name`.
RtpsResult<SedpLogic::DiscoveredEndpointData> own_announcement(const MatchSide& side,
                                                               const RtpsParticipant& participant,
                                                               const std::string& topic_name) {
  if (side.writer != nullptr) {
    auto publication = side.writer->publication_data();
    if (!publication) return tl::unexpected(publication.error());
    return SedpLogic::DiscoveredEndpointData{std::move(*publication)};
  }
  // The lookup uses the remote endpoint's topic name, which match_pair passes in. A local reader
  // recorded under another topic is therefore reported as an error, not as a refused pair.
  const types::Guid guid = side.endpoint->guid();
  auto subscription = participant.local_endpoints().subscription(topic_name, guid);
  if (!subscription) {
    return rtps_fail(RtpsErrorCode::RtpsEntityNotFound,
                     fmt::format("No subscription recorded for local reader {} on topic {}",
                                 types::debug_string(guid), topic_name));
  }
  return SedpLogic::DiscoveredEndpointData{std::move(*subscription)};
}

bool has_record_of(const MatchSide& side, const types::Guid& remote) {
  if (side.writer != nullptr) return side.writer->has_matched_reader(remote);
  return side.reader->has_matched_writer(remote);
}

// The error is set for a refusal; a pair still waiting for its types carries none.
struct Decision {
  Outcome outcome = Outcome::Compatible;
  std::optional<RtpsError> error;
};

Decision incompatible(RtpsErrorCode code, std::string message) {
  return {Outcome::Incompatible, RtpsError(code, std::move(message))};
}

// Topic kind, QoS, partitions and types in that order; the first failing test decides and has
// raised its status on the local endpoint.
Decision decide(SedpLogic& sedp, const MatchSide& side, const PublicationBuiltinTopicData& writer,
                const SubscriptionBuiltinTopicData& reader, const types::Guid& writer_guid,
                const types::Guid& reader_guid, const types::Guid& remote) {
  const std::string_view label = direction_label(side);
  const bool writer_keyed = is_keyed(writer_guid);
  const bool reader_keyed = is_keyed(reader_guid);
  // Needs only the two GUIDs: a writer of kind 0x02 and a reader of kind 0x04 differ here and are
  // refused before any QoS is compared.
  if (writer_keyed != reader_keyed) {
    side.endpoint->notify_status(infrastructure::StatusKind::INCONSISTENT_TOPIC.to_bits(), nullptr);
    return incompatible(RtpsErrorCode::TopicKindIncompatible,
                        fmt::format("[TopicKind mismatch: writer keyed={}, reader keyed={} : {}]",
                                    writer_keyed, reader_keyed, label));
  }
  if (!builtin::data::is_qos_compatible(reader, writer)) {
    // A pair that differs only in its type names names no policy and counts nothing.
    if (auto policy = builtin::data::first_incompatible_qos_policy(reader, writer)) {
      // The writer offers and the reader requests, so the same policy is counted in a different
      // status on each side.
      if (side.writer != nullptr) {
        side.writer->update_offered_incompatible_qos(*policy);
      } else {
        side.reader->update_requested_incompatible_qos(*policy);
      }
    }
    return incompatible(RtpsErrorCode::QosIncompatible, fmt::format("[QoS failed : {}]", label));
  }
  // A partition mismatch changes no status; it shows in the decision alone.
  if (!partitions_match(reader.partition.name, writer.partition.name)) {
    return incompatible(RtpsErrorCode::PartitionIncompatible,
                        fmt::format("[Partition failed : {}]", label));
  }
  // Runs last, since it can note a wait and arm a timer, which a pair already refused on other
  // grounds must not cause. A waiting outcome passes through with no status raised.
  SedpLogic::TypeCheck types = sedp.check_types(writer, reader, remote);
  if (types.outcome == Outcome::Incompatible) {
    if (side.writer != nullptr) {
      side.writer->update_offered_incompatible_type();
    } else {
      side.reader->update_requested_incompatible_type();
    }
  }
  return {types.outcome, std::move(types.error)};
}

void log_stateless_writer_incompatibility(const MatchSide& side, const Decision& decision) {
  // The other endpoint classes are refused without a log entry from here.
  if (!std::holds_alternative<entities::writer::StatelessWriter*>(side.kind)) return;
  ZORVANE_LOG_ERROR(sedp_match::kSedpLogTarget, "StatelessWriter compatibility error -> {}",
                    decision.error ? decision.error->to_string() : std::string());
}

// The lambda names its return type so that it yields a reference into the data. With a plain
// deduced type it would return a copy, and this function a reference to an object already gone.
const types::Guid& guid_of(const SedpLogic::DiscoveredEndpointData& data) {
  return std::visit(
      [](const auto& announcement) -> const types::Guid& { return announcement.endpoint_guid; },
      data);
}

}  // namespace

RtpsResult<void> SedpLogic::match_local_writer(
    const std::shared_ptr<entities::writer::RtpsWriter>& writer,
    zorvane::builtin::topic::SubscriptionBuiltinTopicData remote) {
  return match_pair(true, writer, DiscoveredEndpointData{std::move(remote)}, false);
}

RtpsResult<void> SedpLogic::match_local_reader(
    const std::shared_ptr<entities::reader::RtpsReader>& reader,
    zorvane::builtin::topic::PublicationBuiltinTopicData remote) {
  return match_pair(false, reader, DiscoveredEndpointData{std::move(remote)}, false);
}

// Success means the pair was worked through, not that it matched: a refusal or an open type check
// returns no error. Errors come from a missing participant, a wrong pairing of direction and data,
// an unknown endpoint class, or a missing announcement or counterpart.
RtpsResult<void> SedpLogic::match_pair(
    bool local_is_writer, const std::shared_ptr<entities::endpoint::RtpsEndpoint>& local,
    DiscoveredEndpointData remote, bool mirrored) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(participant.error());
  const bool remote_is_reader = std::holds_alternative<SubscriptionBuiltinTopicData>(remote);
  // The std::get calls below rely on this test: they would throw on the wrong alternative.
  if (local_is_writer != remote_is_reader) {
    return rtps_fail(RtpsErrorCode::DowncastError, "Mismatched direction and data type");
  }
  auto side = identify(local_is_writer, local.get());
  if (!side) return tl::unexpected(side.error());

  // The decision works on this completed copy, and a new record stores it.
  std::visit(
      [&](auto& announcement) {
        entities::participant::fill_default_unicast_locators(announcement, **participant);
      },
      remote);
  const types::Guid remote_guid = guid_of(remote);
  const std::string topic_name =
      std::visit([](const auto& announcement) { return announcement.topic_name; }, remote);

  auto own = own_announcement(*side, **participant, topic_name);
  if (!own) return tl::unexpected(own.error());
  const bool known = has_record_of(*side, remote_guid);
  const types::Guid local_guid = side->endpoint->guid();

  Decision decision;
  // decide takes the publication first whatever the direction, so the arguments swap places. The
  // remote GUID comes last both times, because type waits are kept by remote endpoint.
  if (local_is_writer) {
    decision = decide(*this, *side, std::get<PublicationBuiltinTopicData>(*own),
                      std::get<SubscriptionBuiltinTopicData>(remote), local_guid, remote_guid,
                      remote_guid);
  } else {
    decision =
        decide(*this, *side, std::get<PublicationBuiltinTopicData>(remote),
               std::get<SubscriptionBuiltinTopicData>(*own), remote_guid, local_guid, remote_guid);
  }

  // A refusal removes an existing record. A known pair that is compatible or still waiting for
  // types keeps its record and gets the new announcement. A new pair gets a record only when
  // compatible; while it waits, no record is made until it is matched again.
  if (decision.outcome == Outcome::Incompatible) {
    log_stateless_writer_incompatibility(*side, decision);
    if (known) sedp_match::remove_matched_record(**participant, side->kind, remote_guid);
  } else if (known) {
    sedp_match::replace_stored_announcement(side->kind, remote);
  } else if (decision.outcome == Outcome::Compatible) {
    sedp_match::add_matched_record(*this, **participant, side->kind, remote);
  }

  // Without this stop two local endpoints would mirror each other without end.
  if (mirrored) return {};
  // Read again: the paths above may have run listeners that changed it.
  auto announcement = own_announcement(*side, **participant, topic_name);
  if (!announcement) return tl::unexpected(announcement.error());
  // Runs after each outcome, a refusal included, so the other endpoint makes its own decision and
  // raises its own statuses. The first side's result stands even if this fails.
  return mirror_local_match(remote_guid.prefix, remote_guid.entity_id, std::move(*announcement));
}

RtpsResult<void> SedpLogic::mirror_local_match(const types::GuidPrefix& prefix,
                                               const types::EntityId& id,
                                               DiscoveredEndpointData local_announcement) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(participant.error());
  // A remote endpoint of another participant has no counterpart here, and that counts as success.
  if (prefix != (*participant)->guid_prefix()) return {};
  // The announcement is the first side's. A publication means that side was a writer, so its
  // counterpart is looked up among the readers, and the other way round.
  if (std::holds_alternative<PublicationBuiltinTopicData>(local_announcement)) {
    auto reader = (*participant)->local_endpoints().reader(id);
    if (!reader) {
      return rtps_fail(RtpsErrorCode::RtpsEntityNotFound,
                       "Local reader should exist since it was found on remote_subscriptions()");
    }
    return match_pair(false, reader, std::move(local_announcement), true);
  }
  auto writer = (*participant)->local_endpoints().writer(id);
  if (!writer) {
    return rtps_fail(RtpsErrorCode::RtpsEntityNotFound,
                     "Local writer should exist since it was found on remote_subscriptions()");
  }
  return match_pair(true, writer, std::move(local_announcement), true);
}

}  // namespace zorvane::rtps::logic
