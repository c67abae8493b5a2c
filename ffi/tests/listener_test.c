/* Writer and reader listeners through the C API. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdatomic.h>
#include <string.h>
#include <time.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* What one listener heard. */
typedef struct Heard {
  /* Atomic because the test polls the counters while callbacks may still be raising them. */
  atomic_int matched;
  atomic_int data;
  /* Plain fields, written by a callback before it raises its counter: read them only after seeing
     the counter move. */
  int32_t current_count;
  int32_t current_count_change;
  void* handle;
} Heard;

/* The counter goes up last, so whoever sees the new count also sees the status and handle stored
   before it. */
static void on_publication_matched(ZorvaneDataWriter* writer,
                                   const ZorvanePublicationMatchedStatus* status, void* user_data) {
  Heard* heard = user_data;
  heard->current_count = status->current_count;
  heard->current_count_change = status->current_count_change;
  heard->handle = writer;
  atomic_fetch_add(&heard->matched, 1);
}

/* The reader's counterpart of on_publication_matched, with the same order of stores. The handle is
   kept as void* so that one Heard can serve either side. */
static void on_subscription_matched(ZorvaneDataReader* reader,
                                    const ZorvaneSubscriptionMatchedStatus* status,
                                    void* user_data) {
  Heard* heard = user_data;
  heard->current_count = status->current_count;
  heard->current_count_change = status->current_count_change;
  heard->handle = reader;
  atomic_fetch_add(&heard->matched, 1);
}

/* There is no status to copy here; the handle is stored before the count for the same reason as in
   the match callbacks. */
static void on_data_available(ZorvaneDataReader* reader, void* user_data) {
  Heard* heard = user_data;
  heard->handle = reader;
  atomic_fetch_add(&heard->data, 1);
}

/* What reader_count_is needs, packed into the single pointer that wait_until hands to its
   condition. */
typedef struct CountWait {
  ZorvaneDataReader* reader;
  int32_t count;
} CountWait;

/* Compares for equality, not "at least", so it can wait for a count to fall as well as to rise. A
   failed status call counts as not there yet. */
static int reader_count_is(void* arg) {
  const CountWait* wait = arg;
  ZorvaneSubscriptionMatchedStatus status;
  return zorvane_datareader_get_subscription_matched_status(wait->reader, &status) == ZorvaneOk &&
         status.current_count == wait->count;
}

/* Until the reader's participant has learned of `count` matching writers: a reader made after
 * that meets them all inside its creation, with none still on the way. */
static int wait_reader_count(ZorvaneDataReader* reader, int32_t count) {
  CountWait wait = {reader, count};
  return wait_until(reader_count_is, &wait, 10000);
}

/* nanosleep wants the nanoseconds below one second, hence the split: 1500 becomes 1 s and
   500000000 ns, 200 becomes 0 s and 200000000 ns. */
static void pause_ms(int ms) {
  const struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&span, NULL);
}

/* A writer made after its reader exists hears the match once, inside the create call, and the
 * status then reads unchanged; a reader made after its writer likewise. */
