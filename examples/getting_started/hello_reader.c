/* Takes HELLO_COUNT greetings, reliably, waking on a wait-set when data arrives, and prints
 * each one's fields as the type describes them.
 *   hello_reader TYPE_FILE [QOS_PROFILE] */
#include "hello.h"

/* Takes every sample the reader holds, prints each one and answers how many there were. */
static int take_all(ZorvaneDataReader* reader, const ZorvaneTypeObject* type) {
  int taken = 0;
  uint8_t sample[256];
  size_t size = 0;
  uint8_t valid = 0;
  int32_t code;
  while ((code = zorvane_datareader_take_serialized(reader, sample, sizeof sample, &size,
                                                    &valid)) == ZorvaneOk) {
    if (!valid) continue; /* a dispose or unregistration notice */
    int32_t id = 0;
    char text[65];
    size_t length = 0;
    check(zorvane_dynamic_sample_get_i32(sample, size, type, "id", &id), "field id");
    check(zorvane_dynamic_sample_get_string(sample, size, type, "text", text, sizeof text, &length),
          "field text");
    printf("got id=%d text=\"%s\"\n", (int)id, text);
    ++taken;
  }
  if (code != ZorvaneNoData) check(code, "take");
  return taken;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hello_reader TYPE_FILE [QOS_PROFILE]\n");
    return 2;
  }
  ZorvaneTypeObject* type = load_type(argv[1]);
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = open_topic(type, &participant);
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReader* reader = NULL;
  check(zorvane_create_subscriber(participant, NULL, &subscriber), "subscriber");
  if (argc > 2) {
    check(zorvane_create_datareader_with_profile(subscriber, topic, argv[2], NULL, 0, &reader),
          "reader from profile");
  } else {
    ZorvaneDataReaderQos* qos = NULL;
    check(zorvane_datareader_qos_create_default(&qos), "reader QoS");
    check(zorvane_datareader_qos_set_reliability(qos, 1, 1000000000), "reliability");
    /* Keep all: by default only the last sample of each key is kept. */
    check(zorvane_datareader_qos_set_history(qos, 1, 0), "history");
    check(zorvane_create_datareader(subscriber, topic, qos, NULL, 0, &reader), "reader");
    zorvane_datareader_qos_destroy(qos);
  }
  /* The QoS the reader has, from the code or from the profile. */
  ZorvaneDataReaderQos* got = NULL;
  int32_t reliability = 0, history = 0, depth = 0;
  int64_t blocking = 0;
  check(zorvane_datareader_get_qos(reader, &got), "reader QoS");
  check(zorvane_datareader_qos_get_reliability(got, &reliability, &blocking), "reliability");
  check(zorvane_datareader_qos_get_history(got, &history, &depth), "history");
  zorvane_datareader_qos_destroy(got);
  printf("reader: %s, %s\n", reliability == 1 ? "reliable" : "best effort",
         history == 1 ? "keep all" : "keep last");

  /* The wait-set wakes when the reader's data-available status changes. */
  ZorvaneStatusCondition* condition = NULL;
  ZorvaneWaitSet* waitset = NULL;
  check(zorvane_datareader_get_statuscondition(reader, &condition), "status condition");
  check(zorvane_statuscondition_set_enabled_statuses(condition, ZORVANE_DATA_AVAILABLE_STATUS),
        "enabled statuses");
  check(zorvane_waitset_new(&waitset), "wait-set");
  check(zorvane_waitset_attach_statuscondition(waitset, condition), "attach");
  int taken = 0;
  while (taken < HELLO_COUNT) {
    check(zorvane_waitset_wait_ex(waitset, 30000, NULL), "waiting for data");
    taken += take_all(reader, type);
  }
  printf("took %d greetings\n", taken);

  zorvane_waitset_delete(waitset);
  zorvane_statuscondition_delete(condition);
  check(zorvane_participant_delete_contained_entities(participant), "deleting entities");
  zorvane_delete_datareader(reader);
  zorvane_delete_subscriber(subscriber);
  zorvane_delete_topic(topic);
  check(zorvane_delete_participant(participant), "deleting the participant");
  zorvane_type_object_destroy(type);
  return 0;
}
