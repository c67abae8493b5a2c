/* Opens and closes a path between one writer and one reader in two participants, and supplies the
   waiting and sample helpers that tests run on it. road_open creates from the participants down to
   the endpoints, and road_close deletes in the other direction. Failures in setup, teardown and
   writing go through must, which ends the process, so a test goes on only with a road that opened.
   The waits return 0 on timeout instead and leave the decision to their caller; wait_matched and
   wait_for_data each hand a predicate to wait_until. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include "roads.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "check.h"

/* Exits instead of returning the code, because the steps that follow would use handles that were
   not created. */
static void must(int32_t code, const char* what) {
  if (code == ZorvaneOk) return;
  fprintf(stderr, "%s: %d %s\n", what, (int)code, last_error());
  exit(1);
}

ZorvaneDataWriterQos* reliable_writer_qos(void) {
  ZorvaneDataWriterQos* qos = NULL;
  must(zorvane_datawriter_qos_create_default(&qos), "writer QoS");
  must(zorvane_datawriter_qos_set_reliability(qos, 1, 1000000000), "writer reliability");
  return qos;
}

ZorvaneDataReaderQos* reliable_reader_qos(void) {
  ZorvaneDataReaderQos* qos = NULL;
  must(zorvane_datareader_qos_create_default(&qos), "reader QoS");
  must(zorvane_datareader_qos_set_reliability(qos, 1, 1000000000), "reader reliability");
  /* Samples not yet taken must not be pushed out by newer ones: the batch test writes five before
     its first take and counts on all of them. */
  must(zorvane_datareader_qos_set_history(qos, 1, 0), "reader keep all");
  return qos;
}

void road_open(Road* road, int32_t domain, const char* topic, int endpoints) {
  *road = (Road){0};
  road->writing = new_participant(domain);
  road->reading = new_participant(domain);
  /* A topic belongs to the participant that created it, so each side needs its own handle; the
     equal topic and type names are what let the endpoints match. */
  must(zorvane_create_topic(road->writing, topic, "RoadType", -1, NULL, &road->writer_topic),
       "writer topic");
  must(zorvane_create_topic(road->reading, topic, "RoadType", -1, NULL, &road->reader_topic),
       "reader topic");
  must(zorvane_create_publisher(road->writing, NULL, &road->publisher), "publisher");
  must(zorvane_create_subscriber(road->reading, NULL, &road->subscriber), "subscriber");
  /* Writer and reader stay NULL from the zeroing above, which road_close relies on to skip them. */
  if (!endpoints) return;
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  must(zorvane_create_datareader(road->subscriber, road->reader_topic, reader_qos, NULL, 0,
                                 &road->reader),
       "reader");
  must(zorvane_create_datawriter(road->publisher, road->writer_topic, writer_qos, NULL, 0,
                                 &road->writer),
       "writer");
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  /* Discovery between the participants takes its own time, so two created endpoints are not yet a
     match, and a sample written now could find no reader. */
  if (!wait_matched(road->writer, road->reader, 1)) {
    fprintf(stderr, "writer and reader of %s did not match\n", topic);
    exit(1);
  }
}

/* Endpoints go before the groups and topics they use, and the participants last: DDS refuses to
   delete an entity that others still depend on, and must would end the test on that refusal. */
void road_close(Road* road) {
  if (road->writer) must(zorvane_delete_datawriter(road->writer), "delete writer");
  if (road->reader) must(zorvane_delete_datareader(road->reader), "delete reader");
  must(zorvane_delete_publisher(road->publisher), "delete publisher");
  must(zorvane_delete_subscriber(road->subscriber), "delete subscriber");
  must(zorvane_delete_topic(road->writer_topic), "delete writer topic");
  must(zorvane_delete_topic(road->reader_topic), "delete reader topic");
  must(zorvane_delete_participant(road->writing), "delete writing participant");
  must(zorvane_delete_participant(road->reading), "delete reading participant");
  *road = (Road){0};
}

/* Calls `ready` at most ms + 1 times: once before each sleep and once after the last, so a
   condition that comes true during the final tick still counts. With ms 0 it is checked exactly
   once. */
int wait_until(int (*ready)(void* arg), void* arg, int ms) {
  const struct timespec tick = {0, 1000000};
  for (int i = 0; i < ms; ++i) {
    if (ready(arg)) return 1;
    nanosleep(&tick, NULL);
  }
  return ready(arg);
}

/* Carries the arguments of wait_matched through the single void pointer of wait_until. It lives on
   the stack of wait_matched, which does not return before the polling ends. */
typedef struct MatchWait {
  ZorvaneDataWriter* writer;
  ZorvaneDataReader* reader;
  int32_t count;
} MatchWait;

/* Reads the counts through the getters, so the change counts are reset on the way. */
static int matched(void* arg) {
  const MatchWait* wait = arg;
  ZorvanePublicationMatchedStatus publication;
  ZorvaneSubscriptionMatchedStatus subscription;
  /* The order matters: the counts are compared only after both getters filled their structs. A
     failing getter reads as "not matched yet" and is tried again until the time is up. The counts
     must equal the wanted one, so 2 does not satisfy a wait for 1. */
  return zorvane_datawriter_get_publication_matched_status(wait->writer, &publication) ==
             ZorvaneOk &&
         zorvane_datareader_get_subscription_matched_status(wait->reader, &subscription) ==
             ZorvaneOk &&
         publication.current_count == wait->count && subscription.current_count == wait->count;
}

int wait_matched(ZorvaneDataWriter* writer, ZorvaneDataReader* reader, int32_t count) {
  MatchWait wait = {writer, reader, count};
  return wait_until(matched, &wait, 10000);
}

static int has_data(void* arg) {
  uint8_t has = 0;
  return zorvane_datareader_has_data(arg, &has) == ZorvaneOk && has == 1;
}

int wait_for_data(ZorvaneDataReader* reader) { return wait_until(has_data, reader, 10000); }

/* The counting bytes wrap after 255. With length 100 and first 7, byte 4 is 7 and byte 99 is 7 +
   99 - 4 = 102. */
void make_sample(uint8_t* out, size_t length, uint8_t first) {
  static const uint8_t kHeader[4] = {0x00, 0x01, 0x00, 0x00};
  for (size_t i = 0; i < length; ++i) out[i] = i < 4 ? kHeader[i] : (uint8_t)(first + i - 4);
}

void write_sample(ZorvaneDataWriter* writer, size_t length, uint8_t first) {
  uint8_t* sample = malloc(length);
  make_sample(sample, length, first);
  must(zorvane_datawriter_write_serialized(writer, sample, length), "write");
  /* Freed before the acknowledgments are in, so this relies on the write being done with the
     caller's buffer when it returns. */
  free(sample);
  must(zorvane_datawriter_wait_for_acknowledgments(writer, 10000), "acknowledgments");
}
