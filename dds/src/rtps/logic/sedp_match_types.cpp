/*
 * Checks whether a writer's and a reader's types fit, and holds back the answer while it is still
 * open. The first open answer for a remote GUID notes the time and arms a timer; its callback
 * matches the remote participant's recorded endpoints again, which leads back to check_types. The
 * wait ends with a firm answer or after five seconds. Type objects received from remote
 * participants go into the registry that check_types reads.
 */
#include <chrono>
#include <utility>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/clock.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "utils/timer/timer_callback.hpp"
#include "utils/timer/timer_handler.hpp"
#include "xtypes/type_compatibility.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::rtps::logic {

namespace {

// Timer kind 17: the end of one remote endpoint's wait for its type.
constexpr std::uint8_t kTypeWaitTimer = 17;
// Serves as both the timer's delay and the limit on the wait. A wait noted at 100 s is still
// waiting at 103 s and is settled by the check that the timer causes at 105 s or later.
constexpr std::chrono::nanoseconds kTypeWait = std::chrono::seconds(5);

using Outcome = SedpLogic::TypeCheck::Outcome;

SedpLogic::TypeCheck waiting() { return {Outcome::Waiting, std::nullopt}; }

SedpLogic::TypeCheck incompatible(std::string_view text) {
  return {Outcome::Incompatible, RtpsError(RtpsErrorCode::QosIncompatible, std::string(text))};
}

}  // namespace

SedpLogic::TypeCheck SedpLogic::check_types(
    const zorvane::builtin::topic::PublicationBuiltinTopicData& writer,
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& reader,
    const types::Guid& remote) {
  const auto participant = participant_.lock();
  if (!participant) return waiting();
  // Read access to the registry ends with this lambda, before the lock on the waits is taken.
  const auto answer = [&] {
    const auto registry = participant->type_registry()->read();
    return xtypes::check_type_compatibility(writer.type_identifier, reader.type_identifier,
                                            writer.type_object, reader.type_object,
                                            reader.type_consistency_enforcement, *registry);
  }();
  if (answer.is_compatible()) {
    clear_type_wait(remote);
    return {};
  }
  if (answer.is_incompatible()) {
    clear_type_wait(remote);
    return incompatible("[Type compatibility failed]");
  }

  const auto now = common::clock().monotonic();
  {
    auto pending = pending_type_resolutions_.lock();
    if (const auto since = pending->find(remote); since != pending->end()) {
      if (now - since->second < kTypeWait) return waiting();
      pending->erase(since);
      // The lock is released here, so the map must not be touched below; both ways out return at
      // once. An unresolved type then passes unless the reader forces validation.
      pending.unlock();
      if (reader.type_consistency_enforcement.force_type_validation) {
        return incompatible("[Type resolution timed out with force_type_validation]");
      }
      return {};
    }
    // Reached only when no wait is noted yet, so one wait arms one timer.
    pending->emplace(remote, now);
  }
  if (timer_handler_) {
    // Held weakly: a pending wait must not keep the logic alive.
    auto callback =
        utils::timer::make_timer_callback([weak = weak_from_this(), prefix = remote.prefix] {
          if (const auto sedp = weak.lock()) sedp->rematch_participant(prefix);
        });
    timer_handler_->add(utils::timer::TimerKey::guid(kTypeWaitTimer, remote), kTypeWait,
                        std::move(callback), false);
  }
  return waiting();
}

void SedpLogic::clear_type_wait(const types::Guid& remote) {
  pending_type_resolutions_.lock()->erase(remote);
}

// Puts each recorded endpoint of the participant through match_pair again, against the local
// endpoints on its topic. Pairs that have a record are only refreshed or removed, so a repeat does
// not count them twice, and one failing pair does not stop the rest.
void SedpLogic::rematch_participant(const types::GuidPrefix& prefix) {
  const auto participant = participant_.lock();
  if (!participant) return;
  const auto& endpoints = participant->local_endpoints();
  for (const auto& [topic, guid] : endpoints.publications_of(prefix)) {
    const auto publication = endpoints.publication(topic, guid);
    if (!publication) continue;
    for (const auto& reader : endpoints.readers_on(topic)) {
      (void)match_pair(false, reader, DiscoveredEndpointData{*publication}, false);
    }
  }
  for (const auto& [topic, guid] : endpoints.subscriptions_of(prefix)) {
    const auto subscription = endpoints.subscription(topic, guid);
    if (!subscription) continue;
    for (const auto& writer : endpoints.writers_on(topic)) {
      (void)match_pair(true, writer, DiscoveredEndpointData{*subscription}, false);
    }
  }
}

void register_remote_type_object(entities::participant::RtpsParticipant& participant,
                                 const std::optional<xtypes::TypeIdentifier>& type_identifier,
                                 const std::optional<xtypes::TypeObject>& type_object) {
  // An identifier without an object registers nothing; an object without an identifier goes in
  // under a default one.
  if (!type_object) return;
  const std::pair<xtypes::TypeIdentifier, xtypes::TypeObject> received[] = {
      {type_identifier.value_or(xtypes::TypeIdentifier{}), *type_object}};
  auto registry = participant.type_registry()->write();
  (void)registry->register_remote_type_objects(received);
}

}  // namespace zorvane::rtps::logic
