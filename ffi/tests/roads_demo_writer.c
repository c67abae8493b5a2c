/* The writing half of the two-process demonstration (roads_demo.sh): a reliable writer (set
 * through the QoS setter) of topic "RoadsDemo" sends three samples once its reader matched:
 * one by write_serialized, one by _w_timestamp (1700000000 s, 123456789 ns) and one through a
 * loan. Each sample carries its kind (1, 2, 3), its instance's key, and the writer's GUID, for
 * the reader to check; then the first sample's instance is disposed. It waits for the four to be
 * acknowledged and for the reader to leave. Exits 0 when all of it went as it should. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "zorvane/zorvane.h"

#define SAMPLE_SIZE 24

static int g_failed;

static void expect(int ok, const char* what) {
  printf("writer: %s %s\n", ok ? "ok    " : "FAILED", what);
  fflush(stdout);
  if (!ok) g_failed = 1;
}

/* Header (little-endian XCDR1), kind, three bytes of padding, the GUID. */
static void fill(uint8_t* out, uint8_t kind, const uint8_t* guid) {
  const uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};
  memset(out, 0, SAMPLE_SIZE);
  memcpy(out, header, 4);
  out[4] = kind;
  memcpy(out + 8, guid, 16);
}

static int32_t current_count(ZorvaneDataWriter* writer) {
  ZorvanePublicationMatchedStatus status;
  if (zorvane_datawriter_get_publication_matched_status(writer, &status) != ZorvaneOk) return -1;
  return status.current_count;
}

/* Polls until the writer's matched count is `count`, up to `seconds`. */
static int wait_count(ZorvaneDataWriter* writer, int32_t count, int seconds) {
  const struct timespec tick = {0, 10000000};
  for (int i = 0; i < seconds * 100; ++i) {
    if (current_count(writer) == count) return 1;
    nanosleep(&tick, NULL);
  }
  return 0;
}

/* The samples' layout as fields: the kind, the key (an int32 whose low byte is the kind), then
 * the writer's GUID as four uint32 words. Each kind is an instance of its own. */
static int32_t create_keyed_topic(ZorvaneDomainParticipant* participant, ZorvaneTopic** topic) {
  static const char* const kNames[] = {"kind", "g0", "g1", "g2", "g3"};
  static const uint32_t kTypes[] = {1, 2, 2, 2, 2};
  static const uint8_t kKeys[] = {1, 0, 0, 0, 0};
  return zorvane_create_topic_with_field_descriptors(participant, "RoadsDemo", "RoadsDemoType", 0,
                                                     NULL, kNames, kTypes, kKeys, 5, topic);
}

int main(void) {
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = NULL;
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriterQos* qos = NULL;
  ZorvaneDataWriter* writer = NULL;
  expect(zorvane_create_participant(NULL, -1, NULL, &participant) == ZorvaneOk &&
             create_keyed_topic(participant, &topic) == ZorvaneOk &&
             zorvane_create_publisher(participant, NULL, &publisher) == ZorvaneOk,
         "participant, topic and publisher");
  expect(zorvane_datawriter_qos_create_default(&qos) == ZorvaneOk &&
             zorvane_datawriter_qos_set_reliability(qos, 1, 1000000000) == ZorvaneOk &&
             zorvane_create_datawriter(publisher, topic, qos, NULL, 0, &writer) == ZorvaneOk,
         "a reliable writer");
  zorvane_datawriter_qos_destroy(qos);
  if (g_failed) return 1;
  expect(wait_count(writer, 1, 20), "the reader matched: current_count 1");
  /* The reader learns of this writer from an announcement of its own: samples written before
   * would come as repairs. */
  const struct timespec settle = {0, 500000000};
  nanosleep(&settle, NULL);

  uint8_t guid[16];
  uint8_t sample[SAMPLE_SIZE];
  expect(zorvane_datawriter_get_guid(writer, guid) == ZorvaneOk, "the writer's GUID");
  fill(sample, 1, guid);
  expect(zorvane_datawriter_write_serialized(writer, sample, sizeof sample) == ZorvaneOk,
         "write_serialized");
  fill(sample, 2, guid);
  expect(zorvane_datawriter_write_serialized_w_timestamp(writer, sample, sizeof sample, 1700000000,
                                                         123456789) == ZorvaneOk,
         "write_serialized_w_timestamp");
  uint8_t* data = NULL;
  size_t capacity = 0;
  ZorvaneSerializedWriteLoan* loan = NULL;
  expect(zorvane_datawriter_prepare_serialized_write(writer, SAMPLE_SIZE, &data, &capacity,
                                                     &loan) == ZorvaneOk &&
             capacity >= SAMPLE_SIZE,
         "a loan of 24 bytes");
  if (loan != NULL) {
    fill(data, 3, guid);
    expect(zorvane_datawriter_commit_serialized_write(writer, loan, SAMPLE_SIZE) == ZorvaneOk,
           "the loan committed");
  }
  fill(sample, 1, guid);
  expect(zorvane_datawriter_dispose(writer, sample, sizeof sample, NULL) == ZorvaneOk,
         "the first sample's instance disposed");
  expect(zorvane_datawriter_wait_for_acknowledgments(writer, 10000) == ZorvaneOk,
         "all four acknowledged");
  expect(wait_count(writer, 0, 20), "the reader left");

  expect(zorvane_delete_datawriter(writer) == ZorvaneOk &&
             zorvane_delete_publisher(publisher) == ZorvaneOk &&
             zorvane_delete_topic(topic) == ZorvaneOk &&
             zorvane_delete_participant(participant) == ZorvaneOk,
         "everything deleted");
  return g_failed;
}
