// The participant's topics: creation, deletion, lookup by name and by GUID, retention, and
// the participant's part of a topic's inconsistent-topic event.

#include <thread>

#include "common/clock.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/domain/participant_contained_internal.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "dcps/topic/topic_listener.hpp"
#include "dcps/topic/topic_qos_rules.hpp"
#include "infrastructure/qos/qos_checks.hpp"
#include "utils/notify/guarded_invocation.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::qos::TopicQos;
using topic::Topic;

namespace {
constexpr auto kFindTopicPoll = std::chrono::milliseconds(10);
constexpr std::string_view kParticipantTarget = "zorvane::dcps::domain::domain_participant";
}  // namespace

// Takes the first source that has a value: the argument, the participant's stored default, the
// factory's profile, then a plain TopicQos. Consistency is left for create_topic to check on the
// outcome.
TopicQos DomainParticipant::resolve_topic_qos(std::optional<TopicQos> qos) const {
  if (qos) return std::move(*qos);
  // `stored` is a copy, so moving from it leaves the participant's default intact, and the lock is
  // released before the profile lookup.
  if (auto stored = *default_topic_qos_.lock()) return std::move(*stored);
  // A missing or unknown default profile only selects the built-in default.
  if (auto from_profile = profile_factory()->get_topic_qos_from_profile("")) {
    return std::move(*from_profile);
  }
  return TopicQos{};
}

DdsResult<TopicQos> DomainParticipant::topic_qos_from_profile(std::string_view path) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return profile_factory()->get_topic_qos_from_profile(path);
}

// Refusals that need no undoing come first; the type name's use count is raised only once name,
// QoS, handle and support have passed. After that, a failed enable is the one error path and gives
// the count back.
DdsResult<std::shared_ptr<Topic>> DomainParticipant::create_topic(
    std::string_view topic_name, std::string_view type_name,
    std::shared_ptr<const xtypes::TypeSupport> support, std::optional<TopicQos> qos,
    std::shared_ptr<topic::TopicListener> listener, infrastructure::StatusMask mask) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (topic_name.empty()) {
    return infrastructure::qos::refuse(kParticipantTarget, DdsError::Kind::BadParameter,
                                       "Topic name is empty");
  }
  TopicQos chosen = resolve_topic_qos(std::move(qos));
  if (auto consistent = topic::check_consistency(chosen); !consistent) {
    return tl::unexpected(consistent.error());
  }
  auto handle = new_entity_handle();
  if (!handle) return tl::unexpected(handle.error());
  if (!support) return fail(DdsError::Kind::BadParameter);
  if (auto acquired = acquire_type_support(std::move(support), type_name); !acquired) {
    return tl::unexpected(acquired.error());
  }
  // The topic gets only weak links to the participant, so these do not keep the participant alive.
  auto topic = Topic::create({.builtin = false,
                              .topic_name = std::string(topic_name),
                              .type_name = std::string(type_name),
                              .qos = std::move(chosen),
                              .listener = std::move(listener),
                              .mask = mask,
                              .handle = *handle,
                              .link = weak_from_this(),
                              .participant = weak_from_this()});
  auto enable = autoenables();
  // `enable` carries three outcomes: false skips enabling and still succeeds, true enables the
  // topic, and an error from either call ends below. The map turns the empty success of
  // `topic->enable()` into true, so one variable serves both.
  if (enable && *enable) enable = topic->enable().map([] { return true; });
  if (!enable) {
    // The topic never existed for anyone: its type name's use count goes back.
    (void)release_type_support(type_name);
    return tl::unexpected(enable.error());
  }
  // Added only after enabling has succeeded, so find_topic never meets a topic that create_topic
  // then refuses.
  topics_.add(topic);
  topic->acquire_handle();
  return topic;
}

DdsResult<std::shared_ptr<Topic>> DomainParticipant::create_topic_with_profile(
    std::string_view topic_name, std::string_view type_name,
    std::shared_ptr<const xtypes::TypeSupport> support, std::string_view profile_path,
    std::shared_ptr<topic::TopicListener> listener, infrastructure::StatusMask mask) {
  // A profile that cannot be found is an error here, whereas resolve_topic_qos passes over one.
  // The QoS found is given as an explicit argument, so the defaults play no part.
  auto qos = topic_qos_from_profile(profile_path);
  if (!qos) return tl::unexpected(qos.error());
  return create_topic(topic_name, type_name, std::move(support), std::move(*qos),
                      std::move(listener), mask);
}

