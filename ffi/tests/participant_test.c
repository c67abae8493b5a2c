/* The participant factory and participants through the C API. */
#define _POSIX_C_SOURCE 200809L /* unsetenv */
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Takes the factory's settings and the participants through creation, queries, refusals and
   deletion. The autoenable flag and the default participant QoS belong to the factory and not to a
   participant, so a case that changes them puts them back for participants created later. NULL is
   accepted in place of the factory token. Deleting an entity and giving back a handle are separate
   matters: a handle whose entity is already gone still has to be passed to its delete function,
   which then answers ZorvaneOk. */
static void the_factory_token_and_qos(void) {
  ZorvaneDomainParticipantFactory* factory = NULL;
  CHECK_INT(zorvane_domain_participant_factory_get_instance(&factory), ZorvaneOk);
  CHECK(factory != NULL);
  /* Neither 0 nor 1, so the getter must have written the value checked below. */
  uint8_t autoenable = 7;
  CHECK_INT(zorvane_domain_participant_factory_get_qos(factory, &autoenable), ZorvaneOk);
  CHECK_INT(autoenable, 1);
  CHECK_INT(zorvane_domain_participant_factory_set_qos(NULL, 0), ZorvaneOk);
  CHECK_INT(zorvane_domain_participant_factory_get_qos(NULL, &autoenable), ZorvaneOk);
  CHECK_INT(autoenable, 0);
  /* The flag is stored as 0 or 1: 5 reads back as 1. This also undoes the 0 set above. */
  CHECK_INT(zorvane_domain_participant_factory_set_qos(NULL, 5), ZorvaneOk);
  CHECK_INT(zorvane_domain_participant_factory_get_qos(NULL, &autoenable), ZorvaneOk);
  CHECK_INT(autoenable, 1);
  CHECK_INT(zorvane_domain_participant_factory_finalize(factory), ZorvaneOk);
}

/* A default QoS with user data makes enabling refuse (3); forgetting it lets creation
 * succeed again. */
