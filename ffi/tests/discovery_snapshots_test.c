/* Discovery queries from C: handle lists, single records, the publication take and the
 * snapshots of the builtin readers, over participants of one process. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <string.h>
#include <time.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* What knows needs, passed through the untyped argument of wait_until. It is a local of the test,
   so it has to stay in scope until the wait returns. */
typedef struct Known {
  ZorvaneDomainParticipant* participant;
  /* A lower bound, not an exact count: the wait ends as soon as this many participants, or more,
     are discovered. */
  size_t want;
} Known;

/* Condition for wait_until. A NULL buffer of capacity 0 makes the call a pure size query, and
   count starts at 0, so a query that writes nothing reads as "not yet" and the wait goes on. */
static int knows(void* arg) {
  Known* known = arg;
  size_t count = 0;
  zorvane_participant_get_discovered_participants(known->participant, NULL, 0, &count);
  return count >= known->want;
}

static void topic_of(const ZorvanePublicationBuiltinTopicData* data, char* name, size_t size) {
  /* Ends the string before the call, so that a failed read leaves an empty name to compare and not
     uninitialised bytes. The size must therefore be at least 1. The NULL passed below declines the
     name's length. */
  name[0] = '\0';
  CHECK_INT(zorvane_publication_builtin_topic_data_get_topic_name(data, name, size, NULL),
            ZorvaneOk);
}

static void handle_lists_and_records(void) {
  Road road;
  road_open(&road, 0, "Listed", 1);
  ZorvaneDomainParticipant* third = new_participant(0);
  ZorvaneDomainParticipant* fourth = new_participant(0);
  /* The reading participant does not count itself: the three others are the road's writing
     participant, third and fourth. Discovery takes time, and the exact counts below hold only once
     all three are known. */
  Known known = {road.reading, 3};
  CHECK(wait_until(knows, &known, 10000));

  check_row("a size query, then a buffer of one of three");
  size_t count = 0;
  CHECK_INT(zorvane_participant_get_discovered_participants(road.reading, NULL, 0, &count),
            ZorvaneOk);
  CHECK_INT(count, 3);
  uint8_t handles[2][16];
  /* The fill marks the second slot. The call below is told that there is room for one handle, so a
     write past that room would change handles[1]. */
  memset(handles, 0xee, sizeof handles);
  CHECK_INT(zorvane_participant_get_discovered_participants(road.reading, handles[0], 1, &count),
            ZorvaneOk);
  /* The count is still the total of 3, not the one handle that fitted, and a short buffer is no
     error. A caller learns from it how much was left out. */
  CHECK_INT(count, 3);
  CHECK_INT(handles[1][0], 0xee);

  check_row("a discovered participant's record: its key is its handle's first 12 bytes");
  ZorvaneParticipantBuiltinTopicData* participant_data = NULL;
  CHECK_INT(zorvane_participant_get_discovered_participant_data(road.reading, handles[0],
                                                                &participant_data),
            ZorvaneOk);
  uint8_t key[12];
  CHECK_INT(zorvane_participant_builtin_topic_data_get_key(participant_data, key), ZorvaneOk);
  CHECK(memcmp(key, handles[0], 12) == 0);
  /* The record belongs to the caller from the successful get on, apart from the participant it
     describes. */
  CHECK_INT(zorvane_participant_builtin_topic_data_destroy(participant_data), ZorvaneOk);
  uint8_t unknown[16];
  /* A handle that no entity here has. The participant answers it with a failed precondition, while
     the writer further down calls the same bytes a bad parameter. */
  memset(unknown, 0x55, sizeof unknown);
  CHECK_INT(
      zorvane_participant_get_discovered_participant_data(road.reading, unknown, &participant_data),
      ZorvanePreconditionNotMet);

  check_row("the writer's matched reader and the reader's matched writer");
  uint8_t matched[16];
  CHECK_INT(zorvane_datawriter_get_matched_subscriptions(road.writer, matched, 1, &count),
            ZorvaneOk);
  CHECK_INT(count, 1);
  ZorvaneSubscriptionBuiltinTopicData* subscription = NULL;
  CHECK_INT(zorvane_datawriter_get_matched_subscription_data(road.writer, matched, &subscription),
            ZorvaneOk);
  uint8_t guid[16];
  CHECK_INT(zorvane_subscription_builtin_topic_data_get_endpoint_guid(subscription, guid),
            ZorvaneOk);
  /* For an endpoint all 16 bytes of the handle equal the GUID, where the participant's key covered
     just the first 12. */
  CHECK(memcmp(guid, matched, 16) == 0);
  CHECK_INT(zorvane_subscription_builtin_topic_data_destroy(subscription), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_get_matched_subscription_data(road.writer, unknown, &subscription),
            ZorvaneBadParameter);
  /* The buffer is used again: until here it held the reader's handle, and now it receives the
     writer's. */
  CHECK_INT(zorvane_datareader_get_matched_publications(road.reader, matched, 1, &count),
            ZorvaneOk);
  CHECK_INT(count, 1);
  ZorvanePublicationBuiltinTopicData* publication = NULL;
  CHECK_INT(zorvane_datareader_get_matched_publication_data(road.reader, matched, &publication),
            ZorvaneOk);
  char name[16];
  topic_of(publication, name, sizeof name);
  CHECK_TEXT(name, "Listed");
  CHECK_INT(zorvane_publication_builtin_topic_data_destroy(publication), ZorvaneOk);
  check_row(NULL);
  /* These two were made beside the road, so they are deleted here and not left to road_close. */
  CHECK_INT(zorvane_delete_participant(third), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(fourth), ZorvaneOk);
  road_close(&road);
}