static void the_creation_replays_a_match(void) {
  Road road;
  /* The last argument is 0 here, where the case creates its own writers and readers; the other
     cases pass 1 and use road.reader and road.writer. */
  road_open(&road, 81, "Replay", 0);
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  ZorvaneDataReader* first_reader = NULL;
  CHECK_INT(zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, NULL, 0,
                                      &first_reader),
            ZorvaneOk);
  /* Matched once the reading participant is discovered: a first writer waits for it. */
  ZorvaneDataWriter* probe = NULL;
  CHECK_INT(
      zorvane_create_datawriter(road.publisher, road.writer_topic, writer_qos, NULL, 0, &probe),
      ZorvaneOk);
  /* From here on the reading side is known, so the next writer can match inside its create call.
     Without this wait the count checked right after that call could still be 0. */
  CHECK(wait_matched(probe, first_reader, 1));

  Heard heard = {0};
  CDataWriterListener writer_listener = {.on_publication_matched = on_publication_matched,
                                         .user_data = &heard};
  ZorvaneDataWriter* writer = NULL;
  CHECK_INT(
      zorvane_create_datawriter(road.publisher, road.writer_topic, writer_qos, &writer_listener,
                                ZORVANE_PUBLICATION_MATCHED_STATUS, &writer),
      ZorvaneOk);
  /* Read without waiting: the callback must have run before the create call returned. */
  CHECK_INT(atomic_load(&heard.matched), 1);
  CHECK_INT(heard.current_count, 1);
  /* The callback was given the same handle that the create call stores in its output, although it
     ran before the caller had it. */
  CHECK(heard.handle == writer);
  ZorvanePublicationMatchedStatus publication;
  CHECK_INT(zorvane_datawriter_get_publication_matched_status(writer, &publication), ZorvaneOk);
  CHECK_INT(publication.current_count, 1);
  /* The callback has already taken the changes, so only the current count is left to read. */
  CHECK_INT(publication.current_count_change, 0);
  CHECK_INT(publication.total_count_change, 0);

  check_row("no callback for the match");
  /* Without its callback the replay leaves the status unread: its change counts stay. */
  const CDataWriterListener deaf = {.user_data = &heard};
  ZorvaneDataWriter* unheard = NULL;
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, writer_qos, &deaf,
                                      ZORVANE_PUBLICATION_MATCHED_STATUS, &unheard),
            ZorvaneOk);
  CHECK_INT(zorvane_datawriter_get_publication_matched_status(unheard, &publication), ZorvaneOk);
  CHECK_INT(publication.current_count, 1);
  CHECK_INT(publication.current_count_change, 1);
  /* Three writers: probe, writer and unheard. Waiting for 3 before the deletion matters, because a
     wait for 2 alone could be met by the state before unheard was discovered. */
  CHECK(wait_reader_count(first_reader, 3));
  CHECK_INT(zorvane_delete_datawriter(unheard), ZorvaneOk);
  CHECK(wait_reader_count(first_reader, 2));

  check_row("reader");
  Heard reader_heard = {0};
  CDataReaderListener reader_listener = {.on_subscription_matched = on_subscription_matched,
                                         .user_data = &reader_heard};
  ZorvaneDataReader* reader = NULL;
  CHECK_INT(
      zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, &reader_listener,
                                ZORVANE_SUBSCRIPTION_MATCHED_STATUS, &reader),
      ZorvaneOk);
  /* Both writers match it at once; the replay reports that. */
  CHECK_INT(atomic_load(&reader_heard.matched), 1);
  /* One callback covers the whole replay, so the number of writers is in current_count and not in
     the number of calls. It is checked as at least one here and against the reader's own status
     below. */
  CHECK(reader_heard.current_count >= 1);
  CHECK(reader_heard.handle == reader);
  ZorvaneSubscriptionMatchedStatus subscription;
  CHECK_INT(zorvane_datareader_get_subscription_matched_status(reader, &subscription), ZorvaneOk);
  CHECK_INT(subscription.current_count, reader_heard.current_count);
  CHECK_INT(subscription.current_count_change, 0);
  check_row(NULL);

  /* These endpoints are not held in road, so the case deletes them itself. It must do so before
     returning, since two of them have listeners that point at heard and reader_heard on this
     stack. */
  CHECK_INT(zorvane_delete_datawriter(probe), ZorvaneOk);
  CHECK_INT(zorvane_delete_datawriter(writer), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(reader), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(first_reader), ZorvaneOk);
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  road_close(&road);
}

/* A listener without callbacks installs and is read back; NULL removes it and the slot reads
 * zeros; mask 0 keeps the record yet hears no status. */
