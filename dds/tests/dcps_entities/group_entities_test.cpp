/*
 * Checks publishers, subscribers and the builtin subscriber: enabling, QoS changes, the choice of
 * default QoS, instance handles and deletion. The rules common to publishers and subscribers sit
 * in one template that both kinds run through, while the other bodies each build a scene of their
 * own. The bodies run in a child process and report by the text they return. Order matters inside
 * them, since a participant that is enabled, has a stored default or has used up handle numbers
 * changes what later creations give.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/child_process.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::domain {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using infrastructure::DdsError;
using infrastructure::qos::PresentationQosAccessScopeKind;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;
namespace qos = infrastructure::qos;

// The rules publishers and subscribers share, run over one kind: `make` creates one on the
// scene's participant with the given QoS.
template <class Make>
std::string group_rules(Make make) {
  // The participant starts disabled, so that creation does not enable the entity and the disabled
  // state can be examined first.
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto entity = make(scene, std::nullopt);
  ZORVANE_REQUIRE(entity && !(*entity)->is_enabled());
  // An entity cannot be enabled before its participant, and the failed attempt must leave it
  // disabled.
  ZORVANE_REQUIRE(fails_with((*entity)->enable(), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(!(*entity)->is_enabled());
  // The two checks differ in their answer: check_enabled reports the entity's own state as
  // NotEnabled, check_parent_enabled reports the participant's as PreconditionNotMet.
  ZORVANE_REQUIRE(fails_with((*entity)->check_enabled(), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(
      fails_with((*entity)->check_parent_enabled(), DdsError::Kind::PreconditionNotMet));

  // Disabled: any presentation is taken; group data never.
  auto qos = (*entity)->get_qos().value();
  qos.presentation.ordered_access = true;
  ZORVANE_REQUIRE((*entity)->set_qos(qos));
  auto with_data = qos;
  with_data.group_data.value = {1};
  ZORVANE_REQUIRE(fails_with((*entity)->set_qos(with_data), DdsError::Kind::Unsupported));
  // Group data refuses the enabling and leaves the entity disabled.
  auto refused = make(scene, with_data);
  // Creation accepts the group data here because nothing is enabled yet; the refusal comes only
  // with the enabling below.
  ZORVANE_REQUIRE(refused && !(*refused)->is_enabled());

  ZORVANE_REQUIRE(scene.participant->enable());
  ZORVANE_REQUIRE(fails_with((*refused)->enable(), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(!(*refused)->is_enabled());
  // Under an enabled participant the creation enables, so it is refused there.
  ZORVANE_REQUIRE(fails_with(make(scene, with_data), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE((*entity)->enable());
  // Enabling twice is allowed: the second call succeeds and changes nothing that the checks below
  // rely on.
  ZORVANE_REQUIRE((*entity)->enable());
  ZORVANE_REQUIRE((*entity)->check_enabled());
  // Enabled: presentation is fixed, partition and entity factory are not.
  const auto before = (*entity)->qos_arc().value();
  // Each changed copy starts from the QoS in force and alters one presentation field, so the
  // refusal can only come from that field.
  auto other_scope = qos;
  other_scope.presentation.access_scope = PresentationQosAccessScopeKind::Group;
  ZORVANE_REQUIRE(fails_with((*entity)->set_qos(other_scope), DdsError::Kind::ImmutablePolicy));
  auto not_ordered = qos;
  not_ordered.presentation.ordered_access = false;
  ZORVANE_REQUIRE(fails_with((*entity)->set_qos(not_ordered), DdsError::Kind::ImmutablePolicy));
  auto partitioned = qos;
  partitioned.partition.name = {"A", "B"};
  partitioned.entity_factory.autoenable_created_entities = false;
  ZORVANE_REQUIRE((*entity)->set_qos(partitioned));
  ZORVANE_REQUIRE((*entity)->get_qos().value() == partitioned);
  // The snapshot taken before the change still reads the old values, so set_qos puts a new QoS in
  // place and does not edit the one already handed out.
  ZORVANE_REQUIRE(*before == qos);

  // The test's own pointer keeps the entity's object alive past this deletion, which lets the
  // calls below be made on a deleted entity.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());

  // Deleted: every operation answers AlreadyDeleted, but the mask is still answered, and an
  // enabled one still enables.
  ZORVANE_REQUIRE((*entity)->is_deleted());
  ZORVANE_REQUIRE(fails_with((*entity)->get_qos(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->get_instance_handle(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->get_statuscondition(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->get_status_changes(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->get_listener(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->get_participant(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with((*entity)->set_qos(qos), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE((*entity)->get_listener_mask() == infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(fails_with((*entity)->enable(), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

// These adapters give both kinds the same call shape. The optional parameter lets group_rules pass
// either nullopt, for the default, or a QoS it took from an entity of the same kind.
auto make_publisher = [](Scene& scene, std::optional<qos::PublisherQos> qos) {
  return scene.publisher(std::move(qos));
};
auto make_subscriber = [](Scene& scene, std::optional<qos::SubscriberQos> qos) {
  return scene.subscriber(std::move(qos));
};

TEST(GroupEntities, PublisherEnablingQosAndDeletion) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), [] { return group_rules(make_publisher); }));
}

TEST(GroupEntities, SubscriberEnablingQosAndDeletion) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), [] { return group_rules(make_subscriber); }));
}

std::string builtin_subscriber_and_ordering() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto builtin = scene.participant->get_builtin_subscriber();
  ZORVANE_REQUIRE(builtin && (*builtin)->is_builtin());
  // Enabled while the participant is not; its QoS cannot change.
  ZORVANE_REQUIRE((*builtin)->is_enabled());
  // The QoS passed is the one it already has, so the refusal does not depend on any value being
  // different.
  ZORVANE_REQUIRE(fails_with((*builtin)->set_qos((*builtin)->get_qos().value()),
                             DdsError::Kind::PreconditionNotMet));
  const auto handle = (*builtin)->get_instance_handle().value();
  // Bytes 12 to 14 hold the entity's number, high byte first, and byte 15 its kind: 0, 0, 4 and 1
  // mean number 4 of kind 0x01.
  ZORVANE_REQUIRE(handle.value[12] == 0 && handle.value[13] == 0 && handle.value[14] == 4 &&
                  handle.value[15] == 1);

  // Access is topic ordered only when ordered_access is set and the scope is Topic. The second and
  // third rows fail on the scope, the last one on the flag.
  const struct {
    PresentationQosAccessScopeKind scope;
    bool ordered;
    bool topic_ordered;
  } rows[] = {{PresentationQosAccessScopeKind::Topic, true, true},
              {PresentationQosAccessScopeKind::Group, true, false},
              {PresentationQosAccessScopeKind::Instance, true, false},
              {PresentationQosAccessScopeKind::Topic, false, false}};
  for (const auto& row : rows) {
    qos::SubscriberQos qos;
    qos.presentation.access_scope = row.scope;
    qos.presentation.ordered_access = row.ordered;
    // Coherent access is given the same flag as ordered access, so one column predicts it: it
    // follows the flag whatever the scope, as the Group and Instance rows show.
    qos.presentation.coherent_access = row.ordered;
    auto subscriber = scene.subscriber(qos);
    ZORVANE_REQUIRE(subscriber);
    ZORVANE_REQUIRE((*subscriber)->topic_ordered_access().value() == row.topic_ordered);
    ZORVANE_REQUIRE((*subscriber)->coherent_access().value() == row.ordered);
  }
  // Deleting everything keeps the builtin subscriber.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  // The list of live subscribers leaves out the builtin one, so it is empty although that
  // subscriber still exists.
  ZORVANE_REQUIRE(scene.participant->live_subscribers().empty());
  auto still = scene.participant->get_builtin_subscriber();
  ZORVANE_REQUIRE(still && *still == *builtin && !(*still)->is_deleted());
  // The participant's deletion takes it down.
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  // The test still holds a pointer to the builtin subscriber, so its deleted state can be read
  // after the participant is gone.
  ZORVANE_REQUIRE((*builtin)->is_deleted());
  return "ok";
}

TEST(GroupEntities, BuiltinSubscriberAndTopicOrderedAccess) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), builtin_subscriber_and_ordering));
}

std::string qos_choice_autoenable_and_handles() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto& participant = *scene.participant;
  // No default stored and no default profile: the built-in default.
  auto plain = scene.publisher();
  // This publisher is also the first entity the test creates, which the check of its handle number
  // at the end relies on.
  ZORVANE_REQUIRE(plain && (*plain)->get_qos().value() == qos::PublisherQos{});
  ZORVANE_REQUIRE(fails_with(
      participant.create_publisher_with_profile("", nullptr, infrastructure::STATUS_MASK_ALL),
      DdsError::Kind::Error));

  // The expected QoS values are written out separately from the configuration below, so the
  // comparison also covers the conversion from one to the other.
  qos::PublisherQos from_profile;
  from_profile.partition.name = {"profile"};
  qos::SubscriberQos subscriber_profile;
  subscriber_profile.partition.name = {"profile"};
  // Being marked as the default makes this profile apply to creations that pass no QoS; its name
  // serves only the lookup by profile further down.
  config::types::QosProfile profile{.name = "P", .is_default_profile = true};
  config::types::PublisherQos publisher_config;
  publisher_config.partition = config::types::PartitionQosPolicy{{{"profile"}}};
  profile.publisher_qos.value = publisher_config;
  config::types::SubscriberQos subscriber_config;
  subscriber_config.partition = config::types::PartitionQosPolicy{{{"profile"}}};
  profile.subscriber_qos.value = subscriber_config;
  // The library is added after the participant was created, and later creations see it, so the
  // default is looked up at creation time.
  scene.factory->qos_provider().lock()->add_library({.name = "Lib", .qos_profiles = {profile}});
  ZORVANE_REQUIRE(scene.publisher().value()->get_qos().value() == from_profile);
  ZORVANE_REQUIRE(scene.subscriber().value()->get_qos().value() == subscriber_profile);
  // The profile is named by its library and its own name, joined by "::".
  auto named = participant.create_subscriber_with_profile("Lib::P", nullptr,
                                                          infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(named && (*named)->get_qos().value() == subscriber_profile);
  qos::PublisherQos stored;
  stored.partition.name = {"stored"};
  participant.set_default_publisher_qos(stored);
  // A default stored on the participant wins over the default profile, which is still loaded at
  // this point.
  ZORVANE_REQUIRE(scene.publisher().value()->get_qos().value() == stored);

  // Enabled at creation only when the participant is enabled and its QoS says autoenable.
  ZORVANE_REQUIRE(!scene.publisher().value()->is_enabled());
  ZORVANE_REQUIRE(participant.enable());
  ZORVANE_REQUIRE(scene.publisher().value()->is_enabled());
  ZORVANE_REQUIRE(scene.subscriber().value()->is_enabled());
  auto participant_qos = participant.get_qos().value();
  participant_qos.entity_factory.autoenable_created_entities = false;
  // The participant is already enabled here, and its entity factory policy can still be changed.
  ZORVANE_REQUIRE(participant.set_qos(participant_qos));
  // The participant itself stays enabled, so only the cleared flag keeps the new entities
  // disabled.
  ZORVANE_REQUIRE(!scene.publisher().value()->is_enabled());
  ZORVANE_REQUIRE(!scene.subscriber().value()->is_enabled());

  // One counter numbers every kind: consecutive numbers in bytes 12-14, kind 0x01.
  auto a = scene.publisher().value()->get_instance_handle().value();
  auto b = scene.subscriber().value()->get_instance_handle().value();
  auto c = scene.topic("Numbered").value()->get_instance_handle().value();
  const auto number = [](const types::InstanceHandle& h) {
    // Puts the three bytes together with the highest first: 0, 0, 5 give 5, and 0, 1, 2 give 256 +
    // 2 = 258.
    return (h.value[12] << 16) | (h.value[13] << 8) | h.value[14];
  };
  // Nothing else may be created between these three, because any other entity of the participant
  // would take a number and break the sequence.
  ZORVANE_REQUIRE(number(b) == number(a) + 1 && number(c) == number(b) + 1);
  for (const auto& h : {a, b, c}) {
    ZORVANE_REQUIRE(h.value[15] == 0x01);
    // The first 12 bytes are the participant's GUID prefix, so handles of one participant differ
    // only in the last four bytes.
    ZORVANE_REQUIRE(
        std::equal(h.value.begin(), h.value.begin() + 12, participant.guid().prefix.begin()));
  }
  // The builtin entities hold the numbers 0 to 4, so the first entity the application creates gets
  // 5.
  ZORVANE_REQUIRE(number(plain.value()->get_instance_handle().value()) == 5);
  return "ok";
}

TEST(GroupEntities, QosChoiceAutoenableAndConsecutiveHandles) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), qos_choice_autoenable_and_handles));
}

// Enabling the participant enables none of its entities; enabling its contained entities does,
// topics first, and stops at the first refusal.
std::string contained_entities_enabled_in_order() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("T").value();
  infrastructure::qos::TopicQos with_data;
  // Topic data is accepted at creation and refused at enabling, just like group data, which makes
  // this topic the one that stops the walk.
  with_data.topic_data.value = {1};
  auto refusing = scene.topic("U", with_data).value();
  auto publisher = scene.publisher().value();
  auto subscriber = scene.subscriber().value();
  ZORVANE_REQUIRE(scene.participant->enable());
  // The default QoS has autoenable on, yet it acts only on entities created later and not on those
  // that already exist.
  ZORVANE_REQUIRE(!topic->is_enabled() && !publisher->is_enabled() && !subscriber->is_enabled());

  // The refusing topic stops the walk: the topic before it is enabled, the groups are not.
  ZORVANE_REQUIRE(
      fails_with(scene.participant->enable_contained_entities(), DdsError::Kind::Unsupported));
  ZORVANE_REQUIRE(topic->is_enabled() && !publisher->is_enabled() && !subscriber->is_enabled());
  // The refusing topic must go before the second attempt, or the walk would stop at it again.
  ZORVANE_REQUIRE(scene.participant->delete_topic(refusing));
  // Topic "T" is already enabled from the first attempt, and the second walk passes over it
  // without failing.
  ZORVANE_REQUIRE(scene.participant->enable_contained_entities());
  ZORVANE_REQUIRE(publisher->is_enabled() && subscriber->is_enabled());
  return "ok";
}

TEST(GroupEntities, ContainedEntitiesAreEnabledOnlyWhenAsked) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), contained_entities_enabled_in_order));
}

std::string exhausted_counter() {
  Scene scene(false);
  ZORVANE_REQUIRE(scene.participant);
  // Numbers 0 to 4 are the builtin entities'; take the rest up to the last one.
  for (std::uint32_t n = 5; n < (1U << 24) - 1; ++n) {
    // Takes numbers directly, without building entities. The loop uses 5 to 16777214 and leaves
    // 16777215, which is 2^24 - 1, for the publisher below; an early refusal reports the number it
    // happened at.
    if (!scene.participant->new_entity_handle()) return "refused early at " + std::to_string(n);
  }
  auto last = scene.publisher();
  ZORVANE_REQUIRE(last);
  const auto handle = (*last)->get_instance_handle().value();
  // The last number fills all 24 bits, so the three bytes read 0xff each.
  ZORVANE_REQUIRE(handle.value[12] == 0xff && handle.value[13] == 0xff && handle.value[14] == 0xff);
  ZORVANE_REQUIRE(fails_with(scene.publisher(), DdsError::Kind::OutOfResources));
  // Topics draw on the same counter as publishers, so they are refused as well.
  ZORVANE_REQUIRE(fails_with(scene.topic("T"), DdsError::Kind::OutOfResources));
  return "ok";
}

TEST(GroupEntities, AUsedUpCounterAnswersOutOfResourcesInsteadOfRepeatingHandles) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), exhausted_counter));
}

std::string lost_participant() {
  // A participant of no factory, so that releasing it ends it while its children live.
  auto created = DomainParticipant::create({});
  ZORVANE_REQUIRE(created);
  // Moved out of the result so that no second strong reference stays behind in `created`, which
  // would keep the participant alive after the reset below.
  auto participant = std::move(*created);
  auto publisher =
      participant->create_publisher(std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  auto subscriber =
      participant->create_subscriber(std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  auto topic = participant->create_topic("T", "DynamicData", entities_testing::test_type(),
                                         std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(publisher && subscriber && topic);
  std::weak_ptr<DomainParticipant> weak = participant;
  participant.reset();
  // Expiry here proves that the children hold no strong reference to their participant; with one,
  // the participant and its children could keep each other alive.
  ZORVANE_REQUIRE(weak.expired());
  // The comparisons below use the whole error and not only its kind, so a change to this message
  // has to be made here too.
  const auto lost = DdsError::error("Participant reference is invalid or expired");
  ZORVANE_REQUIRE((*publisher)->get_participant().error() == lost);
  ZORVANE_REQUIRE((*publisher)->check_parent_enabled().error() == lost);
  // A lost participant is reported differently from a disabled one, for which the same call
  // answers PreconditionNotMet.
  ZORVANE_REQUIRE((*publisher)->enable().error() == lost);
  ZORVANE_REQUIRE((*subscriber)->get_participant().error() == lost);
  ZORVANE_REQUIRE((*subscriber)->enable().error() == lost);
  ZORVANE_REQUIRE((*topic)->get_participant().error() == lost);
  ZORVANE_REQUIRE((*topic)->enable().error() == lost);
  // Releasing their handles asks nobody to retain them.
  (*publisher)->release_handle();
  (*topic)->release_handle();
  return "ok";
}

TEST(GroupEntities, ALostParticipantIsReportedByItsChildren) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), lost_participant));
}

}  // namespace
}  // namespace zorvane::dcps::domain