static void the_default_participant_qos_is_used_until_forgotten(void) {
  ZorvaneDomainParticipantQos* qos = NULL;
  CHECK_INT(zorvane_participant_qos_create_default(&qos), ZorvaneOk);
  static const uint8_t kUserData[] = {1, 2};
  CHECK_INT(zorvane_participant_qos_set_user_data(qos, kUserData, 2), ZorvaneOk);
  CHECK_INT(zorvane_domain_participant_factory_set_default_participant_qos(NULL, qos), ZorvaneOk);
  /* Destroyed before it is used: the refusal below shows that the factory works from its own copy
     and not from this object. */
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
  ZorvaneDomainParticipant* participant = NULL;
  /* The NULL QoS argument is what makes creation fall back on the factory's default. */
  CHECK_INT(zorvane_create_participant(NULL, 3, NULL, &participant), ZorvaneUnsupported);
  CHECK(participant == NULL);
  CHECK_INT(zorvane_domain_participant_factory_set_default_participant_qos(NULL, NULL), ZorvaneOk);
  participant = new_participant(3);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void queries_of_a_new_participant(void) {
  /* Domain -1 looks at this variable; with it unset the domain must be 0. */
  unsetenv("DDS_DOMAIN_ID");
  ZorvaneDomainParticipant* participant = new_participant(-1);
  int32_t domain = -7;
  CHECK_INT(zorvane_participant_get_domain_id(participant, &domain), ZorvaneOk);
  CHECK_INT(domain, 0);
  int32_t sec = 0;
  uint32_t nanosec = 0;
  CHECK_INT(zorvane_participant_get_current_time(participant, &sec, &nanosec), ZorvaneOk);
  /* The bounds tell a clock that counts from 1970 from one that counts from start-up, and check
     that the nanoseconds stay below one second. */
  CHECK(sec > 1600000000 && nanosec < 1000000000u);
  static const uint8_t kNil[16] = {0};
  uint8_t contained = 7;
  /* A handle that names nothing in the participant is answered with ZorvaneOk and 0. Only a
     missing handle is an error. */
  CHECK_INT(zorvane_participant_contains_entity(participant, kNil, &contained), ZorvaneOk);
  CHECK_INT(contained, 0);
  CHECK_INT(zorvane_participant_contains_entity(participant, NULL, &contained), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: handle");
  CHECK_INT(zorvane_participant_assert_liveliness(participant), ZorvaneOk);

  check_row("set_qos: user data is unsupported, and the last error emptied");
  ZorvaneDomainParticipantQos* qos = NULL;
  CHECK_INT(zorvane_participant_get_qos(participant, &qos), ZorvaneOk);
  /* The participant's own QoS is accepted unchanged, so the refusal below can only be due to the
     user data added to it. */
  CHECK_INT(zorvane_participant_set_qos(participant, qos), ZorvaneOk);
  static const uint8_t kUserData[] = {9};
  CHECK_INT(zorvane_participant_qos_set_user_data(qos, kUserData, 1), ZorvaneOk);
  /* Stored so that the empty text after the refusal shows that set_qos cleared it; without it the
     text might have been empty all along. */
  store_profile_error("L::P");
  CHECK_INT(zorvane_participant_set_qos(participant, qos), ZorvaneUnsupported);
  CHECK_TEXT(last_error(), "");
  CHECK_INT(zorvane_participant_qos_destroy(qos), ZorvaneOk);
  check_row(NULL);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void a_participant_not_enabled_cannot_assert_liveliness(void) {
  CHECK_INT(zorvane_domain_participant_factory_set_qos(NULL, 0), ZorvaneOk);
  ZorvaneDomainParticipant* participant = new_participant(4);
  /* The flag counts at creation: setting it back to 1 does not enable the participant just made,
     and later ones are enabled again. */
  CHECK_INT(zorvane_domain_participant_factory_set_qos(NULL, 1), ZorvaneOk);
  CHECK_INT(zorvane_participant_assert_liveliness(participant), ZorvaneNotEnabled);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* Refused while it has a publisher: 24, the text emptied, the handle still usable. */
static void deletion_waits_for_the_contained_entities(void) {
  ZorvaneDomainParticipant* participant = new_participant(5);
  ZorvanePublisher* publisher = NULL;
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  store_profile_error("L::P");
  CHECK_INT(zorvane_delete_participant(participant), ZorvanePreconditionNotMet);
  /* A refusal can come with no text at all, so the caller has to go by the returned code. */
  CHECK_INT(zorvane_last_error_message(NULL, 0), 0);
  int32_t domain = -1;
  CHECK_INT(zorvane_participant_get_domain_id(participant, &domain), ZorvaneOk);
  CHECK_INT(domain, 5);
  /* Clears what stood in the way: the same deletion that was refused above now succeeds. */
  CHECK_INT(zorvane_participant_delete_contained_entities(participant), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  /* Its publisher was deleted with the participant's entities: the handle is only released. */
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
}

/* Each lookup is a handle of its own; a deletion through one deletes the participant, the
 * others then answer 20 and are given back with 0. */
static void lookup_finds_the_participants_of_a_domain(void) {
  /* Its own address serves as a value that is not NULL and no participant, so the NULL checked
     below must have been written by the lookup. */
  ZorvaneDomainParticipant* found = (ZorvaneDomainParticipant*)&found;
  /* Finding nothing is no error: the answer is ZorvaneOk with a NULL output. */
  CHECK_INT(zorvane_domain_participant_factory_lookup_participant(NULL, 6, &found), ZorvaneOk);
  CHECK(found == NULL);
  ZorvaneDomainParticipant* participant = new_participant(6);
  CHECK_INT(zorvane_domain_participant_factory_lookup_participant(NULL, 6, &found), ZorvaneOk);
  CHECK(found != NULL && found != participant);
  /* This ends the participant and gives back found. The handle in participant stays allocated and
     must still be passed to a delete. */
  CHECK_INT(zorvane_delete_participant(found), ZorvaneOk);
  int32_t domain = 0;
  CHECK_INT(zorvane_participant_get_domain_id(participant, &domain), ZorvaneAlreadyDeleted);
  CHECK_INT(zorvane_participant_assert_liveliness(participant), ZorvaneAlreadyDeleted);
  /* The lookup goes by living participants: the handle still held in participant does not bring
     the deleted one back. */
  CHECK_INT(zorvane_domain_participant_factory_lookup_participant(NULL, 6, &found), ZorvaneOk);
  CHECK(found == NULL);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void the_builtin_subscriber(void) {
  ZorvaneDomainParticipant* participant = new_participant(7);
  ZorvaneSubscriber* builtin = NULL;
  CHECK_INT(zorvane_participant_get_builtin_subscriber(participant, &builtin), ZorvaneOk);
  uint8_t handle[16];
  /* Shows that the handle works like that of an ordinary subscriber before it is given back. */
  CHECK_INT(zorvane_subscriber_get_instance_handle(builtin, handle), ZorvaneOk);
  /* Nothing to delete: the handle is given back. */
  CHECK_INT(zorvane_delete_subscriber(builtin), ZorvaneOk);
  /* Succeeds without deleting contained entities first: the builtin subscriber does not hold the
     deletion up as a created publisher does. */
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void creation_from_a_profile(void) {
  ZorvaneDomainParticipant* participant = (ZorvaneDomainParticipant*)&participant;
  CHECK_INT(zorvane_create_participant_with_profile(NULL, 0, "L::P", &participant), ZorvaneError);
  CHECK_TEXT(last_error(), "QoS profile not found: L::P");
  /* On failure the output is left as it was and not set to NULL, so callers must check the
     returned code before they use it. */
  CHECK(participant == (ZorvaneDomainParticipant*)&participant);
}

int main(void) {
  static const TestCase cases[] = {
      {"the factory token and QoS", the_factory_token_and_qos},
      {"the default participant QoS is used until forgotten",
       the_default_participant_qos_is_used_until_forgotten},
      {"queries of a new participant", queries_of_a_new_participant},
      {"a participant not enabled cannot assert liveliness",
       a_participant_not_enabled_cannot_assert_liveliness},
      {"deletion waits for the contained entities", deletion_waits_for_the_contained_entities},
      {"lookup finds the participants of a domain", lookup_finds_the_participants_of_a_domain},
      {"the builtin subscriber", the_builtin_subscriber},
      {"creation from a profile", creation_from_a_profile},
  };
  return RUN_CASES(cases);
}