static void listeners_read_back(void) {
  Road road;
  road_open(&road, 82, "ReadBack", 1);
  Heard heard = {0};
  const CDataReaderListener none = {.user_data = &heard};
  CHECK_INT(zorvane_datareader_set_listener(road.reader, &none, ZORVANE_STATUS_MASK_ALL),
            ZorvaneOk);
  CDataReaderListener got;
  CHECK_INT(zorvane_datareader_get_listener(road.reader, &got), ZorvaneOk);
  /* user_data comes back even though the listener has no callback at all. */
  CHECK(got.user_data == &heard && got.on_data_available == NULL);
  /* A sample may now arrive with every status in the mask and no callback to take it, which must
     pass without a call. */
  write_sample(road.writer, 8, 0);
  CHECK_INT(zorvane_datareader_set_listener(road.reader, NULL, 0), ZorvaneOk);
  /* Filled with ones so that the NULLs checked below can only have been written by the getter. */
  memset(&got, 0xff, sizeof got);
  CHECK_INT(zorvane_datareader_get_listener(road.reader, &got), ZorvaneOk);
  CHECK(got.user_data == NULL && got.on_data_available == NULL && got.on_sample_lost == NULL);

  const CDataWriterListener matched = {.on_publication_matched = on_publication_matched,
                                       .user_data = &heard};
  CHECK_INT(zorvane_datawriter_set_listener(road.writer, &matched, 0), ZorvaneOk);
  CDataWriterListener writer_got;
  CHECK_INT(zorvane_datawriter_get_listener(road.writer, &writer_got), ZorvaneOk);
  CHECK(writer_got.on_publication_matched == on_publication_matched);
  CHECK_INT(zorvane_datawriter_set_listener(road.writer, NULL, 0), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_get_listener(road.writer, &writer_got), ZorvaneOk);
  CHECK(writer_got.on_publication_matched == NULL && writer_got.user_data == NULL);
  CHECK_INT(zorvane_datawriter_get_listener(road.writer, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: listener_out");
  /* Both listeners shared heard, but only the writer's had a callback that could raise matched,
     and it was installed with mask 0. */
  CHECK_INT(atomic_load(&heard.matched), 0);
  road_close(&road);
}

/* Condition for wait_until. One arrival is enough; how many callbacks a sample causes is not
   tested here. */
static int heard_data(void* arg) { return atomic_load(&((Heard*)arg)->data) > 0; }

/* Data arrivals reach on_data_available with the reader's handle; once the reader is deleted
 * nothing more arrives, though its writer goes on writing. */
static void no_callback_after_a_deletion(void) {
  Road road;
  road_open(&road, 83, "AfterDelete", 1);
  Heard heard = {0};
  const CDataReaderListener listener = {.on_data_available = on_data_available,
                                        .on_subscription_matched = on_subscription_matched,
                                        .user_data = &heard};
  CHECK_INT(zorvane_datareader_set_listener(road.reader, &listener, ZORVANE_STATUS_MASK_ALL),
            ZorvaneOk);
  write_sample(road.writer, 8, 0);
  /* Shows that the listener works before the deletion. Otherwise the unchanged counts at the end
     would prove nothing. */
  CHECK(wait_until(heard_data, &heard, 5000));
  CHECK(heard.handle == road.reader);
  CHECK_INT(zorvane_delete_datareader(road.reader), ZorvaneOk);
  /* The handle has just been given back, so it must not stay in road for road_close to find. */
  road.reader = NULL;
  /* Taken after the deletion has returned: callbacks up to that point are allowed, later ones are
     not. */
  const int data = atomic_load(&heard.data);
  const int matched = atomic_load(&heard.matched);
  uint8_t sample[8];
  make_sample(sample, sizeof sample, 1);
  for (int i = 0; i < 20; ++i) {
    /* The writer must go on succeeding with its reader gone. */
    CHECK_INT(zorvane_datawriter_write_serialized(road.writer, sample, sizeof sample), ZorvaneOk);
    pause_ms(10);
  }
  /* Time for a late callback to show itself. With the 20 pauses of 10 ms above, the counts are
     watched for at least 400 ms. */
  pause_ms(200);
  CHECK_INT(atomic_load(&heard.data), data);
  CHECK_INT(atomic_load(&heard.matched), matched);
  road_close(&road);
}

int main(void) {
  static const TestCase cases[] = {
      {"the creation replays a match", the_creation_replays_a_match},
      {"listeners read back", listeners_read_back},
      {"no callback after a deletion", no_callback_after_a_deletion},
  };
  return RUN_CASES(cases);
}
