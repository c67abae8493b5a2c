/* Builtin topic data records through the endpoint-discovery callback: what a participant is
 * told of the other participant's writer and reader, read with the record accessors on the
 * discovery thread, and the callback's registration rules. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <pthread.h>
#include <string.h>
#include <time.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* What one participant's callback saw; the checks run on the test's thread. */
typedef struct Seen {
  /* Guards the fields below: the discovery thread fills them in on_endpoint, and the test's thread
     reads them under the same lock. */
  pthread_mutex_t lock;
  /* Counts every call, also one whose flags and records do not agree, which no other counter takes
     in. */
  int calls;
  int publications;
  int subscriptions;
  int gone;
  /* Set only when the call says publication and carries neither record. */
  int gone_was_publication;
  /* Whether the GUID inside the latest record equals the one passed beside it. */
  int guid_matches_record;
  uint8_t guid[16];
  /* Kept apart from guid, so the two can be compared after the endpoint has gone. */
  uint8_t gone_guid[16];
  uint8_t participant_key[12];
  int32_t short_name_code;
  size_t name_length;
  int32_t size_query_code;
  /* Room for the longest names used here with their terminators: "Square" takes 7 bytes,
     "RoadType" 9. */
  char topic_name[16];
  char type_name[16];
  int32_t reliability, durability, liveliness;
  int32_t deadline_sec;
  uint32_t deadline_nanosec;
  int32_t user_data_code;
  size_t user_data_size;
  /* Deliberately shorter than the 10 bytes the writer sends, to show what a small buffer gets. */
  uint8_t user_data[4];
} Seen;

/* Runs with the lock held, inside the callback. It copies everything out and checks nothing:
   return codes are stored for the test's thread to judge. */
static void seen_publication(Seen* seen, const ZorvanePublicationBuiltinTopicData* data,
                             const uint8_t* guid) {
  ++seen->publications;
  uint8_t record_guid[16];
  zorvane_publication_builtin_topic_data_get_endpoint_guid(data, record_guid);
  seen->guid_matches_record = memcmp(record_guid, guid, 16) == 0;
  memcpy(seen->guid, guid, 16);
  zorvane_publication_builtin_topic_data_get_participant_key(data, seen->participant_key);
  /* One byte short for "Square", which needs 7 with its terminator, so this read has to fail and
     still report the length. */
  char short_buffer[6];
  seen->short_name_code = zorvane_publication_builtin_topic_data_get_topic_name(
      data, short_buffer, sizeof short_buffer, &seen->name_length);
  size_t queried = 0;
  /* A NULL buffer of size 0 asks only for the length, and unlike the short buffer it is not an
     error. */
  seen->size_query_code =
      zorvane_publication_builtin_topic_data_get_topic_name(data, NULL, 0, &queried);
  /* The length output is optional, so NULL is passed where only the text matters. */
  zorvane_publication_builtin_topic_data_get_topic_name(data, seen->topic_name,
                                                        sizeof seen->topic_name, NULL);
  zorvane_publication_builtin_topic_data_get_type_name(data, seen->type_name,
                                                       sizeof seen->type_name, NULL);
  zorvane_publication_builtin_topic_data_get_reliability_kind(data, &seen->reliability);
  zorvane_publication_builtin_topic_data_get_durability_kind(data, &seen->durability);
  zorvane_publication_builtin_topic_data_get_liveliness_kind(data, &seen->liveliness);
  zorvane_publication_builtin_topic_data_get_deadline(data, &seen->deadline_sec,
                                                      &seen->deadline_nanosec);
  /* Raw bytes follow another rule than names: the first 4 are copied, the call answers Ok, and the
     size tells the full 10. */
  seen->user_data_code = zorvane_publication_builtin_topic_data_get_user_data(
      data, seen->user_data, sizeof seen->user_data, &seen->user_data_size);
}

/* Shares the guid, topic and reliability fields with seen_publication, so one Seen can describe
   only the latest endpoint of either kind. */
static void seen_subscription(Seen* seen, const ZorvaneSubscriptionBuiltinTopicData* data,
                              const uint8_t* guid) {
  ++seen->subscriptions;
  uint8_t record_guid[16];
  zorvane_subscription_builtin_topic_data_get_endpoint_guid(data, record_guid);
  seen->guid_matches_record = memcmp(record_guid, guid, 16) == 0;
  memcpy(seen->guid, guid, 16);
  zorvane_subscription_builtin_topic_data_get_topic_name(data, seen->topic_name,
                                                         sizeof seen->topic_name, NULL);
  zorvane_subscription_builtin_topic_data_get_reliability_kind(data, &seen->reliability);
}

/* Sorts each call by its flags and insists on exactly the record that belongs to them: one for a
   live endpoint, none for one that is gone. A call that breaks this raises only the calls counter,
   and the test then fails when its wait runs out. */
