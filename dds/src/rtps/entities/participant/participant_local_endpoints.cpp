// The participant's own endpoints: a local writer's registration, and the removal of a local
// writer or reader with its SEDP dispose.
#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "types/rtps_time.hpp"
#include "utils/notify/guarded_invocation.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

constexpr std::string_view kRemovalLogTarget = "zorvane::rtps::entities::participant";
constexpr auto kProcessingPoll = std::chrono::microseconds(50);
constexpr auto kProcessingWaitLimit = std::chrono::seconds(5);

namespace topic = zorvane::builtin::topic;

// Keeps the first error of a removal; the later steps still run.
void keep_first(std::optional<RtpsError>& first, RtpsResult<void> result) {
  if (!result && !first) first = std::move(result.error());
}

RtpsResult<void> answer(std::optional<RtpsError> first) {
  if (first) return tl::unexpected(std::move(*first));
  return {};
}

// The endpoint GUID an SEDP announcement in the cache carries; none when it does not decode.
template <class Record>
std::optional<types::Guid> announced_guid(const history::CacheChange& change) {
  auto record = Record::from_parameter_list(change.data_payload.bytes());
  if (!record) return std::nullopt;
  return record->endpoint_guid;
}

// Replaces the endpoint's announcements in the SEDP writer `pair` by a dispose and sends it to
// the matched remote readers. A send error is logged and answered; the cache is left consistent
// either way.
template <class Record>
RtpsResult<void> dispose_announcement(RtpsParticipant& participant,
                                      builtin::BuiltinEndpoints::Pair pair,
                                      const types::Guid& endpoint) {
  const auto& sedp_writer = participant.builtin_endpoints().pair(pair).writer;
  auto dispose = std::make_shared<const history::CacheChange>(
      sedp_writer->new_change(history::ChangeKind::NotAliveDisposedUnregistered, {},
                              types::InstanceHandle::from_guid(endpoint), types::RtpsTime::now()));
  {
    auto cache = sedp_writer->writer_cache()->lock();
    std::vector<history::SharedCacheChange> announcements;
    for (const auto& [sn, change] : cache->changes()) {
      if (announced_guid<Record>(*change) == endpoint) announcements.push_back(change);
    }
    for (auto& change : announcements) cache->remove_change(std::move(change));
    (void)cache->add_change_builtin(dispose, *sedp_writer);
  }
  auto sedp = participant.sedp_logic();
  if (!sedp) return {};
  auto sent = sedp->send_termination(participant, *sedp_writer, dispose);
  if (!sent) {
    ZORVANE_LOG_ERROR(kRemovalLogTarget, "Failed to send the termination of {}: {}",
                      types::debug_string(endpoint), sent.error().to_string());
  }
  return sent;
}

// Deliveries that took the reader before it left the store may still run; a listener of the
// reader itself would wait for its own delivery, so it does not wait.
void wait_for_deliveries(const reader::RtpsReader& reader) {
  if (utils::notify::in_listener()) return;
  const auto start = common::clock().monotonic();
  while (reader.processing_count() != 0) {
    if (common::clock().monotonic() - start >= kProcessingWaitLimit) return;
    std::this_thread::sleep_for(kProcessingPoll);
  }
}

// Takes the endpoint's timers off the participant's timer service, which is the participant's
// own, never one looked up or made: a removal after the participant stopped starts no thread.
void remove_timers_of(ports::ParticipantServices& services, const types::EntityId& id) {
  if (auto timers = services.timer_service()) timers->remove_entity(id);
}

}  // namespace

RtpsResult<void> RtpsParticipant::register_local_writer(
    std::string_view topic_name, std::shared_ptr<writer::RtpsWriter> writer) {
  const types::Guid guid = writer->guid();
  auto liveliness = writer->liveliness_qos();
  local_endpoints_.add_writer(topic_name, std::move(writer));
  if (!liveliness) return tl::unexpected(std::move(liveliness.error()));
  // Builtin writers assert their liveliness through the participant, not one by one.
  if (guid.entity_id.entity_kind.value > 0x0f) return {};
  if (auto wlp = services_->wlp_logic())
    (void)wlp->register_local_writer(guid, liveliness->kind, liveliness->lease_duration);
  return {};
}

RtpsResult<void> RtpsParticipant::remove_local_writer(std::string_view topic_name,
                                                      const types::EntityId& id) {
  std::optional<RtpsError> first;
  const types::Guid guid{guid_.prefix, id};
  if (auto writer = local_endpoints_.writer(id)) {
    // What a burst of writes left waiting goes out while the writer is still matched.
    (void)writer->writer_cache()->lock()->send_scheduled(*writer);
    const types::Guid writer_guid = writer->guid();
    if (auto wlp = services_->wlp_logic(); wlp && writer_guid.entity_id.entity_kind.value <= 0x0f) {
      (void)wlp->unregister_local_writer(writer_guid);
    }
    if (auto timers = services_->timer_service()) writer->remove_timers(*timers);
    if (auto data = writer->publication_data(); data) {
      keep_first(first, dispose_announcement<topic::PublicationBuiltinTopicData>(
                            *this, builtin::BuiltinEndpoints::kSedpPublications, writer_guid));
    } else {
      keep_first(first, tl::unexpected(std::move(data.error())));
    }
  }
  local_endpoints_.remove_writer(topic_name, id);
  keep_first(first, forget_writer(guid, topic_name));
  return answer(std::move(first));
}

RtpsResult<void> RtpsParticipant::remove_local_reader(std::string_view topic_name,
                                                      const types::EntityId& id) {
  std::optional<RtpsError> first;
  const types::Guid guid{guid_.prefix, id};
  auto reader = local_endpoints_.reader(id);
  if (reader) {
    remove_timers_of(*services_, id);
    if (reader->announced_by_discovery()) {
      if (auto qos = reader->get_qos(); qos) {
        keep_first(first,
                   dispose_announcement<topic::SubscriptionBuiltinTopicData>(
                       *this, builtin::BuiltinEndpoints::kSedpSubscriptions, reader->guid()));
      } else {
        keep_first(first, tl::unexpected(std::move(qos.error())));
      }
    }
  }
  local_endpoints_.remove_reader(topic_name, id);
  if (reader) wait_for_deliveries(*reader);
  if (auto user = services_->user_logic()) user->forget_reader(guid);
  keep_first(first, forget_reader(guid, topic_name));
  return answer(std::move(first));
}

}  // namespace zorvane::rtps::entities::participant
