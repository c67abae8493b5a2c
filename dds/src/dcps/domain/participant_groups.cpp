// The participant's publishers and subscribers: creation, deletion, retention, the builtin
// subscriber, and the deletion of everything the participant contains.

#include "common/log.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/participant_contained_internal.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::qos::PublisherQos;
using infrastructure::qos::SubscriberQos;
using publication::Publisher;
using subscription::Subscriber;

namespace {

// The given QoS, else the stored default, else the default profile's, else the built-in
// default; a missing or unknown default profile only selects the last.
template <class Qos, class FromProfile>
Qos choose_qos(std::optional<Qos> given, common::Mutexed<std::optional<Qos>>& stored,
               FromProfile from_profile) {
  // Each source is tried only when the one before it gave nothing. `kept` is a copy made under the
  // lock, so moving from it leaves the stored default as it was, and the profile lookup runs with
  // the lock released.
  if (given) return std::move(*given);
  if (auto kept = *stored.lock()) return std::move(*kept);
  if (auto profiled = from_profile()) return std::move(*profiled);
  return Qos{};
}

}  // namespace

// The link to the factory is weak. If that factory is gone, the process-wide one answers, and the
// first such call may create it and load its profile files.
std::shared_ptr<DomainParticipantFactory> DomainParticipant::profile_factory() const {
  if (auto own = factory_.lock()) return own;
  return DomainParticipantFactory::get_instance();
}

// True only if the QoS asks for it and the participant is itself enabled. Entities made while it
// is disabled therefore start disabled, and `enable_contained_entities` can enable them later.
DdsResult<bool> DomainParticipant::autoenables() const {
  auto qos = qos_arc();
  if (!qos) return tl::unexpected(qos.error());
  return (*qos)->entity_factory.autoenable_created_entities && check_enabled().has_value();
}

// The lambda is called only when there is neither a given nor a stored QoS; the empty path stands
// for the default profile. The chosen QoS then goes through the creation steps shared with
// subscribers.
DdsResult<std::shared_ptr<Publisher>> DomainParticipant::create_publisher(
    std::optional<PublisherQos> qos, std::shared_ptr<publication::PublisherListener> listener,
    infrastructure::StatusMask mask) {
  auto profiled = [&] { return profile_factory()->get_publisher_qos_from_profile(""); };
  return create_group(publishers_, choose_qos(std::move(qos), default_publisher_qos_, profiled),
                      std::move(listener), mask);
}

DdsResult<std::shared_ptr<Subscriber>> DomainParticipant::create_subscriber(
    std::optional<SubscriberQos> qos, std::shared_ptr<subscription::SubscriberListener> listener,
    infrastructure::StatusMask mask) {
  auto profiled = [&] { return profile_factory()->get_subscriber_qos_from_profile(""); };
  return create_group(subscribers_, choose_qos(std::move(qos), default_subscriber_qos_, profiled),
                      std::move(listener), mask);
}

// Unlike `create_publisher`, a profile that cannot be found is an error here and does not fall
// back to a default. The deletion check comes first, so a deleted participant reports that and not
// a profile error. The QoS found is passed on as a given one, so the stored default plays no part.
DdsResult<std::shared_ptr<Publisher>> DomainParticipant::create_publisher_with_profile(
    std::string_view profile_path, std::shared_ptr<publication::PublisherListener> listener,
    infrastructure::StatusMask mask) {
  auto qos = check_deleted().and_then(
      [&] { return profile_factory()->get_publisher_qos_from_profile(profile_path); });
  return qos.and_then([&](PublisherQos& chosen) {
    return create_publisher(std::move(chosen), std::move(listener), mask);
  });
}

// Follows the same steps as `create_publisher_with_profile`: an unknown profile fails, and the QoS
// found overrides the stored default.
DdsResult<std::shared_ptr<Subscriber>> DomainParticipant::create_subscriber_with_profile(
    std::string_view profile_path, std::shared_ptr<subscription::SubscriberListener> listener,
    infrastructure::StatusMask mask) {
  auto qos = check_deleted().and_then(
      [&] { return profile_factory()->get_subscriber_qos_from_profile(profile_path); });
  return qos.and_then([&](SubscriberQos& chosen) {
    return create_subscriber(std::move(chosen), std::move(listener), mask);
  });
}

// Refused while the publisher has writers. After such a refusal the participant keeps a reference
// to it until a deletion succeeds, so the caller may drop its own.
DdsResult<void> DomainParticipant::delete_publisher(const std::shared_ptr<Publisher>& publisher) {
  if (!publisher) return fail(DdsError::Kind::BadParameter);
  auto no_writers = [](const Publisher& p) { return refuse_while(p.has_datawriters()); };
  return delete_entity(publishers_, publisher, no_writers, "Publisher not found");
}

