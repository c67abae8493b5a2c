/* The `list` command: the publications discovery finds, one line each as it finds them,
 *   publication topic=<topic> type=<type> reliability=reliable|best-effort
 * from snapshots of the participant's discovered publications, until COUNT were listed or
 * SECONDS passed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "example.h"

/* A snapshot collects for its whole time-out: short ones let the listing end soon after the
 * last publication it waits for. */
#define SNAPSHOT_MS 200

typedef int32_t (*RecordText)(const ZorvanePublicationBuiltinTopicData*, char*, size_t, size_t*);

/* A text of the record in a new buffer the caller frees; NULL when it cannot be read. */
static char* record_text(RecordText get, const ZorvanePublicationBuiltinTopicData* record) {
  size_t length = 0;
  if (get(record, NULL, 0, &length) != ZorvaneOk || length == 0) return NULL;
  char* text = malloc(length);
  if (text != NULL && get(record, text, length, &length) != ZorvaneOk) {
    free(text);
    text = NULL;
  }
  return text;
}

static void print_publication(const ZorvanePublicationBuiltinTopicData* record) {
  char* topic = record_text(zorvane_publication_builtin_topic_data_get_topic_name, record);
  char* type = record_text(zorvane_publication_builtin_topic_data_get_type_name, record);
  int32_t reliability = 0;
  zorvane_publication_builtin_topic_data_get_reliability_kind(record, &reliability);
  printf("publication topic=%s type=%s reliability=%s\n", topic ? topic : "?", type ? type : "?",
         reliability == 1 ? "reliable" : "best-effort");
  fflush(stdout);
  free(topic);
  free(type);
}

/* The instance handles listed so far, so that a publication announced again is listed once. */
typedef struct Listed {
  uint8_t (*handles)[16];
  size_t count;
  size_t capacity;
} Listed;

/* 1 when the handle is new (and now kept), 0 when it was listed before or cannot be kept. */
static int list_once(Listed* listed, const uint8_t* handle) {
  for (size_t i = 0; i < listed->count; ++i) {
    if (memcmp(listed->handles[i], handle, 16) == 0) return 0;
  }
  if (listed->count == listed->capacity) {
    const size_t capacity = listed->capacity ? 2 * listed->capacity : 16;
    void* grown = realloc(listed->handles, capacity * sizeof *listed->handles);
    if (grown == NULL) return 0;
    listed->handles = grown;
    listed->capacity = capacity;
  }
  memcpy(listed->handles[listed->count++], handle, 16);
  return 1;
}

/* Prints the new publications of one snapshot. 0, or the failing code. */
static int32_t list_snapshot(ZorvaneDomainParticipant* participant, int32_t timeout_ms,
                             Listed* listed) {
  ZorvanePublicationBuiltinTopicDataSeq* seq = NULL;
  int32_t code =
      zorvane_participant_take_discovered_publications_snapshot(participant, timeout_ms, &seq);
  if (code != ZorvaneOk) return code;
  size_t length = 0;
  zorvane_publication_builtin_topic_data_seq_length(seq, &length);
  for (size_t i = 0; i < length; ++i) {
    ZorvanePublicationBuiltinTopicData* record = NULL;
    uint8_t handle[16];
    /* An entry without data (only a dispose came) is no publication to list. */
    if (zorvane_publication_builtin_topic_data_seq_get(seq, i, &record) != ZorvaneOk) continue;
    if (zorvane_publication_builtin_topic_data_seq_get_instance_handle(seq, i, handle) ==
            ZorvaneOk &&
        list_once(listed, handle)) {
      print_publication(record);
    }
    zorvane_publication_builtin_topic_data_destroy(record);
  }
  zorvane_publication_builtin_topic_data_seq_delete(seq);
  return ZorvaneOk;
}

int list_publications(const Options* options, ZorvaneDomainParticipant* participant) {
  Listed listed = {NULL, 0, 0};
  const int64_t end = now_ms() + (int64_t)options->seconds * 1000;
  int status = 0;
  for (;;) {
    if (options->count > 0 && listed.count >= (size_t)options->count) break;
    const int64_t left = end - now_ms();
    if (left <= 0) break;
    const int32_t code =
        list_snapshot(participant, (int32_t)(left < SNAPSHOT_MS ? left : SNAPSHOT_MS), &listed);
    if (code != ZorvaneOk) {
      status = fail("snapshot", code);
      break;
    }
  }
  if (status == 0 && options->count > 0 && listed.count < (size_t)options->count) {
    fprintf(stderr, "zorvane_c_example: %zu of %d publications found within %d s\n", listed.count,
            options->count, options->seconds);
    status = 1;
  }
  free(listed.handles);
  return status;
}
