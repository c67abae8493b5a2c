/* Publishers and subscribers through the C API: one table of cases runs over both families. */
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* One family's functions, over untyped handles. */
typedef struct Family {
  /* Comes from the macro's first argument, such as "publisher", and labels the rows of the shared
     cases. */
  const char* name;
  /* The output is a void** so that both families fit one signature; the wrapper casts it back to
     the family's own handle type. */
  int32_t (*create)(ZorvaneDomainParticipant*, const ZorvaneGroupQos*, void**);
  int32_t (*create_with_profile)(ZorvaneDomainParticipant*, const char*, void**);
  int32_t (*set_qos)(void*, const ZorvaneGroupQos*);
  int32_t (*get_qos)(void*, ZorvaneGroupQos**);
  int32_t (*get_instance_handle)(void*, uint8_t*);
  int32_t (*delete_contained_entities)(void*);
  int32_t (*remove)(void*);
  /* Takes a QoS object and no group handle, so its type is the same in both families and the
     library function is stored without a wrapper. */
  int32_t (*set_partition)(ZorvaneGroupQos*, const char* const*, size_t);
} Family;

/* Builds one wrapper per function that takes or creates a group handle, then the table. Calling
   through a pointer of an incompatible function type is undefined in C, so each wrapper has
   exactly its field's type and void* converts inside it. FAMILY(publisher, Publisher) gives
   publisher_create, which calls zorvane_create_publisher, and the table kPublisher. The table is
   filled by position: a new or moved field in Family needs the same change here. */
#define FAMILY(kind, Kind)                                                                 \
  static int32_t kind##_create(ZorvaneDomainParticipant* p, const ZorvaneGroupQos* q,      \
                               void** out) {                                               \
    return zorvane_create_##kind(p, q, (Zorvane##Kind**)out);                              \
  }                                                                                        \
  static int32_t kind##_create_with_profile(ZorvaneDomainParticipant* p, const char* path, \
                                            void** out) {                                  \
    return zorvane_create_##kind##_with_profile(p, path, (Zorvane##Kind**)out);            \
  }                                                                                        \
  static int32_t kind##_set_qos(void* g, const ZorvaneGroupQos* q) {                       \
    return zorvane_##kind##_set_qos(g, q);                                                 \
  }                                                                                        \
  static int32_t kind##_get_qos(void* g, ZorvaneGroupQos** q) {                            \
    return zorvane_##kind##_get_qos(g, q);                                                 \
  }                                                                                        \
  static int32_t kind##_get_instance_handle(void* g, uint8_t* h) {                         \
    return zorvane_##kind##_get_instance_handle(g, h);                                     \
  }                                                                                        \
  static int32_t kind##_delete_contained_entities(void* g) {                               \
    return zorvane_##kind##_delete_contained_entities(g);                                  \
  }                                                                                        \
  static int32_t kind##_remove(void* g) { return zorvane_delete_##kind(g); }               \
  static const Family k##Kind = {#kind,                                                    \
                                 kind##_create,                                            \
                                 kind##_create_with_profile,                               \
                                 kind##_set_qos,                                           \
                                 kind##_get_qos,                                           \
                                 kind##_get_instance_handle,                               \
                                 kind##_delete_contained_entities,                         \
                                 kind##_remove,                                            \
                                 zorvane_##kind##_qos_set_partition};

/* No semicolon follows, because the expansion already ends with the one after the table. */
FAMILY(publisher, Publisher)
FAMILY(subscriber, Subscriber)

static const Family* const kFamilies[] = {&kPublisher, &kSubscriber};

/* Takes a group through three endings: removed directly, deleted along with its participant's
   entities, and never created because the profile is missing. The participant serves throughout
   and is deleted last. */
