/*
 * Builds a domain participant and its builtin entities, and numbers the entities created in it.
 * Construction has two phases: `create` checks the domain id, makes the RTPS bridge and constructs
 * the object around it, and only then adds what needs a shared owner, the status condition and the
 * builtin topics and subscriber. Each builtin entity draws its handle from the same atomic counter
 * as later ones, so the creation order here fixes their numbers. A failure at any step is returned
 * to the caller of `create`, and no participant comes out.
 */
#include "dcps/domain/domain_participant.hpp"

#include <fmt/format.h>

#include "builtin/topic/participant_message_data_type_support.hpp"
#include "builtin/topic/participant_type_support.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/subscription_type_support.hpp"
#include "dcps/domain/domain_id.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
namespace builtin_topic = zorvane::builtin::topic;

// The position counts twice: it pairs each entry with the type support at the same index and gives
// the topic its entity number, 0 to 3.
const std::array<DomainParticipant::BuiltinTopicName, 4> DomainParticipant::kBuiltinTopics{{
    {"DCPSParticipant", "SPDPdiscoveredParticipantData"},
    {"DCPSPublication", "DiscoveredWriterData"},
    {"DCPSSubscription", "DiscoveredReaderData"},
    {"DCPSParticipantMessage", "BuiltinParticipantMessageReader"},
}};

namespace {

// The type supports of the four builtin records, in the order of `kBuiltinTopics`.
std::array<std::shared_ptr<const xtypes::TypeSupport>, 4> builtin_type_supports() {
  // Swapping two entries would register a type support under another record's type name.
  return {std::make_shared<builtin_topic::ParticipantBuiltinTopicDataTypeSupport>(),
          std::make_shared<builtin_topic::PublicationBuiltinTopicDataTypeSupport>(),
          std::make_shared<builtin_topic::SubscriptionBuiltinTopicDataTypeSupport>(),
          std::make_shared<builtin_topic::ParticipantMessageDataTypeSupport>()};
}

}  // namespace

// A domain id of -1 is refused here like any other outside 0..232, so the environment default has
// to be resolved before the call.
DdsResult<std::shared_ptr<DomainParticipant>> DomainParticipant::create(
    ParticipantAttributes attributes) {
  if (auto valid = check_domain_id(attributes.domain_id); !valid) {
    return tl::unexpected(valid.error());
  }
  // The check above makes the cast lossless. The bridge comes before the participant because the
  // constructor reads the GUID from it, and `attributes` is still intact here as it is moved from
  // only afterwards.
  auto bridge = rtps::dcps_bridge::DcpsBridge::create(
      static_cast<std::uint32_t>(attributes.domain_id), attributes.qos);
  if (!bridge) return fail_with(bridge.error().message());
  // The constructor is private, so `std::make_shared` cannot reach it.
  std::shared_ptr<DomainParticipant> participant(
      new DomainParticipant(std::move(attributes), std::move(*bridge)));
  // This waits until a `shared_ptr` owns the object; inside the constructor there is no owner yet
  // to take a weak reference from. The same holds for `weak_from_this` in
  // `create_builtin_entities`.
  participant->status_condition_ =
      infrastructure::StatusCondition(std::weak_ptr<infrastructure::EntityInternal>(participant));
  // On failure the participant goes with its bridge, which shuts its RTPS side down.
  if (auto built = participant->create_builtin_entities(); !built) {
    return tl::unexpected(built.error());
  }
  return participant;
}

// Members are initialised in the order the class declares them, `guid_` before `bridge_`, so the
// GUID is read while `bridge` still owns the object. Moving `bridge_` ahead of `guid_` in the
// class would dereference a null pointer.
DomainParticipant::DomainParticipant(ParticipantAttributes attributes,
                                     std::unique_ptr<rtps::dcps_bridge::DcpsBridge> bridge)
    : guid_(bridge->rtps_participant()->guid()),
      domain_id_(attributes.domain_id),
      factory_(std::move(attributes.factory)),
      qos_(std::make_shared<const infrastructure::qos::DomainParticipantQos>(
          std::move(attributes.qos))),
      listener_(std::move(attributes.listener), attributes.mask),
      bridge_(std::move(bridge)) {}

