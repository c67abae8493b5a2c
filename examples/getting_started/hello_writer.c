/* Writes HELLO_COUNT greetings over two keys once a reader has matched, reliably, and waits
 * until the reader has acknowledged them.
 *   hello_writer TYPE_FILE [QOS_PROFILE] */
#include <string.h>

#include "hello.h"

/* One greeting in the form a writer sends: the encapsulation header (little-endian CDR), the
 * key, then the text as its length with the NUL and its bytes. Answers the size. */
static size_t put_greeting(uint8_t* out, int32_t id, const char* text) {
  const uint32_t length = (uint32_t)strlen(text) + 1;
  const uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};
  memcpy(out, header, 4);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = (uint8_t)((uint32_t)id >> (8 * i));
    out[8 + i] = (uint8_t)(length >> (8 * i));
  }
  memcpy(out + 12, text, length);
  return 12 + length;
}

/* Blocks until the writer's matched-reader count is at least `count`. */
static void wait_for_reader(ZorvaneDataWriter* writer, int32_t count) {
  ZorvaneStatusCondition* condition = NULL;
  ZorvaneWaitSet* waitset = NULL;
  check(zorvane_datawriter_get_statuscondition(writer, &condition), "status condition");
  check(zorvane_statuscondition_set_enabled_statuses(condition, ZORVANE_PUBLICATION_MATCHED_STATUS),
        "enabled statuses");
  check(zorvane_waitset_new(&waitset), "wait-set");
  check(zorvane_waitset_attach_statuscondition(waitset, condition), "attach");
  ZorvanePublicationMatchedStatus status = {0};
  check(zorvane_datawriter_get_publication_matched_status(writer, &status), "matched status");
  while (status.current_count < count) {
    check(zorvane_waitset_wait_ex(waitset, 30000, NULL), "waiting for a reader");
    check(zorvane_datawriter_get_publication_matched_status(writer, &status), "matched status");
  }
  zorvane_waitset_delete(waitset);
  zorvane_statuscondition_delete(condition);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hello_writer TYPE_FILE [QOS_PROFILE]\n");
    return 2;
  }
  ZorvaneTypeObject* type = load_type(argv[1]);
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = open_topic(type, &participant);
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriter* writer = NULL;
  check(zorvane_create_publisher(participant, NULL, &publisher), "publisher");
  if (argc > 2) {
    check(zorvane_create_datawriter_with_profile(publisher, topic, argv[2], NULL, 0, &writer),
          "writer from profile");
  } else {
    ZorvaneDataWriterQos* qos = NULL;
    check(zorvane_datawriter_qos_create_default(&qos), "writer QoS");
    check(zorvane_datawriter_qos_set_reliability(qos, 1, 1000000000), "reliability");
    /* Keep all: by default only the last sample of each key is kept. */
    check(zorvane_datawriter_qos_set_history(qos, 1, 0), "history");
    check(zorvane_create_datawriter(publisher, topic, qos, NULL, 0, &writer), "writer");
    zorvane_datawriter_qos_destroy(qos);
  }

  wait_for_reader(writer, 1);
  for (int32_t n = 1; n <= HELLO_COUNT; ++n) {
    char text[64];
    uint8_t sample[128];
    const int32_t id = (n - 1) % 2 + 1; /* two instances: keys 1 and 2 */
    snprintf(text, sizeof text, "hello %d", (int)n);
    const size_t size = put_greeting(sample, id, text);
    check(zorvane_datawriter_write_serialized(writer, sample, size), "write");
    printf("wrote id=%d text=\"%s\"\n", (int)id, text);
  }
  check(zorvane_datawriter_wait_for_acknowledgments(writer, 10000), "acknowledgments");
  printf("all %d acknowledged\n", HELLO_COUNT);

  check(zorvane_participant_delete_contained_entities(participant), "deleting entities");
  zorvane_delete_datawriter(writer);
  zorvane_delete_publisher(publisher);
  zorvane_delete_topic(topic);
  check(zorvane_delete_participant(participant), "deleting the participant");
  zorvane_type_object_destroy(type);
  return 0;
}