static void on_endpoint(void* user_data, uint8_t is_publication, uint8_t is_alive,
                        const ZorvanePublicationBuiltinTopicData* publication,
                        const ZorvaneSubscriptionBuiltinTopicData* subscription,
                        const uint8_t* guid) {
  Seen* seen = user_data;
  pthread_mutex_lock(&seen->lock);
  ++seen->calls;
  if (!is_alive) {
    ++seen->gone;
    seen->gone_was_publication = is_publication && publication == NULL && subscription == NULL;
    memcpy(seen->gone_guid, guid, 16);
  } else if (is_publication && publication != NULL && subscription == NULL) {
    seen_publication(seen, publication, guid);
  } else if (!is_publication && subscription != NULL && publication == NULL) {
    seen_subscription(seen, subscription, guid);
  }
  pthread_mutex_unlock(&seen->lock);
}

/* The field must lie in the same Seen, since it is that lock which protects the read. */
static int read_count(Seen* seen, const int* field) {
  pthread_mutex_lock(&seen->lock);
  int value = *field;
  pthread_mutex_unlock(&seen->lock);
  return value;
}

/* Whether the counter reaches `want` within `ms` milliseconds. */
static int wait_count(Seen* seen, const int* field, int want, int ms) {
  const struct timespec tick = {0, 1000000};
  /* Each round sleeps at least 1 ms, so the real wait can be longer than ms. The count is read
     once more after the loop, so a change during the last sleep is still seen. */
  for (int i = 0; i < ms && read_count(seen, field) < want; ++i) nanosleep(&tick, NULL);
  return read_count(seen, field) >= want;
}

/* Overwrites road->writer, so an earlier writer must be deleted before the call. The QoS object is
   destroyed once the writer has been created from it. */
static void new_writer(Road* road, const uint8_t* user_data, size_t length) {
  ZorvaneDataWriterQos* qos = reliable_writer_qos();
  CHECK_INT(zorvane_datawriter_qos_set_user_data(qos, user_data, length), ZorvaneOk);
  CHECK_INT(
      zorvane_create_datawriter(road->publisher, road->writer_topic, qos, NULL, 0, &road->writer),
      ZorvaneOk);
  zorvane_datawriter_qos_destroy(qos);
}

static void the_callback_gets_each_remote_endpoint(void) {
  Road road;
  road_open(&road, 0, "Square", 0);
  Seen by_reading = {.lock = PTHREAD_MUTEX_INITIALIZER};
  Seen by_writing = {.lock = PTHREAD_MUTEX_INITIALIZER};
  /* Both callbacks are in place before either endpoint exists, so neither discovery can be missed. */
  CHECK_INT(
      zorvane_participant_set_endpoint_discovery_callback(road.reading, on_endpoint, &by_reading),
      ZorvaneOk);
  CHECK_INT(
      zorvane_participant_set_endpoint_discovery_callback(road.writing, on_endpoint, &by_writing),
      ZorvaneOk);
  static const uint8_t kUserData[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  new_writer(&road, kUserData, sizeof kUserData);
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  CHECK_INT(zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, NULL, 0,
                                      &road.reader),
            ZorvaneOk);
  zorvane_datareader_qos_destroy(reader_qos);
  /* The fields of each Seen are compared only after its first record has arrived. */
  CHECK(wait_count(&by_reading, &by_reading.publications, 1, 10000));
  CHECK(wait_count(&by_writing, &by_writing.subscriptions, 1, 10000));

  /* Held across all the checks, because the discovery thread may still call in. */
  pthread_mutex_lock(&by_reading.lock);
  check_row("the remote writer's record");
  CHECK(by_reading.guid_matches_record);
  /* A GUID is the participant's 12-byte prefix followed by a 4-byte entity id, so the key must
     equal its first 12 bytes. */
  CHECK(memcmp(by_reading.participant_key, by_reading.guid, 12) == 0);
  CHECK_INT(by_reading.short_name_code, ZorvaneBufferTooSmall);
  /* Six letters and the terminator, reported although the copy failed. */
  CHECK_INT(by_reading.name_length, 7);
  CHECK_INT(by_reading.size_query_code, ZorvaneOk);
  CHECK_TEXT(by_reading.topic_name, "Square");
  CHECK_TEXT(by_reading.type_name, "RoadType");
  /* The kinds come back as plain numbers: 1 is reliable, as the writer was made, and the zeros
     below are volatile durability and automatic liveliness. */
  CHECK_INT(by_reading.reliability, 1);
  CHECK_INT(by_reading.durability, 0);
  CHECK_INT(by_reading.liveliness, 0);
  /* Both halves at 0x7fffffff are the DDS form of an infinite duration, here a deadline that was
     never set. */
  CHECK_INT(by_reading.deadline_sec, 0x7fffffff);
  CHECK_INT(by_reading.deadline_nanosec, 0x7fffffff);
  CHECK_INT(by_reading.user_data_code, ZorvaneOk);
  CHECK_INT(by_reading.user_data_size, 10);
  CHECK(memcmp(by_reading.user_data, kUserData, 4) == 0);
  /* This participant owns the reader, so it must not be told of it: the callback reports only the
     other side's endpoints. */
  CHECK_INT(by_reading.subscriptions, 0);
  pthread_mutex_unlock(&by_reading.lock);

  pthread_mutex_lock(&by_writing.lock);
  check_row("the remote reader's record");
  CHECK(by_writing.guid_matches_record);
  CHECK_TEXT(by_writing.topic_name, "Square");
  CHECK_INT(by_writing.reliability, 1);
  CHECK_INT(by_writing.publications, 0);
  pthread_mutex_unlock(&by_writing.lock);

  check_row("a writer that is gone: its GUID, no record");
  CHECK_INT(zorvane_delete_datawriter(road.writer), ZorvaneOk);
  /* The road must not keep a handle that has already been deleted. */
  road.writer = NULL;
  CHECK(wait_count(&by_reading, &by_reading.gone, 1, 10000));
  pthread_mutex_lock(&by_reading.lock);
  CHECK(by_reading.gone_was_publication);
  /* With no record left to read, the GUID is the only link to the writer seen earlier. */
  CHECK(memcmp(by_reading.gone_guid, by_reading.guid, 16) == 0);
  pthread_mutex_unlock(&by_reading.lock);
  check_row(NULL);
  /* Both Seen objects live on this function's stack, and closing the road can still make endpoints
     vanish. Unregistering first keeps such news from reaching them. */
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(road.reading, NULL, NULL),
            ZorvaneOk);
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(road.writing, NULL, NULL),
            ZorvaneOk);
  road_close(&road);
}