/* The calls share one builtin reader and each successful take removes a sample, so the rows depend
   on their order: a miss, the take, then the proof that nothing remains. */
static void taking_one_publication(void) {
  Road road;
  road_open(&road, 0, "Taken", 1);
  ZorvaneSubscriber* builtin = NULL;
  CHECK_INT(zorvane_participant_get_builtin_subscriber(road.reading, &builtin), ZorvaneOk);
  ZorvanePublicationBuiltinTopicData* data = NULL;
  check_row("another topic's sample stays for a later call");
  /* Time-out 0 looks once without waiting. The miss must not use up the sample of "Taken", which
     the next call still has to find. */
  CHECK_INT(zorvane_subscriber_take_publication_data(builtin, "Other", 0, &data),
            ZorvaneDiscoveryTimeout);
  CHECK(data == NULL);
  CHECK_INT(zorvane_subscriber_take_publication_data(builtin, "Taken", 2000, &data), ZorvaneOk);
  char name[16];
  topic_of(data, name, sizeof name);
  CHECK_TEXT(name, "Taken");
  CHECK_INT(zorvane_publication_builtin_topic_data_destroy(data), ZorvaneOk);
  check_row("taken once: time-out 0 then finds nothing");
  /* The pointer still holds the address of the destroyed record. Without the reset the NULL check
     after the failed take would see that old address. */
  data = NULL;
  /* With NULL no topic is named, so the time-out tells that no sample of any topic is left, not
     just none of "Taken". */
  CHECK_INT(zorvane_subscriber_take_publication_data(builtin, NULL, 0, &data),
            ZorvaneDiscoveryTimeout);
  CHECK(data == NULL);
  check_row("a user subscriber has no builtin reader");
  CHECK_INT(zorvane_subscriber_take_publication_data(road.subscriber, NULL, 0, &data),
            ZorvaneError);
  CHECK_TEXT(last_error(), "DataReader not found.");
  check_row("a topic name that is not UTF-8");
  /* The byte 0xff occurs nowhere in valid UTF-8. The code differs from the time-out that a
     well-formed but unknown name gives, so the text is judged apart from the search. */
  CHECK_INT(zorvane_subscriber_take_publication_data(builtin, "\xff", 0, &data),
            ZorvaneBadParameter);
  check_row(NULL);
  CHECK_INT(zorvane_delete_subscriber(builtin), ZorvaneOk);
  road_close(&road);
}

static int32_t entry_state(const ZorvanePublicationBuiltinTopicDataSeq* seq, size_t index) {
  /* Neither of the states expected below, 1 and 2, so a call that writes nothing cannot pass for
     one of them. */
  int32_t state = -1;
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get_instance_state(seq, index, &state),
            ZorvaneOk);
  return state;
}

static size_t length_of(const ZorvanePublicationBuiltinTopicDataSeq* seq) {
  /* Several rows expect 0, so the start value is one that no row expects and an unwritten length
     shows up. */
  size_t length = 99;
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_length(seq, &length), ZorvaneOk);
  return length;
}

/* Each snapshot takes what it lists, so the rows build on one another: one entry while the writer
   is alive, none straight after, then its deletion seen through two different filters. */