DdsResult<std::shared_ptr<Topic>> DomainParticipant::create_topic_dynamic(
    std::string_view topic_name, std::shared_ptr<const xtypes::DynamicTypeSupport> support,
    std::optional<TopicQos> qos, std::shared_ptr<topic::TopicListener> listener,
    infrastructure::StatusMask mask) {
  if (!support) return fail(DdsError::Kind::BadParameter);
  // Copied into a string of its own, because the next call moves `support` away and the name must
  // not depend on it.
  const std::string type_name(support->type_name());
  return create_topic(topic_name, type_name, std::move(support), std::move(qos),
                      std::move(listener), mask);
}

DdsResult<void> DomainParticipant::delete_topic(const std::shared_ptr<Topic>& topic) {
  if (!topic) return fail(DdsError::Kind::BadParameter);
  // The lambda holds the reasons to refuse: a builtin topic, a content-filtered topic over it, or
  // a writer or reader of it under a live publisher or subscriber. The first one met ends the
  // check.
  auto deleted = delete_entity(
      topics_, topic,
      [&](const Topic& candidate) -> DdsResult<void> {
        if (candidate.is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
        const auto handle = candidate.instance_handle();
        if (has_content_filtered_topics(handle)) return fail(DdsError::Kind::PreconditionNotMet);
        for (const auto& publisher : live_publishers()) {
          auto unused = refuse_while(publisher->has_datawriter_for_topic(handle));
          if (!unused) return unused;
        }
        for (const auto& subscriber : live_subscribers()) {
          auto unused = refuse_while(subscriber->has_datareader_for_topic(handle));
          if (!unused) return unused;
        }
        return {};
      },
      "Topic not found");
  // Balances the acquire_type_support of create_topic, so a refused deletion must leave the count
  // alone.
  if (deleted) (void)release_type_support(topic->get_type_name());
  return deleted;
}

DdsResult<std::shared_ptr<Topic>> DomainParticipant::find_topic(std::string_view topic_name,
                                                                infrastructure::Duration timeout) {
  // Matches by name alone and acquires a handle on the topic it returns, as create_topic does for
  // a new one.
  auto lookup = [&]() -> std::shared_ptr<Topic> {
    for (auto& topic : live_topics()) {
      if (topic->get_name() == topic_name) {
        topic->acquire_handle();
        return topic;
      }
    }
    return nullptr;
  };
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  // Tried before the time-out is looked at, so a zero time-out still finds a topic that exists.
  if (auto found = lookup()) return found;
  if (timeout == infrastructure::kDurationZero) return fail(DdsError::Kind::Timeout);

  // Elapsed time is measured on the monotonic clock, so a change of the wall clock neither
  // ends nor prolongs the wait. A negative time-out waits no longer than a zero one.
  const bool infinite = timeout.is_infinite();
  const auto limit =
      infinite
          ? std::chrono::nanoseconds::max()
          : infrastructure::Duration::to_std(timeout).value_or(std::chrono::nanoseconds::zero());
  const auto start = common::clock().monotonic();
  while (true) {
    // Looking up before testing the limit gives a topic made during the last sleep its chance.
    // With a 25 ms time-out the tries fall at about 0, 10, 20 and 30 ms, and a miss at 30 ms is
    // followed by Timeout.
    if (auto found = lookup()) return found;
    // The participant's deletion ends even an infinite wait.
    if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
    if (!infinite && common::clock().monotonic() - start >= limit) {
      return fail(DdsError::Kind::Timeout);
    }
    std::this_thread::sleep_for(kFindTopicPoll);
  }
}

DdsResult<std::shared_ptr<Topic>> DomainParticipant::lookup_topic_by_guid(
    const Topic& topic) const {
  // Compares GUIDs, not addresses, and returns the participant's own object.
  for (auto& own : live_topics()) {
    if (own->guid() == topic.guid()) return own;
  }
  return fail(DdsError::Kind::BadParameter);
}

void DomainParticipant::retain_topic(const types::InstanceHandle& handle) {
  topics_.retain(handle);
}

// True means a participant listener was set and called, false that there is none.
DdsResult<bool> DomainParticipant::notify_inconsistent_topic(
    Topic& topic, const infrastructure::InconsistentTopicStatus& status) {
  auto listener = get_listener();
  if (!listener) return tl::unexpected(listener.error());
  if (!*listener) return false;
  utils::notify::call_listener_guarded("zorvane::dcps::domain::domain_participant",
                                       [&] { (*listener)->on_inconsistent_topic(topic, status); });
  return true;
}

// An empty optional clears the stored default, so resolve_topic_qos goes on to the profile.
void DomainParticipant::set_default_topic_qos(std::optional<TopicQos> qos) {
  *default_topic_qos_.lock() = std::move(qos);
}

}  // namespace zorvane::dcps::domain