// Defaulted in this file because the header only forward-declares `DcpsBridge`, and deleting it
// needs the complete type.
DomainParticipant::~DomainParticipant() = default;

// Must run once, on a participant already held by a `shared_ptr`. Early returns leave earlier
// topics registered, which is harmless only because `create` then drops the whole participant.
DdsResult<void> DomainParticipant::create_builtin_entities() {
  const auto supports = builtin_type_supports();
  for (std::size_t i = 0; i < kBuiltinTopics.size(); ++i) {
    auto handle = new_entity_handle();
    if (!handle) return tl::unexpected(handle.error());
    const auto& names = kBuiltinTopics[i];
    if (auto acquired = acquire_type_support(supports[i], names.type_name); !acquired) {
      return acquired;
    }
    // Both back references are weak: the participant owns its builtin topics, and strong ones
    // would form a cycle that keeps it from being destroyed.
    auto topic = topic::Topic::create({.builtin = true,
                                       .topic_name = std::string(names.topic_name),
                                       .type_name = std::string(names.type_name),
                                       .qos = {},
                                       .listener = nullptr,
                                       .mask = infrastructure::STATUS_MASK_ALL,
                                       .handle = *handle,
                                       .link = weak_from_this(),
                                       .participant = weak_from_this()});
    topics_.add(topic);
    // Moves from `topic`, so it has to follow the registration above.
    builtin_topics_.lock()->push_back(std::move(topic));
  }
  // Number 4: the application's first entity is number 5. The builtin subscriber counts as
  // enabled while the participant is not.
  auto handle = new_entity_handle();
  if (!handle) return tl::unexpected(handle.error());
  auto subscriber = subscription::Subscriber::create({.builtin = true,
                                                      .qos = {},
                                                      .listener = nullptr,
                                                      .mask = infrastructure::STATUS_MASK_ALL,
                                                      .handle = *handle,
                                                      .link = weak_from_this(),
                                                      .participant = weak_from_this()});
  subscriber->mark_enabled();
  // The subscriber is stored in the participant only after its readers exist, so a failure here
  // leaves the slot empty.
  if (auto readers = create_builtin_readers(subscriber); !readers) return readers;
  *builtin_subscriber_.lock() = std::move(subscriber);
  return {};
}

std::string DomainParticipant::debug_string() const {
  // Doubled braces are fmt's escape for literal ones. The values read are const members, so no
  // lock is needed.
  return fmt::format("DomainParticipant {{ domain_id: {}, guid: Ok({}) }}", domain_id_,
                     types::debug_string(guid_));
}

DdsResult<void> DomainParticipant::check_deleted() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return {};
}

// Handles differ only in the three number bytes, as prefix and last byte are the same for all.
// Number 0x012345 gives the entity id bytes 01 23 45 01.
DdsResult<types::InstanceHandle> DomainParticipant::new_entity_handle() {
  // The counter stops at 2^24: past it a handle would repeat one still in use.
  constexpr std::uint32_t kNumbers = 1U << 24;
  std::uint32_t number = entity_counter_.load();
  do {
    // A failed exchange reloads `number`, so the limit is tested again on each retry. A plain
    // increment could carry the counter past the limit when threads race for the last number.
    if (number >= kNumbers) return fail(DdsError::Kind::OutOfResources);
  } while (!entity_counter_.compare_exchange_weak(number, number + 1));
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  types::Guid guid{guid_.prefix, types::EntityId{{static_cast<std::uint8_t>(number >> 16),
                                                  static_cast<std::uint8_t>(number >> 8),
                                                  static_cast<std::uint8_t>(number)},
                                                 types::EntityKind{0x01}}};
  return types::InstanceHandle::from_guid(guid);
}

// Copies the list under the lock, so callers can iterate while `disable` empties the original, and
// their copies keep the topics alive.
std::vector<std::shared_ptr<topic::Topic>> DomainParticipant::builtin_topics() const {
  return *builtin_topics_.lock();
}

}  // namespace zorvane::dcps::domain
