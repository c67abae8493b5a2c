/*
 * Fetches types that remote participants announce but the local registry lacks, and answers the
 * same questions from them. A request is noted in the pending table under its change's sequence
 * number; a reply is matched to that entry and removes it. Dependency replies lead to requests for
 * the types themselves, and type replies fill the registry, ask for dependencies still missing and
 * rematch the sender. Locks on the registry and the pending table are released before the next
 * message is sent, because sending a request takes the pending lock again.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/builtin_data_sending.hpp"
#include "rtps/logic/sedp_type_lookup_internal.hpp"
#include "rtps/messages/submessages/data.hpp"

namespace zorvane::rtps::logic {

namespace {

using builtin::BuiltinEndpoints;
using entities::participant::RtpsParticipant;
using xtypes::TypeIdentifier;

// An unanswered request stops holding back another for the same type after this long, the
// time a match waits for its types.
constexpr std::chrono::nanoseconds kRequestLifetime = std::chrono::seconds(5);

// Remote, kind and hash must all agree, so the same hash under another kind counts as a different
// request. Whether the entry asked for the type or for its dependencies is not compared.
bool asks_about(const SedpLogic::PendingTypeRequest& entry, const types::GuidPrefix& remote,
                const TypeIdentifier& id) {
  return entry.remote == remote && entry.type_kind == static_cast<std::uint8_t>(id.kind()) &&
         std::equal(entry.type_hash.begin(), entry.type_hash.end(), id.hash().begin());
}

// Rebuilds the identifier from the kind and hash kept in the entry. A kind other than
// `MinimalTypeId` comes back as complete.
TypeIdentifier identifier_of(const SedpLogic::PendingTypeRequest& entry) {
  xtypes::EquivalenceHash hash;
  std::copy(entry.type_hash.begin(), entry.type_hash.end(), hash.begin());
  return entry.type_kind == static_cast<std::uint8_t>(TypeIdentifier::Kind::MinimalTypeId)
             ? TypeIdentifier::minimal(hash)
             : TypeIdentifier::complete(hash);
}

// Sends a type lookup call unless one about the same type is already waiting on that remote.
// `asked` stands for the whole call in the pending table, both for holding back duplicates and for
// checking the reply.
RtpsResult<void> send_request(SedpLogic& sedp, const types::GuidPrefix& remote,
                              xtypes::TypeLookupCall call, const TypeIdentifier& asked) {
  auto participant = sedp.participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const auto now = common::clock().monotonic();
  {
    auto pending = sedp.pending_type_requests().lock();
    // Old entries go first, so that an expired one cannot hold back its own successor. A request
    // sent at 10 s still blocks another at 14.9 s; at 15 s the difference reaches the 5 s lifetime
    // and it is erased.
    std::erase_if(*pending,
                  [&](const auto& item) { return now - item.second.sent >= kRequestLifetime; });
    for (const auto& [sn, entry] : *pending) {
      // A request held back counts as success: the one already under way is expected to bring the
      // answer.
      if (asks_about(entry, remote, asked)) return {};
    }
  }
  SedpLogic::PendingTypeRequest entry{.remote = remote,
                                      .type_kind = static_cast<std::uint8_t>(asked.kind()),
                                      .type_hash = {},
                                      .sent = now};
  std::copy(asked.hash().begin(), asked.hash().end(), entry.type_hash.begin());
  // The request id is the change's own identity, known once its number is taken.
  const entities::writer::PayloadProducer producer =
      [&sedp, entry, call = std::move(call)](const types::Guid& writer, types::SequenceNumber sn) {
        // Entered while the change is still being made, before it can be sent, so even a very
        // quick reply finds its entry.
        sedp.pending_type_requests().lock()->insert_or_assign(sn, entry);
        const xtypes::TypeLookupRequest request{"", {writer, sn}, call};
        return request.serialize();
      };
  return send_type_lookup_change(
      sedp, **participant,
      (*participant)->builtin_endpoints().pair(BuiltinEndpoints::kTypeLookupRequests), producer,
      remote, builtin::kTypeLookupRequestReaderId);
}

// Either table is enough, whatever kind the identifier has. An identifier without a hash is never
// known, so callers that must tell the two cases apart test `is_hashed` themselves.
bool known(const xtypes::TypeRegistry& registry, const TypeIdentifier& id) {
  return id.is_hashed() && (registry.complete_objects().contains(id.hash()) ||
                            registry.minimal_objects().contains(id.hash()));
}

// The receipt is recorded in our reader of the pair first; an undecodable payload gives none.
template <class Payload>
std::optional<Payload> receive_payload(RtpsParticipant& participant, BuiltinEndpoints::Pair pair,
                                       const types::GuidPrefix& source,
                                       const messages::submessages::Data& data) {
  (void)SedpLogic::record_builtin_receipt(*participant.builtin_endpoints().pair(pair).reader,
                                          {source, data.writer_id}, data.writer_sn);
  auto decoded = Payload::deserialize(data.serialized_payload.view());
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

// Answers a remote's request from the local type registry and addresses the reply to that remote
// alone. A request that cannot be decoded gets no reply and is not an error.
RtpsResult<void> serve_request(SedpLogic& sedp, RtpsParticipant& participant,
                               const types::GuidPrefix& source,
                               const messages::submessages::Data& data) {
  const auto request = receive_payload<xtypes::TypeLookupRequest>(
      participant, BuiltinEndpoints::kTypeLookupRequests, source, data);
  if (!request) return {};
  // The request's id is echoed back, because the asking side finds its pending entry by it.
  xtypes::TypeLookupReply reply{.result = {}, .related_request_id = request->request_id};
  {
    // The read lock covers only the collecting; the reply is serialized and sent after it is
    // released.
    const auto registry = participant.type_registry()->read();
    if (const auto* get = std::get_if<xtypes::TypeLookupCall::GetTypes>(&request->call.value)) {
      reply.result.value = collect_type_objects(*registry, get->type_ids);
    } else {
      const auto& deps = std::get<xtypes::TypeLookupCall::GetTypeDependencies>(request->call.value);
      reply.result.value =
          collect_type_dependencies(*registry, deps.type_ids, deps.continuation_point);
    }
  }
  // The reply is serialized once up front. Unlike a request it does not carry its own change's
  // identity, so the producer ignores both arguments.
  const entities::writer::PayloadProducer producer =
      [bytes = reply.serialize()](const types::Guid&, types::SequenceNumber) { return bytes; };
  return send_type_lookup_change(
      sedp, participant, participant.builtin_endpoints().pair(BuiltinEndpoints::kTypeLookupReplies),
      producer, source, builtin::kTypeLookupReplyReaderId);
}

// Both results are already computed when this is called, so neither step is skipped because the
// other failed; only the earlier error is passed on.
RtpsResult<void> first_failure(RtpsResult<void> a, RtpsResult<void> b) { return a ? b : a; }

// Asks for the types behind a dependency reply. For a request about T whose only page lists A, B
// and A again, with B registered, `unknown` becomes [A] and then [A, T], which goes out as one
// getTypes call.
RtpsResult<void> take_dependencies(SedpLogic& sedp, RtpsParticipant& participant,
                                   const types::GuidPrefix& source,
                                   const SedpLogic::PendingTypeRequest& entry,
                                   const xtypes::TypeLookupReturn::Dependencies& result) {
  std::vector<TypeIdentifier> unknown;
  {
    const auto registry = participant.type_registry()->read();
    for (const auto& dep : result.dependent_typeids) {
      // Identifiers without a hash cannot be looked up, and the search in `unknown` keeps a
      // repeated dependency from being asked for twice.
      if (dep.type_id.is_hashed() && !known(*registry, dep.type_id) &&
          std::find(unknown.begin(), unknown.end(), dep.type_id) == unknown.end()) {
        unknown.push_back(dep.type_id);
      }
    }
  }
  const TypeIdentifier asked = identifier_of(entry);
  RtpsResult<void> next{};
  // A continuation point means that more pages follow, so the next one is requested. The asked
  // type itself is added only on the last page, and only if the list does not hold it yet.
  if (!result.continuation_point.empty()) {
    next = sedp.send_get_type_dependencies(source, asked, result.continuation_point);
  } else if (std::find(unknown.begin(), unknown.end(), asked) == unknown.end()) {
    unknown.push_back(asked);
  }
  return first_failure(std::move(next), sedp.send_get_types(source, unknown));
}

// Registers the received types and then asks the same remote for the complete objects of
// dependencies that are still missing. The chain ends when a reply leaves nothing missing, as an
// empty list sends no request.
RtpsResult<void> take_types(SedpLogic& sedp, RtpsParticipant& participant,
                            const types::GuidPrefix& source,
                            const xtypes::TypeLookupReturn::Types& result) {
  std::vector<TypeIdentifier> missing;
  {
    std::vector<std::pair<TypeIdentifier, xtypes::TypeObject>> received;
    received.reserve(result.types.size());
    for (const auto& pair : result.types)
      received.emplace_back(pair.type_identifier, pair.type_object);
    // One write lock spans registering, linking and the search for gaps. The whole batch must be
    // registered before the search, or types that arrived together would be reported as missing
    // from each other.
    auto registry = participant.type_registry()->write();
    (void)registry->register_remote_type_objects(received);
    for (const auto& link : result.complete_to_minimal) {
      // A link is taken only in the order complete, then minimal; a pair the other way round or of
      // other kinds is passed over.
      if (link.type_identifier1.kind() == TypeIdentifier::Kind::CompleteTypeId &&
          link.type_identifier2.kind() == TypeIdentifier::Kind::MinimalTypeId) {
        registry->link_hashes(link.type_identifier1.hash(), link.type_identifier2.hash());
      }
    }
    for (const auto& [id, object] : received) {
      if (!id.is_hashed()) continue;
      for (const auto& hash : registry->missing_dependencies(id.hash())) {
        const TypeIdentifier dep = TypeIdentifier::complete(hash);
        if (std::find(missing.begin(), missing.end(), dep) == missing.end()) missing.push_back(dep);
      }
    }
  }
  auto asked = sedp.send_get_types(source, missing);
  // Run after the registration so that matching can use the new types, and also when the follow-up
  // request failed. That failure is still what the caller gets.
  sedp.rematch_participant(source);
  return asked;
}

// Whether a reply carries the very type the entry asked for. A dependency reply never does, since
// it holds identifiers of other types and no type objects, so it needs the right writer in its
// related request id.
bool answers(const xtypes::TypeLookupReply& reply, const SedpLogic::PendingTypeRequest& entry) {
  const auto* types = std::get_if<xtypes::TypeLookupReturn::Types>(&reply.result.value);
  if (types == nullptr) return false;
  const TypeIdentifier asked = identifier_of(entry);
  return std::any_of(types->types.begin(), types->types.end(),
                     [&](const auto& pair) { return pair.type_identifier == asked; });
}

// A reply counts only from the participant the request went to: every participant's reply
// writer also reaches the others, and a stray reply must not end or answer the real one.
// Some peers name another writer than our request writer in the related request id (their own
// reply writer, its words swapped) and keep only the sequence number: such a reply counts when
// it carries the very type the request with that number asked of that participant.
RtpsResult<void> take_reply(SedpLogic& sedp, RtpsParticipant& participant,
                            const types::GuidPrefix& source,
                            const messages::submessages::Data& data) {
  const auto reply = receive_payload<xtypes::TypeLookupReply>(
      participant, BuiltinEndpoints::kTypeLookupReplies, source, data);
  if (!reply) return {};
  const types::Guid request_writer{participant.guid_prefix(), builtin::kTypeLookupRequestWriterId};
  const bool ours = reply->related_request_id.writer_guid == request_writer;
  std::optional<SedpLogic::PendingTypeRequest> entry;
  {
    // Looking up, checking and erasing happen under one lock, so two replies cannot both take the
    // same entry.
    auto pending = sedp.pending_type_requests().lock();
    const auto found = pending->find(reply->related_request_id.sequence_number);
    // An unknown number or another sender is ignored as success, and an entry that belongs to
    // someone else stays for its real reply. An entry past its lifetime still accepts a reply
    // until a later request sweeps it out.
    if (found == pending->end() || found->second.remote != source) return {};
    if (!ours && !answers(*reply, found->second)) return {};
    entry = found->second;
    // Erased before the reply is acted on: the follow-up may ask the same remote about the same
    // type, and an entry left here would hold it back as a duplicate.
    pending->erase(found);
  }
  if (const auto* deps =
          std::get_if<xtypes::TypeLookupReturn::Dependencies>(&reply->result.value)) {
    return take_dependencies(sedp, participant, source, *entry, *deps);
  }
  return take_types(sedp, participant, source,
                    std::get<xtypes::TypeLookupReturn::Types>(reply->result.value));
}

}  // namespace

// The common way out for requests and replies: the change is created, added to the writer's
// history and only then sent to `destination`. The producer gets the writer's GUID and the new
// sequence number, which is how a request can contain its own id.
RtpsResult<void> send_type_lookup_change(SedpLogic& sedp, RtpsParticipant& participant,
                                         const builtin::BuiltinPair& pair,
                                         const entities::writer::PayloadProducer& producer,
                                         const types::GuidPrefix& destination,
                                         const types::EntityId& reader_id) {
  auto change = std::make_shared<const entities::history::CacheChange>(
      pair.writer->new_change_with(entities::history::ChangeKind::Alive, types::InstanceHandle{},
                                   types::RtpsTime::now(), producer));
  (void)pair.writer->writer_cache()->lock()->add_change_builtin(change, *pair.writer);
  return send_builtin_data_to_participant(sedp, participant, change, destination, reader_id,
                                          pair.writer->guid().entity_id);
}

// An empty list sends nothing and succeeds, which callers rely on when nothing is missing. Only
// the first identifier is noted as pending, so the order of the list decides which request counts
// as a duplicate.
RtpsResult<void> SedpLogic::send_get_types(const types::GuidPrefix& remote,
                                           std::span<const TypeIdentifier> type_ids) {
  if (type_ids.empty()) return {};
  return send_request(*this, remote,
                      {xtypes::TypeLookupCall::GetTypes{{type_ids.begin(), type_ids.end()}}},
                      type_ids.front());
}

// An empty continuation point asks for the first page; a later page passes on the one from the
// previous reply.
RtpsResult<void> SedpLogic::send_get_type_dependencies(
    const types::GuidPrefix& remote, const TypeIdentifier& type_id,
    std::span<const std::uint8_t> continuation_point) {
  return send_request(*this, remote,
                      {xtypes::TypeLookupCall::GetTypeDependencies{
                          {type_id}, {continuation_point.begin(), continuation_point.end()}}},
                      type_id);
}

// Starts the lookup for an announced type. Nothing is asked if the object came with the
// announcement, if the identifier is absent or has no hash, or if the registry already holds it.
// Failures are dropped, so the announcement itself is not affected.
void SedpLogic::request_unknown_type(const types::GuidPrefix& remote,
                                     const std::optional<TypeIdentifier>& type_identifier,
                                     bool has_type_object, bool announced_without_dependencies) {
  if (has_type_object || !type_identifier || !type_identifier->is_hashed()) return;
  if (const auto participant = participant_.lock()) {
    if (known(*participant->type_registry()->read(), *type_identifier)) return;
  }
  // A type announced with no dependencies has none to ask for: its object is asked for at
  // once. Some peers answer getTypes only, and the getTypes chain fetches any dependency the
  // registration then finds missing anyway.
  if (announced_without_dependencies) {
    (void)send_get_types(remote, std::vector<TypeIdentifier>{*type_identifier});
    return;
  }
  (void)send_get_type_dependencies(remote, *type_identifier, {});
}

// Splits type lookup DATA by its writer. Whatever does not come from the request writer is treated
// as a reply, so the caller must pass only DATA of the two type lookup writers.
RtpsResult<void> SedpLogic::handle_type_lookup_data(const types::GuidPrefix& source,
                                                    const messages::submessages::Data& data) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  if (data.writer_id == builtin::kTypeLookupRequestWriterId) {
    return serve_request(*this, **participant, source, data);
  }
  return take_reply(*this, **participant, source, data);
}

}  // namespace zorvane::rtps::logic
