/* A Cyclone DDS participant for the discovery interoperation test
 * (scripts/interop_discovery.sh). It reads the builtin participant topic and prints, one line
 * per event, flushed at once:
 *   ready <own prefix>
 *   discovered <prefix>
 *   removed <prefix>
 *   bye
 * Prefixes are 24 hex digits. Ends on SIGTERM or SIGINT, or after the given time.
 *
 *   cyclone_discovery_peer [--domain N] [--seconds N]
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dds/dds.h>

#include "stop_signals.h"

#define MAX_PARTICIPANTS 64
#define TAKE_BATCH 16

/* What the peer has said about each instance of the participant topic it has seen. */
struct known_participant {
  dds_instance_handle_t handle;
  char prefix[25];
  int alive;
};

static struct known_participant known[MAX_PARTICIPANTS];
static size_t known_count = 0;

static void prefix_text(const dds_guid_t* guid, char out[25]) {
  for (int i = 0; i < 12; i++) sprintf(out + 2 * i, "%02x", guid->v[i]);
}

static struct known_participant* find_known(dds_instance_handle_t handle) {
  for (size_t i = 0; i < known_count; i++) {
    if (known[i].handle == handle) return &known[i];
  }
  return NULL;
}

static void on_sample(const dds_builtintopic_participant_t* sample, const dds_sample_info_t* info,
                      const char* own) {
  struct known_participant* entry = find_known(info->instance_handle);
  if (info->instance_state == DDS_IST_ALIVE && info->valid_data) {
    char prefix[25];
    prefix_text(&sample->key, prefix);
    if (strcmp(prefix, own) == 0) return;
    if (entry == NULL) {
      if (known_count == MAX_PARTICIPANTS) return;
      entry = &known[known_count++];
      entry->handle = info->instance_handle;
      memcpy(entry->prefix, prefix, sizeof prefix);
      entry->alive = 0;
    }
    if (!entry->alive) {
      entry->alive = 1;
      printf("discovered %s\n", entry->prefix);
      fflush(stdout);
    }
  } else if (info->instance_state != DDS_IST_ALIVE && entry != NULL && entry->alive) {
    entry->alive = 0;
    printf("removed %s\n", entry->prefix);
    fflush(stdout);
  }
}

static int parse_options(int argc, char** argv, long* domain, long* seconds) {
  for (int i = 1; i + 1 < argc; i += 2) {
    char* end = NULL;
    long value = strtol(argv[i + 1], &end, 10);
    if (*argv[i + 1] == '\0' || *end != '\0' || value < 0) return 0;
    if (strcmp(argv[i], "--domain") == 0) {
      *domain = value;
    } else if (strcmp(argv[i], "--seconds") == 0) {
      *seconds = value;
    } else {
      return 0;
    }
  }
  return argc % 2 == 1;
}

int main(int argc, char** argv) {
  long domain = 0;
  long seconds = 30;
  if (!parse_options(argc, argv, &domain, &seconds)) {
    fprintf(stderr, "usage: cyclone_discovery_peer [--domain N] [--seconds N]\n");
    return 1;
  }
  const sigset_t stop = block_stop_signals();

  dds_entity_t participant = dds_create_participant((dds_domainid_t)domain, NULL, NULL);
  if (participant < 0) {
    fprintf(stderr, "cyclone_discovery_peer: participant: %s\n", dds_strretcode(participant));
    return 1;
  }
  dds_entity_t reader =
      dds_create_reader(participant, DDS_BUILTIN_TOPIC_DCPSPARTICIPANT, NULL, NULL);
  dds_guid_t own_guid;
  dds_return_t rc = reader < 0 ? reader : dds_get_guid(participant, &own_guid);
  if (rc < 0) {
    fprintf(stderr, "cyclone_discovery_peer: reader: %s\n", dds_strretcode(rc));
    dds_delete(participant);
    return 1;
  }
  char own[25];
  prefix_text(&own_guid, own);
  printf("ready %s\n", own);
  fflush(stdout);

  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const time_t deadline = now.tv_sec + seconds;
  const struct timespec period = {0, 20 * 1000 * 1000};
  int status = 0;
  while (now.tv_sec < deadline) {
    void* samples[TAKE_BATCH] = {NULL};
    dds_sample_info_t infos[TAKE_BATCH];
    dds_return_t n = dds_take(reader, samples, infos, TAKE_BATCH, TAKE_BATCH);
    if (n < 0) {
      fprintf(stderr, "cyclone_discovery_peer: take: %s\n", dds_strretcode(n));
      status = 1;
      break;
    }
    for (dds_return_t i = 0; i < n; i++) on_sample(samples[i], &infos[i], own);
    if (n > 0) dds_return_loan(reader, samples, n);
    /* A full batch may have more behind it: taken at once, without the wait. */
    if (n < TAKE_BATCH && sigtimedwait(&stop, NULL, &period) > 0) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  dds_delete(participant);
  if (status == 0) {
    printf("bye\n");
    fflush(stdout);
  }
  return status;
}