static void snapshots(void) {
  Road road;
  road_open(&road, 0, "Snapped", 1);
  ZorvanePublicationBuiltinTopicDataSeq* seq = NULL;
  check_row("the remote writer, alive");
  CHECK_INT(zorvane_participant_take_discovered_publications_snapshot(road.reading, 500, &seq),
            ZorvaneOk);
  CHECK_INT(length_of(seq), 1);
  CHECK_INT(entry_state(seq, 0), 1);
  ZorvanePublicationBuiltinTopicData* data = NULL;
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get(seq, 0, &data), ZorvaneOk);
  char name[16];
  topic_of(data, name, sizeof name);
  CHECK_TEXT(name, "Snapped");
  /* The GUID is kept to the end of the test, past the life of the record, to recognise the same
     writer once its entry carries no data. */
  uint8_t guid[16], handle[16];
  CHECK_INT(zorvane_publication_builtin_topic_data_get_endpoint_guid(data, guid), ZorvaneOk);
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get_instance_handle(seq, 0, handle),
            ZorvaneOk);
  CHECK(memcmp(guid, handle, 16) == 0);
  /* The record got from the sequence outlives it. */
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_delete(seq), ZorvaneOk);
  CHECK_INT(zorvane_publication_builtin_topic_data_destroy(data), ZorvaneOk);

  check_row("right after, with time-out 0: empty");
  /* An empty result is still a success and still hands out a sequence, which the caller has to
     delete like a full one. */
  CHECK_INT(zorvane_participant_take_discovered_publications_snapshot(road.reading, 0, &seq),
            ZorvaneOk);
  CHECK_INT(length_of(seq), 0);
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_delete(seq), ZorvaneOk);

  check_row("the writer deleted: not alive, so not in an alive-only snapshot");
  CHECK_INT(zorvane_delete_datawriter(road.writer), ZorvaneOk);
  /* The road must not keep a pointer to the deleted writer, since road_close still runs over this
     road at the end. */
  road.writer = NULL;
  /* This call must leave the disposal in place, because the filtered snapshot after it expects to
     find exactly that entry. */
  CHECK_INT(zorvane_participant_take_discovered_publications_snapshot(road.reading, 1000, &seq),
            ZorvaneOk);
  CHECK_INT(length_of(seq), 0);
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_delete(seq), ZorvaneOk);

  check_row("a disposed-state snapshot lists it once, without data");
  CHECK_INT(zorvane_participant_take_discovered_publications_snapshot_filtered(road.reading, 1000,
                                                                               2, &seq),
            ZorvaneOk);
  CHECK_INT(length_of(seq), 1);
  CHECK_INT(entry_state(seq, 0), 2);
  /* A disposed entry has a state and a handle but no record to hand out, so the get is refused
     although index 0 is in range. */
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get(seq, 0, &data),
            ZorvanePreconditionNotMet);
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get_instance_handle(seq, 0, handle),
            ZorvaneOk);
  CHECK(memcmp(guid, handle, 16) == 0);

  check_row("index errors store no message; a NULL sequence is named");
  /* Plants a known message first. If it is still the last error after the failing call, that call
     stored none of its own. */
  store_profile_error("kept");
  /* The sequence has length 1, so index 1 is the first one out of range. */
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_get_instance_handle(seq, 1, handle),
            ZorvanePreconditionNotMet);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_delete(seq), ZorvaneOk);
  /* Deleting NULL is reported as an error and not ignored as free would do, and this time the
     planted message is replaced. */
  CHECK_INT(zorvane_publication_builtin_topic_data_seq_delete(NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: seq");

  check_row("the remote reader in a subscription snapshot");
  ZorvaneSubscriptionBuiltinTopicDataSeq* readers = NULL;
  /* Asked of the writing participant, for which the road's reader is the remote one. The writer
     deleted above plays no part in this list. */
  CHECK_INT(zorvane_participant_take_discovered_subscriptions_snapshot(road.writing, 500, &readers),
            ZorvaneOk);
  size_t length = 0;
  CHECK_INT(zorvane_subscription_builtin_topic_data_seq_length(readers, &length), ZorvaneOk);
  CHECK_INT(length, 1);
  CHECK_INT(zorvane_subscription_builtin_topic_data_seq_delete(readers), ZorvaneOk);
  check_row(NULL);
  road_close(&road);
}

int main(void) {
  /* Each case opens and closes a road of its own, so no discovered state passes from one to the
     next. */
  static const TestCase kCases[] = {
      {"handle lists and records", handle_lists_and_records},
      {"taking one publication", taking_one_publication},
      {"snapshots", snapshots},
  };
  return RUN_CASES(kCases);
}
