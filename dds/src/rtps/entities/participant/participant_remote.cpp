/*
 * Tears down what a participant holds for a remote participant that is gone, and completes the
 * locators of remote endpoints. Removal starts by taking the record out of the directory. That
 * record decides whether anything else happens, and its locators are needed again at the end to
 * drop the transport peers. In between, the prefix is cleared from the builtin endpoints, the
 * endpoint store, the timers and the protocol logics. Endpoint failures are gathered on the way
 * and answered last, so they don't stop the later steps.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "types/guid_prefix.hpp"
#include "utils/timer/timer_handler.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

// The timer kind of the builtin writers' per-remote-participant timers.
constexpr std::uint8_t kRemoteParticipantTimerKind = 14;

// The builtin writers that keep a timer per remote participant, in the order they go.
constexpr std::array<types::EntityId, 4> kRemoteTimerWriters{
    builtin::data::kSpdpWriterId,
    builtin::kSedpPublicationsWriterId,
    builtin::kSedpSubscriptionsWriterId,
    builtin::kSedpTopicsWriterId,
};

// Keeps the first error and appends the messages of the later ones, so that a removal that
// goes on after a failure still reports every failure.
class ErrorCollector {
 public:
  // With failures "a", "b" and "c", first_ holds "a" and later_ grows to "; b; c", so the answer
  // reads "a; b; c" under the code of "a". Successes leave no trace.
  void add(RtpsResult<void> result) {
    if (result) return;
    if (!first_) {
      first_ = std::move(result.error());
      return;
    }
    later_ += "; ";
    later_ += result.error().message();
  }

  RtpsResult<void> result() && {
    if (!first_) return {};
    // A lone error goes out unchanged; a new one is built only when there are messages to append.
    if (later_.empty()) return tl::unexpected(std::move(*first_));
    return tl::unexpected(RtpsError(first_->code(), first_->message() + later_));
  }

 private:
  std::optional<RtpsError> first_;
  std::string later_;
};

}  // namespace

RtpsResult<void> RtpsParticipant::remove_remote_participant(const types::GuidPrefix& prefix) {
  // Taking the record is one step under the directory's lock, so of two threads removing the same
  // prefix just one gets it and goes on; the other returns success at once.
  const auto record = remote_participants_.remove(prefix);
  if (!record) return {};

  remove_remote_participant_endpoints(builtin_endpoints_, prefix);

  // Every endpoint is forgotten even after one fails: what is left matched would keep
  // receiving from, or sending to, a participant that is gone.
  ErrorCollector errors;
  for (const auto& [topic_name, writer] : local_endpoints_.publications_of(prefix)) {
    errors.add(forget_writer(writer, topic_name));
  }
  for (const auto& [topic_name, reader] : local_endpoints_.subscriptions_of(prefix)) {
    errors.add(forget_reader(reader, topic_name));
  }

  // The key joins the remote prefix with the entity id of a local builtin writer, which keeps the
  // timers of different remote participants apart. An absent timer service skips the step without
  // an error.
  if (auto timers = services_->timer_service()) {
    for (const types::EntityId& writer_id : kRemoteTimerWriters) {
      timers->remove(utils::timer::TimerKey::guid(kRemoteParticipantTimerKind,
                                                  types::Guid{prefix, writer_id}));
    }
  }

  // Taking the record left the state entry in place, so it has to be dropped here or it would
  // outlive the participant.
  remote_participants_.remove_state(prefix);
  if (auto spdp = spdp_logic_.get()) spdp->forget_participant(prefix);
  if (auto sedp = sedp_logic_.get()) sedp->forget_participant(prefix);
  if (auto user = services_->user_logic()) user->forget_participant(prefix);

  if (auto peers = transport_.get()) {
    // The record is const, so its lists are copied: 2 metatraffic and 1 default locator reach the
    // transport as one list of 3.
    std::vector<types::Locator> locators = record->metatraffic_unicast_locator_list;
    locators.insert(locators.end(), record->default_unicast_locator_list.begin(),
                    record->default_unicast_locator_list.end());
    peers->remove_remote_locators(locators);
  }
  return std::move(errors).result();
}

// Works on the endpoints passed in and needs no participant. Each pair is cleared in both
// directions: its writer stops serving the remote readers, and its reader lets go of the remote
// writers.
void RtpsParticipant::remove_remote_participant_endpoints(
    const builtin::BuiltinEndpoints& endpoints, const types::GuidPrefix& prefix) {
  using Pair = builtin::BuiltinEndpoints::Pair;
  endpoints.spdp_writer()->remove_reader_proxies(prefix);
  for (Pair both : {Pair::kSedpPublications, Pair::kSedpSubscriptions, Pair::kSedpTopics,
                    Pair::kParticipantMessages}) {
    endpoints.pair(both).writer->drop_readers_of(prefix);
    endpoints.pair(both).reader->drop_writers_of(prefix);
  }
  for (Pair type_lookup : {Pair::kTypeLookupRequests, Pair::kTypeLookupReplies}) {
    endpoints.pair(type_lookup).writer->drop_readers_of(prefix);
  }
  for (Pair type_lookup : {Pair::kTypeLookupRequests, Pair::kTypeLookupReplies}) {
    endpoints.pair(type_lookup).reader->drop_writers_of(prefix);
  }
}

void fill_default_unicast_locators(zorvane::builtin::topic::EndpointBuiltinTopicData& record,
                                   const RtpsParticipant& participant) {
  // Locators the endpoint announced itself take precedence; the participant's defaults are not
  // mixed in with them.
  if (!record.unicast_locator_list.empty()) return;
  const auto remote = participant.remote_participant_proxy_data(record.endpoint_guid.prefix);
  if (!remote) return;
  auto& unicast = record.unicast_locator_list;
  for (const types::Locator& locator : remote->default_unicast_locator_list) {
    // The search covers what this loop has already added, so defaults A, B, A end up as A, B.
    if (std::find(unicast.begin(), unicast.end(), locator) == unicast.end()) {
      unicast.push_back(locator);
    }
  }
}

}  // namespace zorvane::rtps::entities::participant