// The same rule as for publishers, with readers in place of writers.
DdsResult<void> DomainParticipant::delete_subscriber(
    const std::shared_ptr<Subscriber>& subscriber) {
  if (!subscriber) return fail(DdsError::Kind::BadParameter);
  auto no_readers = [](const Subscriber& s) { return refuse_while(s.has_datareaders()); };
  return delete_entity(subscribers_, subscriber, no_readers, "Subscriber not found");
}

// There is none once `disable` has taken it out, which gives PreconditionNotMet. The pointer is
// copied out first, so the handle is counted without the lock held.
DdsResult<std::shared_ptr<Subscriber>> DomainParticipant::get_builtin_subscriber() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto subscriber = *builtin_subscriber_.lock();
  if (!subscriber) return fail(DdsError::Kind::PreconditionNotMet);
  subscriber->acquire_handle();
  return subscriber;
}

// Enables topics before the publishers and subscribers whose writers and readers use them. The
// first failure is logged and ends the whole run: if the second publisher fails, the topics and
// the first publisher stay enabled and no subscriber is tried.
DdsResult<void> DomainParticipant::enable_contained_entities() {
  auto enable_each = [](const auto& entities, std::string_view kind) -> DdsResult<void> {
    for (const auto& entity : entities) {
      if (auto enabled = entity->enable(); !enabled) {
        ZORVANE_LOG_ERROR("zorvane::dcps::domain::domain_participant", "Failed to enable {}: {}",
                          kind, enabled.error().to_string());
        return enabled;
      }
    }
    return {};
  };
  return enable_each(live_topics(), "topic")
      .and_then([&] { return enable_each(live_publishers(), "publisher"); })
      .and_then([&] { return enable_each(live_subscribers(), "subscriber"); });
}

// The order follows what refuses a deletion: a group refuses while it has writers or readers, and
// a filtered topic while a reader uses it. So the groups go first, each emptied before it is
// deleted, then the filtered topics, then the plain topics they filter. The first failure stops
// the run. What was deleted before it stays deleted, and another call goes on with the rest.
DdsResult<void> DomainParticipant::delete_contained_entities() {
  if (auto alive = check_deleted(); !alive) return alive;
  for (const auto& publisher : live_publishers()) {
    if (auto emptied = publisher->delete_contained_entities(); !emptied) return emptied;
    if (auto deleted = delete_publisher(publisher); !deleted) return deleted;
  }
  for (const auto& subscriber : live_subscribers()) {
    if (auto emptied = subscriber->delete_contained_entities(); !emptied) return emptied;
    if (auto deleted = delete_subscriber(subscriber); !deleted) return deleted;
  }
  for (const auto& filtered : live_content_filtered_topics()) {
    // It may have been deleted by another thread since the list was taken; trying again would end
    // the run with AlreadyDeleted.
    if (filtered->is_deleted()) continue;
    if (auto deleted = delete_contentfilteredtopic(filtered); !deleted) return deleted;
  }
  // The builtin topics stay: only the participant's own deletion ends them.
  for (const auto& topic : live_topics()) {
    if (topic->is_builtin()) continue;
    if (auto deleted = delete_topic(topic); !deleted) return deleted;
  }
  return {};
}

// Builtin topics do not count, so a participant that holds nothing else answers false. This agrees
// with `delete_contained_entities`, which leaves them in place.
DdsResult<bool> DomainParticipant::has_contained_entities() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  for (const auto& topic : live_topics()) {
    if (!topic->is_builtin()) return true;
  }
  return !live_content_filtered_topics().empty() || !live_publishers().empty() ||
         !live_subscribers().empty();
}

void DomainParticipant::retain_publisher(const types::InstanceHandle& handle) {
  publishers_.retain(handle);
}

void DomainParticipant::retain_subscriber(const types::InstanceHandle& handle) {
  subscribers_.retain(handle);
}

// Sums the entities that the four registries hold with a strong reference, such as those whose
// deletion was refused.
std::size_t DomainParticipant::retained_count() const {
  return topics_.retained_count() + content_filtered_topics_.retained_count() +
         publishers_.retained_count() + subscribers_.retained_count();
}

// Affects only publishers created later without a QoS of their own. An empty value clears the
// stored default, so `choose_qos` goes on to the default profile.
void DomainParticipant::set_default_publisher_qos(std::optional<PublisherQos> qos) {
  *default_publisher_qos_.lock() = std::move(qos);
}

// As for publishers: it is read at creation, so existing subscribers keep their QoS, and an empty
// value clears it.
void DomainParticipant::set_default_subscriber_qos(std::optional<SubscriberQos> qos) {
  *default_subscriber_qos_.lock() = std::move(qos);
}

}  // namespace zorvane::dcps::domain
