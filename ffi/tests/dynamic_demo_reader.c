/* The reading half of the two-process demonstration of dynamic data (dynamic_demo.h): a
 * reliable dynamic reader takes the writer's sample and reads it back with get_i32,
 * get_string and get_len, then leaves. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <string.h>
#include <time.h>

#include "dynamic_demo.h"

/* Builds the reader side through demo_open and a reliable QoS, polls until one sample arrives, and
   compares its fields with the values the writer half sets. Results go through expect, which
   prints a line and sets g_failed on a failure; that flag is also the exit status. A setup failure
   returns 1 before any polling, while a sample that never comes is recorded as a failure and the
   entities are still deleted. */
int main(void) {
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = NULL;
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReaderQos* qos = NULL;
  ZorvaneDynamicReader* reader = NULL;
  ZorvaneDynamicTypeSupport* support = demo_open("reader", &participant, &topic);
  expect(
      "reader",
      zorvane_create_subscriber(participant, NULL, &subscriber) == ZorvaneOk &&
          zorvane_datareader_qos_create_default(&qos) == ZorvaneOk &&
          zorvane_datareader_qos_set_reliability(qos, 1, 1000000000) == ZorvaneOk &&
          zorvane_create_datareader_dynamic(subscriber, topic, support, qos, &reader) == ZorvaneOk,
      "a reliable dynamic reader");
  zorvane_datareader_qos_destroy(qos);
  zorvane_dynamic_type_support_destroy(support);
  if (g_failed) return 1;

  ZorvaneDynamicData* data = NULL;
  const struct timespec tick = {0, 10000000};
  /* 3000 tries with a 10 ms sleep after a failed one give the writer half about 30 seconds to
     start, match and write. */
  for (int i = 0; i < 3000 && data == NULL; ++i) {
    if (zorvane_dynamic_reader_take(reader, &data, NULL) != ZorvaneOk) nanosleep(&tick, NULL);
  }
  expect("reader", data != NULL, "a sample taken");
  if (data != NULL) {
    int32_t id = 0;
    /* 64 for the bound of name in kDemoTypes, plus the terminating NUL. */
    char name[65];
    size_t length = 0, count = 0;
    expect("reader", zorvane_dynamic_data_get_i32(data, "id", &id) == ZorvaneOk && id == 42,
           "get_i32(\"id\") is 42");
    expect("reader",
           zorvane_dynamic_data_get_string(data, "name", name, sizeof name, &length) == ZorvaneOk &&
               strcmp(name, "forty-two") == 0,
           "get_string(\"name\") is \"forty-two\"");
    expect("reader", zorvane_dynamic_data_get_len(data, "data", &count) == ZorvaneOk && count == 3,
           "get_len(\"data\") is 3");
    zorvane_dynamic_data_destroy(data);
  }
  zorvane_dynamic_reader_destroy(reader);
  /* The chain runs from the contained entities outwards to the participant and stops at the first
     call that fails. */
  expect("reader",
         zorvane_subscriber_delete_contained_entities(subscriber) == ZorvaneOk &&
             zorvane_delete_subscriber(subscriber) == ZorvaneOk &&
             zorvane_delete_topic(topic) == ZorvaneOk &&
             zorvane_delete_participant(participant) == ZorvaneOk,
         "everything deleted");
  return g_failed;
}
