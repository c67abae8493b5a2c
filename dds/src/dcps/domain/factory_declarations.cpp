// Participants built from resolved participant declarations.

#include <map>

#include "common/log.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsResult;
using infrastructure::fail_with;

namespace {

// Names the factory's target, so a log filter set for the factory also governs the warning issued
// here.
constexpr std::string_view kDeclarationLogTarget =
    "zorvane::dcps::domain::domain_participant_factory";
constexpr infrastructure::StatusMask kAll = infrastructure::STATUS_MASK_ALL;

// A declared writer's or reader's topic and the type support it was made with.
struct TypedTopic {
  std::shared_ptr<topic::Topic> topic;
  // Kept beside the topic because creating a writer or reader takes both.
  std::shared_ptr<const xtypes::DynamicTypeSupport> support;
};

// Topics of one declaration by name: later writers and readers of a name share the topic made
// for the first. Each topic made goes into `made` with the application handle its creation
// counted.
class TopicCache {
 public:
  // Stores references only, so the cache must not outlive the factory, the participant or the
  // `made` vector. build_declared_entities keeps it as a local for that reason.
  TopicCache(const DomainParticipantFactory& factory, DomainParticipant& participant,
             std::vector<std::shared_ptr<topic::Topic>>& made)
      : factory_(factory), participant_(participant), made_(made) {}

  // The type support is looked up before the cache, so an unknown type fails even when the topic
  // name is already known. The name alone decides sharing: if two writers declare "Square", the
  // first call creates the topic and the second returns the same one, without reading its own QoS,
  // and `made_` gains a single entry.
  DdsResult<TypedTopic> topic_for(const config::json::ResolvedTopic& resolved) {
    auto support = factory_.get_dynamic_type_support(resolved.type_ref);
    if (!support) return tl::unexpected(std::move(support.error()));
    if (auto held = by_name_.find(resolved.name); held != by_name_.end()) {
      return TypedTopic{held->second, std::move(*support)};
    }
    auto created =
        participant_.create_topic_dynamic(resolved.name, *support, resolved.qos, nullptr, kAll);
    if (!created) return tl::unexpected(std::move(created.error()));
    // Two references with different lifetimes: the map serves later lookups and ends with the
    // build, while `made_` belongs to the configured participant and outlasts it.
    by_name_.emplace(resolved.name, *created);
    made_.push_back(*created);
    return TypedTopic{std::move(*created), std::move(*support)};
  }

 private:
  const DomainParticipantFactory& factory_;
  DomainParticipant& participant_;
  std::vector<std::shared_ptr<topic::Topic>>& made_;
  std::map<std::string, std::shared_ptr<topic::Topic>, std::less<>> by_name_;
};

}  // namespace

DdsResult<ConfiguredParticipant> DomainParticipantFactory::create_participant_from_config(
    std::string_view path) {
  // Released before any entity is made: creation takes the factory's other locks.
  auto resolved = qos_provider_.lock()->resolve_participant(path);
  if (!resolved) return fail_with("Participant declaration not found: " + std::string(path));
  return create_participant_from_declaration(path, *resolved);
}

DdsResult<ConfiguredParticipant> DomainParticipantFactory::create_participant_from_declaration(
    std::string_view path, const config::json::ResolvedParticipant& resolved) {
  // This already registers the participant and, if the factory QoS says so, enables it, so the
  // declared entities are added to a participant that others can look up. A failure here returns
  // without the warning below, as nothing was left behind by a partial build.
  auto participant = create_participant(resolved.domain_id, resolved.qos, nullptr, kAll);
  if (!participant) return tl::unexpected(std::move(participant.error()));
  // shared_from_this() needs a factory owned by a shared_ptr and throws std::bad_weak_ptr
  // otherwise.
  ConfiguredParticipant configured(shared_from_this(), std::move(*participant));
  if (auto built = build_declared_entities(configured, resolved); !built) {
    // Dropping `configured` releases its handles only: the participant keeps running.
    ZORVANE_LOG_WARN(kDeclarationLogTarget,
                     "Participant declaration '{}' failed part-way: {}; its participant stays "
                     "registered and running in domain {}",
                     path, built.error().to_string(), configured.participant()->domain_id());
    // The error is moved out only now because the warning above still had to read it.
    return tl::unexpected(std::move(built.error()));
  }
  return configured;
}

// One cache spans both loops, so writers and readers share topics. For a publisher writing "A" and
// "B" and a subscriber reading "A", the first loop makes two topics, the second finds "A" by name,
// and `configured.topics_` ends with two entries.
DdsResult<void> DomainParticipantFactory::build_declared_entities(
    ConfiguredParticipant& configured, const config::json::ResolvedParticipant& resolved) const {
  DomainParticipant& participant = *configured.participant_;
  // Each handle goes into `configured` as soon as it exists, so a failure releases it.
  TopicCache topics(*this, participant, configured.topics_);
  for (const auto& declared : resolved.publishers) {
    auto publisher = participant.create_publisher(declared.qos, nullptr, kAll);
    if (!publisher) return tl::unexpected(std::move(publisher.error()));
    // Stored before its writers are made, so a writer that fails still leaves the publisher
    // recorded in `configured`.
    configured.publishers_.push_back(*publisher);
    for (const auto& writer : declared.writers) {
      auto typed = topics.topic_for(writer.topic);
      if (!typed) return tl::unexpected(std::move(typed.error()));
      // `typed` is fresh for each writer, so its support can be moved away; the cache still holds
      // the topic for later users.
      auto made = (*publisher)
                      ->create_datawriter_with_type(typed->topic, std::move(typed->support),
                                                    writer.qos, nullptr, kAll);
      if (!made) return tl::unexpected(std::move(made.error()));
      configured.writers_.store(declared.name, writer.name, std::move(*made));
    }
  }
  // Runs after all the publishers, so a topic is created here only for a name no writer declared.
  for (const auto& declared : resolved.subscribers) {
    auto subscriber = participant.create_subscriber(declared.qos, nullptr, kAll);
    if (!subscriber) return tl::unexpected(std::move(subscriber.error()));
    configured.subscribers_.push_back(*subscriber);
    for (const auto& reader : declared.readers) {
      auto typed = topics.topic_for(reader.topic);
      if (!typed) return tl::unexpected(std::move(typed.error()));
      auto made = (*subscriber)
                      ->create_datareader(typed->topic, std::move(typed->support), reader.qos,
                                          nullptr, kAll);
      if (!made) return tl::unexpected(std::move(made.error()));
      configured.readers_.store(declared.name, reader.name, std::move(*made));
    }
  }
  return {};
}

}  // namespace zorvane::dcps::domain
