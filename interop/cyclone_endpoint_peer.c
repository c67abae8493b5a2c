/* A Cyclone DDS participant with a writer and/or a reader of interop::Msg, for the endpoint
 * discovery interoperation test (scripts/interop_endpoints.sh). It polls the matched statuses and
 * prints, one line per change, flushed at once:
 *   ready <own prefix>
 *   matched writer count <n>
 *   matched reader count <n>
 *   writer|reader incompatible qos <policy id>
 *   bye
 * Reliable, volatile endpoints. Ends on SIGTERM or SIGINT, or after the given time.
 *
 *   cyclone_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC]
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dds/dds.h>

#include "stop_signals.h"

#include "interop_msg.h"

struct options {
  long domain;
  long seconds;
  const char* writer_topic;
  const char* reader_topic;
};

static int parse_options(int argc, char** argv, struct options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* text = argv[i + 1];
    if (*text == '\0') return 0;
    if (strcmp(argv[i], "--writer") == 0) {
      options->writer_topic = text;
      continue;
    }
    if (strcmp(argv[i], "--reader") == 0) {
      options->reader_topic = text;
      continue;
    }
    char* end = NULL;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || value < 0) return 0;
    if (strcmp(argv[i], "--domain") == 0) {
      options->domain = value;
    } else if (strcmp(argv[i], "--seconds") == 0) {
      options->seconds = value;
    } else {
      return 0;
    }
  }
  return argc % 2 == 1;
}

static void say_count(const char* role, uint32_t count) {
  printf("matched %s count %u\n", role, (unsigned)count);
  fflush(stdout);
}

/* The topic of that name, made once and then reused. */
static dds_entity_t topic_named(dds_entity_t participant, const char* name, const char** made,
                                dds_entity_t* topic) {
  if (*made != NULL && strcmp(*made, name) == 0) return *topic;
  *made = name;
  *topic = dds_create_topic(participant, &interop_Msg_desc, name, NULL, NULL);
  return *topic;
}

int main(int argc, char** argv) {
  struct options options = {0, 30, NULL, NULL};
  if (!parse_options(argc, argv, &options)) {
    fprintf(stderr,
            "usage: cyclone_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] "
            "[--reader TOPIC]\n");
    return 1;
  }
  const sigset_t stop = block_stop_signals();

  dds_entity_t participant = dds_create_participant((dds_domainid_t)options.domain, NULL, NULL);
  if (participant < 0) {
    fprintf(stderr, "cyclone_endpoint_peer: participant: %s\n", dds_strretcode(participant));
    return 1;
  }
  dds_guid_t own;
  if (dds_get_guid(participant, &own) < 0) {
    dds_delete(participant);
    return 1;
  }
  printf("ready ");
  for (int i = 0; i < 12; i++) printf("%02x", own.v[i]);
  printf("\n");
  fflush(stdout);

  dds_qos_t* qos = dds_create_qos();
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
  dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
  const char* made = NULL;
  dds_entity_t topic = 0;
  dds_entity_t writer = 0;
  dds_entity_t reader = 0;
  int status = 0;
  if (options.writer_topic != NULL) {
    dds_entity_t t = topic_named(participant, options.writer_topic, &made, &topic);
    writer = t < 0 ? t : dds_create_writer(participant, t, qos, NULL);
    if (writer < 0) {
      fprintf(stderr, "cyclone_endpoint_peer: writer: %s\n", dds_strretcode(writer));
      status = 1;
    }
  }
  if (status == 0 && options.reader_topic != NULL) {
    dds_entity_t t = topic_named(participant, options.reader_topic, &made, &topic);
    reader = t < 0 ? t : dds_create_reader(participant, t, qos, NULL);
    if (reader < 0) {
      fprintf(stderr, "cyclone_endpoint_peer: reader: %s\n", dds_strretcode(reader));
      status = 1;
    }
  }
  dds_delete_qos(qos);

  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const time_t deadline = now.tv_sec + options.seconds;
  const struct timespec period = {0, 20 * 1000 * 1000};
  int64_t writer_count = -1;
  int64_t reader_count = -1;
  while (status == 0 && now.tv_sec < deadline) {
    if (writer > 0) {
      dds_publication_matched_status_t matched;
      dds_offered_incompatible_qos_status_t incompatible;
      if (dds_get_publication_matched_status(writer, &matched) == 0 &&
          matched.current_count != writer_count) {
        writer_count = matched.current_count;
        say_count("writer", matched.current_count);
      }
      if (dds_get_offered_incompatible_qos_status(writer, &incompatible) == 0 &&
          incompatible.total_count_change > 0) {
        printf("writer incompatible qos %u\n", (unsigned)incompatible.last_policy_id);
        fflush(stdout);
      }
    }
    if (reader > 0) {
      dds_subscription_matched_status_t matched;
      dds_requested_incompatible_qos_status_t incompatible;
      if (dds_get_subscription_matched_status(reader, &matched) == 0 &&
          matched.current_count != reader_count) {
        reader_count = matched.current_count;
        say_count("reader", matched.current_count);
      }
      if (dds_get_requested_incompatible_qos_status(reader, &incompatible) == 0 &&
          incompatible.total_count_change > 0) {
        printf("reader incompatible qos %u\n", (unsigned)incompatible.last_policy_id);
        fflush(stdout);
      }
    }
    if (sigtimedwait(&stop, NULL, &period) > 0) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
  dds_delete(participant);
  if (status == 0) {
    printf("bye\n");
    fflush(stdout);
  }
  return status;
}
