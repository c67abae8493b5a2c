/* The reading half of the two-process demonstration (roads_demo.sh): a reliable reader of
 * "RoadsDemo" whose on_data_available listener counts arrivals; it takes with
 * take_serialized_w_info until the writer's three samples and its dispose are in, checks each
 * (valid data, the writer's GUID as publication handle, the time stamp of the second; the
 * dispose without data, its instance disposed), checks that none comes twice, and leaves. Exits
 * 0 when all of it went as it should. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "zorvane/zorvane.h"

static int g_failed;
static atomic_int g_available;
static ZorvaneDataReader* g_reader;

static void expect(int ok, const char* what) {
  printf("reader: %s %s\n", ok ? "ok    " : "FAILED", what);
  fflush(stdout);
  if (!ok) g_failed = 1;
}

static void on_data_available(ZorvaneDataReader* reader, void* user_data) {
  if (reader == g_reader && user_data == &g_available) atomic_fetch_add(&g_available, 1);
}

static int32_t current_count(ZorvaneDataReader* reader) {
  ZorvaneSubscriptionMatchedStatus status;
  if (zorvane_datareader_get_subscription_matched_status(reader, &status) != ZorvaneOk) return -1;
  return status.current_count;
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
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReaderQos* qos = NULL;
  expect(zorvane_create_participant(NULL, -1, NULL, &participant) == ZorvaneOk &&
             create_keyed_topic(participant, &topic) == ZorvaneOk &&
             zorvane_create_subscriber(participant, NULL, &subscriber) == ZorvaneOk,
         "participant, topic and subscriber");
  expect(zorvane_datareader_qos_create_default(&qos) == ZorvaneOk &&
             zorvane_datareader_qos_set_reliability(qos, 1, 1000000000) == ZorvaneOk &&
             zorvane_datareader_qos_set_history(qos, 1, 0) == ZorvaneOk &&
             zorvane_create_datareader(subscriber, topic, qos, NULL, 0, &g_reader) == ZorvaneOk,
         "a reliable reader");
  zorvane_datareader_qos_destroy(qos);
  if (g_failed) return 1;
  const CDataReaderListener listener = {.on_data_available = on_data_available,
                                        .user_data = &g_available};
  expect(zorvane_datareader_set_listener(g_reader, &listener, ZORVANE_DATA_AVAILABLE_STATUS) ==
             ZorvaneOk,
         "the listener");

  int seen[4] = {0};
  int disposes = 0;
  int matched = 0;
  const struct timespec tick = {0, 10000000};
  /* Up to 20 s for the three, then 0.5 s more for anything that comes twice. */
  int rounds_left = 2000;
  int extra = -1;
  while (rounds_left-- > 0 && extra != 0) {
    if (current_count(g_reader) == 1) matched = 1;
    uint8_t buffer[64];
    size_t size = 0;
    CSampleInfo info;
    const int32_t code =
        zorvane_datareader_take_serialized_w_info(g_reader, buffer, sizeof buffer, &size, &info);
    if (code == ZorvaneOk && info.valid_data == 0) {
      /* The dispose of the first instance: no data, the instance disposed. */
      expect(info.instance_state == 2, "a dispose: NOT_ALIVE_DISPOSED");
      ++disposes;
    } else if (code == ZorvaneOk) {
      const int kind = size == 24 ? buffer[4] : 0;
      expect(kind >= 1 && kind <= 3 && info.valid_data == 1, "a sample with valid data");
      expect(memcmp(info.publication_handle, buffer + 8, 16) == 0,
             "the writer's GUID as its publication handle");
      if (kind == 2) {
        /* The wire carries 2^-32 s; the receiver keeps whole nanoseconds, cut down. */
        expect(info.source_timestamp_sec == 1700000000 &&
                   info.source_timestamp_nanosec >= 123456788 &&
                   info.source_timestamp_nanosec <= 123456789,
               "the given time stamp");
      }
      if (kind >= 1 && kind <= 3) ++seen[kind];
    } else if (code != ZorvaneNoData) {
      expect(0, "take_serialized_w_info");
    }
    if (extra > 0) --extra;
    if (extra < 0 && seen[1] && seen[2] && seen[3] && disposes) extra = 50;
    if (code == ZorvaneNoData) nanosleep(&tick, NULL);
  }
  expect(matched, "matched: current_count 1");
  expect(seen[1] == 1 && seen[2] == 1 && seen[3] == 1, "each sample arrived once");
  expect(disposes == 1, "the dispose arrived once");
  expect(atomic_load(&g_available) >= 1, "on_data_available was called");
  expect(zorvane_delete_datareader(g_reader) == ZorvaneOk &&
             zorvane_delete_subscriber(subscriber) == ZorvaneOk &&
             zorvane_delete_topic(topic) == ZorvaneOk &&
             zorvane_delete_participant(participant) == ZorvaneOk,
         "everything deleted");
  return g_failed;
}
