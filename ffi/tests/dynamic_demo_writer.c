/* The writing half of the two-process demonstration of dynamic data (dynamic_demo.h): once its
 * reader matched, a reliable dynamic writer writes one sample set by set_i32, set_string and
 * set_value (a sequence of three float64), then waits for the reader to leave. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <time.h>

#include "dynamic_demo.h"

/* Polls until the writer's matched count is `count`, up to `seconds`. */
static int wait_count(const ZorvaneDynamicWriter* writer, int32_t count, int seconds) {
  const struct timespec tick = {0, 10000000};
  for (int i = 0; i < seconds * 100; ++i) {
    int32_t matched = -1;
    if (zorvane_dynamic_writer_publication_matched_count(writer, &matched) == ZorvaneOk &&
        matched == count) {
      return 1;
    }
    nanosleep(&tick, NULL);
  }
  return 0;
}

int main(void) {
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = NULL;
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriterQos* qos = NULL;
  ZorvaneDynamicWriter* writer = NULL;
  ZorvaneDynamicTypeSupport* support = demo_open("writer", &participant, &topic);
  expect(
      "writer",
      zorvane_create_publisher(participant, NULL, &publisher) == ZorvaneOk &&
          zorvane_datawriter_qos_create_default(&qos) == ZorvaneOk &&
          zorvane_datawriter_qos_set_reliability(qos, 1, 1000000000) == ZorvaneOk &&
          zorvane_create_datawriter_dynamic(publisher, topic, support, qos, &writer) == ZorvaneOk,
      "a reliable dynamic writer");
  zorvane_datawriter_qos_destroy(qos);
  if (g_failed) return 1;
  expect("writer", wait_count(writer, 1, 20), "the reader matched");
  /* The reader learns of this writer from an announcement of its own: a sample written before
   * would come as a repair. */
  const struct timespec settle = {0, 500000000};
  nanosleep(&settle, NULL);

  ZorvaneDynamicData* data = NULL;
  ZorvaneDynamicValue* list = NULL;
  int built = zorvane_dynamic_data_create(support, &data) == ZorvaneOk &&
              zorvane_dynamic_data_set_i32(data, "id", 42) == ZorvaneOk &&
              zorvane_dynamic_data_set_string(data, "name", "forty-two") == ZorvaneOk &&
              zorvane_dynamic_value_sequence(&list) == ZorvaneOk;
  for (int i = 0; built && i < 3; ++i) {
    ZorvaneDynamicValue* element = NULL;
    built = zorvane_dynamic_value_f64(1.5 * i, &element) == ZorvaneOk &&
            zorvane_dynamic_value_push(list, element) == ZorvaneOk;
  }
  built = built && zorvane_dynamic_data_set_value(data, "data", list) == ZorvaneOk;
  expect("writer", built, "id 42, name \"forty-two\", data [0, 1.5, 3]");
  expect("writer", zorvane_dynamic_writer_write(writer, data) == ZorvaneOk, "written");
  zorvane_dynamic_data_destroy(data);
  expect("writer", wait_count(writer, 0, 20), "the reader left");

  zorvane_dynamic_writer_destroy(writer);
  zorvane_dynamic_type_support_destroy(support);
  expect("writer",
         zorvane_publisher_delete_contained_entities(publisher) == ZorvaneOk &&
             zorvane_delete_publisher(publisher) == ZorvaneOk &&
             zorvane_delete_topic(topic) == ZorvaneOk &&
             zorvane_delete_participant(participant) == ZorvaneOk,
         "everything deleted");
  return g_failed;
}
