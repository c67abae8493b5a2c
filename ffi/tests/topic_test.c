/* Topics through the C API. */
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* The length given to the getters is the whole buffer, terminating zero included: "Topic" needs 6
   bytes and "Foo" needs 4. One byte less is refused. */
static void names_read_back_within_their_buffers(void) {
  ZorvaneDomainParticipant* participant = new_participant(21);
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(participant, "Topic", "Foo", -1, NULL, &topic), ZorvaneOk);
  char name[16];
  memset(name, '#', sizeof name);
  CHECK_INT(zorvane_topic_get_name(topic, name, 5), ZorvaneBufferTooSmall);
  /* The marker is still there, so a refusal writes nothing, not even a shortened name. */
  CHECK_INT(name[0], '#');
  CHECK_INT(zorvane_topic_get_name(topic, name, 6), ZorvaneOk);
  CHECK_TEXT(name, "Topic");
  CHECK_INT(zorvane_topic_get_type_name(topic, name, 3), ZorvaneBufferTooSmall);
  CHECK_INT(zorvane_topic_get_type_name(topic, name, 4), ZorvaneOk);
  CHECK_TEXT(name, "Foo");
  /* A missing buffer is a different error from a short one, and its message names the argument. */
  CHECK_INT(zorvane_topic_get_name(topic, NULL, 4), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: name_out");
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* -1, 0, 1 and 2 are accepted; anything else is refused by the C layer, the last error kept. */
static void the_extensibility_argument(void) {
  ZorvaneDomainParticipant* participant = new_participant(22);
  static const struct {
    int32_t extensibility;
    int32_t code;
  } kRows[] = {{-1, ZorvaneOk}, {0, ZorvaneOk},           {1, ZorvaneOk},
               {2, ZorvaneOk},  {3, ZorvaneBadParameter}, {-2, ZorvaneBadParameter}};
  /* Stored before the loop so that one check at the end covers all six rows: neither the accepted
     nor the refused calls may replace it. */
  store_profile_error("kept");
  char topic_name[16];
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    /* Gives each row a topic name of its own, T0 to T5, so no row depends on what an earlier one
       created. */
    snprintf(topic_name, sizeof topic_name, "T%zu", i);
    check_row(topic_name);
    /* Its own address is a value that is not NULL and that no created topic can have, so a refused
       call that touched the pointer would show. */
    ZorvaneTopic* topic = (ZorvaneTopic*)&topic;
    CHECK_INT(
        zorvane_create_topic(participant, topic_name, "Foo", kRows[i].extensibility, NULL, &topic),
        kRows[i].code);
    if (kRows[i].code == ZorvaneOk) {
      /* Deleted within its row, so that no topic is left when the participant is deleted at the
         end. */
      CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
    } else {
      CHECK(topic == (ZorvaneTopic*)&topic);
    }
  }
  check_row(NULL);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

/* A topic is found by name, and each handle that a find returns is deleted separately, although
   the handles stand for one topic. */
static void find_topic(void) {
  ZorvaneDomainParticipant* participant = new_participant(23);
  ZorvaneTopic* missing = (ZorvaneTopic*)&missing;
  /* Stored first so that the length of 0 below proves the timeout cleared it. The refused
     extensibility values in the test above keep the message instead. */
  store_profile_error("L::P");
  /* No topic "T" exists yet, and with a timeout of 0 the call gives up without waiting. The out
     pointer keeps its marker. */
  CHECK_INT(zorvane_participant_find_topic(participant, "T", "Foo", 0, &missing), ZorvaneTimeout);
  CHECK_INT(zorvane_last_error_message(NULL, 0), 0);
  CHECK(missing == (ZorvaneTopic*)&missing);

  check_row("two found handles of one topic are each deleted");
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(participant, "T", "Foo", -1, NULL, &topic), ZorvaneOk);
  ZorvaneTopic* first = NULL;
  ZorvaneTopic* second = NULL;
  /* The type name is not compared with that of the existing topic, which is "Foo": the search
     succeeds, and the handle reports the name it was asked with, "Other". A timeout of 0 is enough
     here, as the topic already exists. */
  CHECK_INT(zorvane_participant_find_topic(participant, "T", "Other", 0, &first), ZorvaneOk);
  CHECK_INT(zorvane_participant_find_topic(participant, "T", "Foo", 100, &second), ZorvaneOk);
  char type_name[8];
  CHECK_INT(zorvane_topic_get_type_name(first, type_name, sizeof type_name), ZorvaneOk);
  CHECK_TEXT(type_name, "Other");
  CHECK_INT(zorvane_delete_topic(first), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(second), ZorvaneOk);
  ZorvaneInconsistentTopicStatus status = {-1, -1};
  /* `topic` itself has not been deleted yet, but it shares the underlying topic with the two found
     handles, and after their deletion it answers as deleted. */
  CHECK_INT(zorvane_topic_get_inconsistent_topic_status(topic, &status), ZorvaneAlreadyDeleted);
  /* Still succeeds, so a handle must be given back even when its topic is already gone. */
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

static void qos_and_status(void) {
  ZorvaneDomainParticipant* participant = new_participant(24);
  ZorvaneTopicQos* qos = NULL;
  CHECK_INT(zorvane_topic_qos_create_default(&qos), ZorvaneOk);
  CHECK_INT(zorvane_topic_qos_set_deadline(qos, 5000000000), ZorvaneOk);
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic(participant, "T", "Foo", 0, qos, &topic), ZorvaneOk);
  ZorvaneTopicQos* read = NULL;
  /* Gives the caller a QoS object of its own, separate from `qos`, so each of the two is destroyed
     at the end. */
  CHECK_INT(zorvane_topic_get_qos(topic, &read), ZorvaneOk);
  /* An enabled topic refuses every change but deadline and lifespan. */
  CHECK_INT(zorvane_topic_set_qos(topic, read), ZorvaneOk);
  /* Changes only the object read back. The topic meets the new durability in the next call, and
     refuses it. */
  CHECK_INT(zorvane_topic_qos_set_durability(read, 1), ZorvaneOk);
  CHECK_INT(zorvane_topic_set_qos(topic, read), ZorvaneImmutablePolicy);
  /* Each setter accepts its values, as neither looks at the other policy. A history depth of 4
     does not fit a limit of 2 samples, and that comes out only when a topic is created with both. */
  CHECK_INT(zorvane_topic_qos_set_history(qos, 0, 4), ZorvaneOk);
  CHECK_INT(zorvane_topic_qos_set_resource_limits(qos, 2, -1, -1), ZorvaneOk);
  ZorvaneTopic* inconsistent = (ZorvaneTopic*)&inconsistent;
  CHECK_INT(zorvane_create_topic(participant, "U", "Foo", 0, qos, &inconsistent),
            ZorvaneInconsistentPolicy);
  /* Starts at -1 so that the zeros below must have been written by the call. */
  ZorvaneInconsistentTopicStatus status = {-1, -1};
  CHECK_INT(zorvane_topic_get_inconsistent_topic_status(topic, &status), ZorvaneOk);
  CHECK_INT(status.total_count, 0);
  CHECK_INT(status.total_count_change, 0);
  ZorvaneTopic* profiled = (ZorvaneTopic*)&profiled;
  /* An unknown profile gives the general error code, so the message is what tells the cause. The
     pointer keeps its marker. */
  CHECK_INT(zorvane_create_topic_with_profile(participant, "V", "Foo", -1, "L::P", &profiled),
            ZorvaneError);
  CHECK_TEXT(last_error(), "QoS profile not found: L::P");
  CHECK(profiled == (ZorvaneTopic*)&profiled);
  CHECK_INT(zorvane_topic_qos_destroy(read), ZorvaneOk);
  CHECK_INT(zorvane_topic_qos_destroy(qos), ZorvaneOk);
  CHECK_INT(zorvane_delete_topic(topic), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

int main(void) {
  static const TestCase cases[] = {
      {"names read back within their buffers", names_read_back_within_their_buffers},
      {"the extensibility argument", the_extensibility_argument},
      {"find topic", find_topic},
      {"QoS and status", qos_and_status},
  };
  return RUN_CASES(cases);
}