static void a_later_registration_replaces_and_null_unregisters(void) {
  Road road;
  road_open(&road, 0, "Replaced", 0);
  Seen first = {.lock = PTHREAD_MUTEX_INITIALIZER};
  Seen second = {.lock = PTHREAD_MUTEX_INITIALIZER};
  /* Both registrations precede the writer, so a first callback that was still active would have
     been called for it. */
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(road.reading, on_endpoint, &first),
            ZorvaneOk);
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(road.reading, on_endpoint, &second),
            ZorvaneOk);
  new_writer(&road, NULL, 0);
  CHECK(wait_count(&second, &second.publications, 1, 10000));
  /* The total is checked and not only publications, so a call of any kind to the replaced callback
     would show. */
  CHECK_INT(read_count(&first, &first.calls), 0);
  /* The NULL callback alone unregisters, even with user data beside it. */
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(road.reading, NULL, &second),
            ZorvaneOk);
  /* Taken after unregistering, as the baseline. Deleting the old writer and finding the new one
     would each add a call, so either would break the check below. */
  const int calls = read_count(&second, &second.calls);
  CHECK_INT(zorvane_delete_datawriter(road.writer), ZorvaneOk);
  new_writer(&road, NULL, 0);
  /* Discovery of the new writer takes well under this on loopback. */
  CHECK(!wait_count(&second, &second.calls, calls + 1, 1500));
  road_close(&road);
}

static void null_records_and_participants(void) {
  /* Valid outputs, so that the record is the one argument at fault in the accessor calls below. */
  int32_t kind = 0;
  size_t size = 0;
  check_row("destroy and accessors name the record");
  CHECK_INT(zorvane_participant_builtin_topic_data_destroy(NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");
  CHECK_INT(zorvane_publication_builtin_topic_data_destroy(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_subscription_builtin_topic_data_destroy(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_publication_builtin_topic_data_get_reliability_kind(NULL, &kind),
            ZorvaneNullPointer);
  /* A NULL buffer of size 0 is an allowed length query, as the callback case shows, so the refusal
     here is due to the record. */
  CHECK_INT(zorvane_subscription_builtin_topic_data_get_topic_name(NULL, NULL, 0, &size),
            ZorvaneNullPointer);
  CHECK_INT(zorvane_participant_builtin_topic_data_get_user_data(NULL, NULL, 0, &size),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");
  check_row("a participant");
  CHECK_INT(zorvane_participant_set_endpoint_discovery_callback(NULL, on_endpoint, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: participant");
  check_row(NULL);
}

int main(void) {
  static const TestCase kCases[] = {
      {"the callback gets each remote endpoint", the_callback_gets_each_remote_endpoint},
      {"a later registration replaces and NULL unregisters",
       a_later_registration_replaces_and_null_unregisters},
      {"NULL records and participants", null_records_and_participants},
  };
  return RUN_CASES(kCases);
}