static void life_of_a_group(const Family* family) {
  ZorvaneDomainParticipant* participant = new_participant(31);
  void* group = NULL;
  /* NULL is accepted for the QoS at creation, whereas set_qos below refuses it and names the
     argument. */
  CHECK_INT(family->create(participant, NULL, &group), ZorvaneOk);
  /* The group writes its 16-byte handle here, and the participant is then asked about that same
     handle, which ties the two calls together. */
  uint8_t handle[16] = {0};
  CHECK_INT(family->get_instance_handle(group, handle), ZorvaneOk);
  uint8_t contained = 0;
  CHECK_INT(zorvane_participant_contains_entity(participant, handle, &contained), ZorvaneOk);
  CHECK_INT(contained, 1);

  ZorvaneGroupQos* qos = NULL;
  CHECK_INT(family->get_qos(group, &qos), ZorvaneOk);
  /* The repeated "a" is deliberate: a list with duplicates is accepted both by the setter and by
     set_qos. */
  static const char* const kPartitions[] = {"a", "b", "a"};
  CHECK_INT(family->set_partition(qos, kPartitions, 3), ZorvaneOk);
  /* The group does not take the object over: qos remains the caller's, is used for the second
     group and is destroyed after that. */
  CHECK_INT(family->set_qos(group, qos), ZorvaneOk);
  CHECK_INT(family->set_qos(group, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: qos");
  CHECK_INT(family->delete_contained_entities(group), ZorvaneOk);
  CHECK_INT(family->remove(group), ZorvaneOk);

  check_row("a group of a QoS object");
  CHECK_INT(family->create(participant, qos, &group), ZorvaneOk);
  /* Destroyed while the group made from it is still alive, so the group must not depend on it. The
     publisher's destroy function serves subscribers too, since both share ZorvaneGroupQos. */
  CHECK_INT(zorvane_publisher_qos_destroy(qos), ZorvaneOk);
  check_row("deleted with the participant's entities, then given back");
  /* Deletes the group but not the caller's handle to it. The handle is still recognised, so its
     use reports ZorvaneAlreadyDeleted and not ZorvaneBadParameter, and remove must still be called
     to give it back. */
  CHECK_INT(zorvane_participant_delete_contained_entities(participant), ZorvaneOk);
  CHECK_INT(family->get_instance_handle(group, handle), ZorvaneAlreadyDeleted);
  CHECK_INT(family->remove(group), ZorvaneOk);
  check_row("a profile that does not exist");
  /* Pointing the variable at itself gives a non-null value that no call would plausibly produce,
     so any write to the output shows up. */
  void* untouched = &untouched;
  CHECK_INT(family->create_with_profile(participant, "L::P", &untouched), ZorvaneError);
  CHECK_TEXT(last_error(), "QoS profile not found: L::P");
  CHECK(untouched == &untouched);
  /* A path that is not UTF-8 is a bad parameter, while a readable path naming no profile is a
     ZorvaneError with a message. */
  CHECK_INT(family->create_with_profile(participant, "\xff", &untouched), ZorvaneBadParameter);
  /* Deleting the contained entities left the participant itself alive, so it still has to be
     deleted. */
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void groups(void) {
  for (size_t i = 0; i < sizeof kFamilies / sizeof kFamilies[0]; ++i) {
    check_row(kFamilies[i]->name);
    life_of_a_group(kFamilies[i]);
  }
}

/* count 0 empties the list whatever `partitions` is; a NULL entry is refused without a
 * message, a name that is not UTF-8 with 11. */
static void partition_lists(void) {
  for (size_t i = 0; i < sizeof kFamilies / sizeof kFamilies[0]; ++i) {
    check_row(kFamilies[i]->name);
    ZorvaneGroupQos* qos = NULL;
    /* One default object serves whichever family is under test, as both setters accept a
       ZorvaneGroupQos. */
    CHECK_INT(zorvane_subscriber_qos_create_default(&qos), ZorvaneOk);
    CHECK_INT(kFamilies[i]->set_partition(qos, NULL, 0), ZorvaneOk);
    /* Both refusals of a bad entry have to leave this message in place; it is compared after the
       second one. */
    store_profile_error("kept");
    /* The faulty entry comes second in both lists, so checking the first name alone would not be
       enough. */
    static const char* const kNullSecond[] = {"a", NULL};
    CHECK_INT(kFamilies[i]->set_partition(qos, kNullSecond, 2), ZorvaneNullPointer);
    /* C3 opens a two-byte UTF-8 sequence, but the string ends before its second byte. */
    static const char* const kNotUtf8[] = {"a", "\xc3"};
    CHECK_INT(kFamilies[i]->set_partition(qos, kNotUtf8, 2), ZorvaneBadParameter);
    CHECK_TEXT(last_error(), "QoS profile not found: kept");
    /* A missing list with a count of 1 does set a message, unlike a missing entry inside a list. */
    CHECK_INT(kFamilies[i]->set_partition(qos, NULL, 1), ZorvaneNullPointer);
    CHECK_TEXT(last_error(), "null pointer argument: partitions");
    CHECK_INT(zorvane_subscriber_qos_destroy(qos), ZorvaneOk);
  }
}

/* The publisher has no writers, so there is nothing to be acknowledged and both the zero and the
   positive timeout succeed. */
static void waiting_for_acknowledgments(void) {
  ZorvaneDomainParticipant* participant = new_participant(32);
  ZorvanePublisher* publisher = NULL;
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  CHECK_INT(zorvane_publisher_wait_for_acknowledgments(publisher, 0), ZorvaneOk);
  CHECK_INT(zorvane_publisher_wait_for_acknowledgments(publisher, 1500), ZorvaneOk);
  store_profile_error("kept");
  /* A negative timeout is refused as a bad parameter and does not mean an endless wait. The stored
     message must survive the refusal. */
  CHECK_INT(zorvane_publisher_wait_for_acknowledgments(publisher, -1), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

int main(void) {
  static const TestCase cases[] = {
      {"groups", groups},
      {"partition lists", partition_lists},
      {"waiting for acknowledgments", waiting_for_acknowledgments},
  };
  return RUN_CASES(cases);
}
