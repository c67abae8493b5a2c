/* A Cyclone DDS participant with a writer and/or a reader of interop::Msg, for the endpoint and
 * data interoperation tests (scripts/interop_endpoints.sh, scripts/interop_data.sh). It polls the
 * matched statuses and the reader, and prints, one line per event, flushed at once:
 *   ready <own prefix>
 *   matched writer count <n>
 *   matched reader count <n>
 *   writer|reader incompatible qos <policy id>
 *   liveliness alive <a> not_alive <n>   (whenever the reader's liveliness counts change)
 *   sample id <id> message <text>     (each valid sample the reader takes)
 *   sample id <id> size <n> ok|bad <first wrong offset>   (the same with --size)
 *   sent <n>                          (once the writer wrote all its samples)
 *   bye
 * Volatile endpoints keeping all history, reliable unless --best-effort, data representation
 * XCDR1. With --write N the writer, once matched with at least --wait-readers readers (1), waits
 * --settle-ms (500) and then writes ids 1..N with message "msg-<id>", one every --interval-ms
 * (10). With --size the messages are the id's text of that many letters (sized_message.h), the
 * reader prints the compact line instead of the text, and the writer keeps at most
 * kSizedWriterSamples samples, blocking in the write while that many are unacknowledged. Ends on
 * SIGTERM or SIGINT, or after the given time.
 *
 *   cyclone_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC]
 *                         [--best-effort] [--write N] [--wait-readers R] [--settle-ms S]
 *                         [--interval-ms I] [--size BYTES] [--lease-ms L] [--keys K] [--lines]
 * With --lease-ms both endpoints have AUTOMATIC liveliness with that lease. With --keys the
 * ids cycle over 1..K (sample n has id (n - 1) % K + 1, message "msg-<n>"). With --lines the
 * samples are printed as the example program prints them: "sent id=<id> message=<text>" for
 * each sample written and "recv id=<id> message=<text>" for each taken, instead of the
 * "sample" lines.
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dds/dds.h>

#include "sized_message.h"
#include "stop_signals.h"

#include "interop_msg.h"

struct options {
  long domain;
  long seconds;
  const char* writer_topic;
  const char* reader_topic;
  int best_effort;
  long write; /* samples to write; negative: none, the writer only matches */
  long wait_readers;
  long settle_ms;
  long interval_ms;
  long size; /* letters of each message; negative: "msg-<id>" */
  long lease_ms; /* AUTOMATIC liveliness with this lease; negative: the default */
  long keys;     /* ids cycle over 1..keys; 0: sample n has id n */
  int lines;     /* print the example program's sent/recv lines */
};

/* The history of the size mode's writer: a handful of large samples in flight. */
enum { kSizedWriterSamples = 8 };
/* How long a write of the size mode waits for room; a reader that stops acknowledging fails it. */
#define SIZED_WRITER_BLOCKING DDS_SECS(20)

static long* number_option(struct options* options, const char* name) {
  if (strcmp(name, "--domain") == 0) return &options->domain;
  if (strcmp(name, "--seconds") == 0) return &options->seconds;
  if (strcmp(name, "--write") == 0) return &options->write;
  if (strcmp(name, "--wait-readers") == 0) return &options->wait_readers;
  if (strcmp(name, "--settle-ms") == 0) return &options->settle_ms;
  if (strcmp(name, "--interval-ms") == 0) return &options->interval_ms;
  if (strcmp(name, "--size") == 0) return &options->size;
  if (strcmp(name, "--lease-ms") == 0) return &options->lease_ms;
  if (strcmp(name, "--keys") == 0) return &options->keys;
  return NULL;
}

static int parse_options(int argc, char** argv, struct options* options) {
  for (int i = 1; i < argc; i++) {
    const char* name = argv[i];
    if (strcmp(name, "--best-effort") == 0) {
      options->best_effort = 1;
      continue;
    }
    if (strcmp(name, "--lines") == 0) {
      options->lines = 1;
      continue;
    }
    if (i + 1 == argc || argv[i + 1][0] == '\0') return 0;
    const char* text = argv[++i];
    if (strcmp(name, "--writer") == 0) {
      options->writer_topic = text;
      continue;
    }
    if (strcmp(name, "--reader") == 0) {
      options->reader_topic = text;
      continue;
    }
    long* field = number_option(options, name);
    char* end = NULL;
    long value = strtol(text, &end, 10);
    if (field == NULL || *end != '\0' || value < 0) return 0;
    *field = value;
  }
  /* Writing needs a writer. */
  return options->write < 0 || options->writer_topic != NULL;
}

static void say_count(const char* role, uint32_t count) {
  printf("matched %s count %u\n", role, (unsigned)count);
  fflush(stdout);
}

static int64_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* The topic of that name, made once and then reused. */
static dds_entity_t topic_named(dds_entity_t participant, const char* name, const char** made,
                                dds_entity_t* topic) {
  if (*made != NULL && strcmp(*made, name) == 0) return *topic;
  *made = name;
  *topic = dds_create_topic(participant, &interop_Msg_desc, name, NULL, NULL);
  return *topic;
}

static dds_qos_t* endpoint_qos(int best_effort, long lease_ms) {
  dds_qos_t* qos = dds_create_qos();
  if (lease_ms >= 0) dds_qset_liveliness(qos, DDS_LIVELINESS_AUTOMATIC, DDS_MSECS(lease_ms));
  if (best_effort) {
    dds_qset_reliability(qos, DDS_RELIABILITY_BEST_EFFORT, 0);
  } else {
    dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
  }
  dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
  /* Every id is its own instance, and keeping all replaces nothing either way. */
  dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
  const dds_data_representation_id_t xcdr1 = DDS_DATA_REPRESENTATION_XCDR1;
  dds_qset_data_representation(qos, 1, &xcdr1);
  return qos;
}

static void print_sample(const interop_Msg* msg, int sized, int lines) {
  if (lines) {
    printf("recv id=%d message=%s\n", (int)msg->id, msg->message);
    return;
  }
  if (!sized) {
    printf("sample id %d message %s\n", (int)msg->id, msg->message);
    return;
  }
  const size_t size = strlen(msg->message);
  const size_t bad = sized_message_first_bad((uint32_t)msg->id, msg->message, size);
  printf("sample id %d size %zu ", (int)msg->id, size);
  if (bad == size) {
    printf("ok\n");
  } else {
    printf("bad %zu\n", bad);
  }
}

/* Everything the reader holds, in the order it hands the samples out. */
static void print_samples(dds_entity_t reader, int sized, int lines) {
  enum { kBatch = 16 };
  for (;;) {
    void* samples[kBatch] = {NULL};
    dds_sample_info_t infos[kBatch];
    const dds_return_t taken = dds_take(reader, samples, infos, kBatch, kBatch);
    if (taken <= 0) return;
    for (int i = 0; i < taken; i++) {
      if (!infos[i].valid_data) continue;
      print_sample(samples[i], sized, lines);
    }
    fflush(stdout);
    dds_return_loan(reader, samples, taken);
    if (taken < kBatch) return;
  }
}

/* The writer's samples: due once the readers matched and the settling time passed. */
struct sending {
  long written;
  int64_t next_at; /* negative until the readers matched */
  int said;
  char* text; /* the size mode's message buffer, --size letters and a NUL */
};

/* Writes the sample that is due, if any; 0 when a write failed. */
static int send_due(dds_entity_t writer, const struct options* options, uint32_t matched,
                    struct sending* sending, int64_t now) {
  if (sending->next_at < 0) {
    if (matched < (uint32_t)options->wait_readers) return 1;
    sending->next_at = now + options->settle_ms;
  }
  if (sending->written < options->write && now >= sending->next_at) {
    char short_text[32];
    const long n = sending->written + 1;
    const long id = options->keys > 0 ? (n - 1) % options->keys + 1 : n;
    interop_Msg msg = {(int32_t)id, short_text};
    if (options->size >= 0) {
      msg.message = sending->text;
      sized_message_fill((uint32_t)msg.id, msg.message, (size_t)options->size);
    } else {
      snprintf(short_text, sizeof short_text, "msg-%ld", n);
    }
    const dds_return_t written = dds_write(writer, &msg);
    if (written < 0) {
      fprintf(stderr, "cyclone_endpoint_peer: write %d: %s\n", (int)msg.id,
              dds_strretcode(written));
      return 0;
    }
    sending->written++;
    sending->next_at = now + options->interval_ms;
    if (options->lines) {
      printf("sent id=%d message=%s\n", (int)msg.id, msg.message);
      fflush(stdout);
    }
  }
  if (sending->written == options->write && !sending->said) {
    sending->said = 1;
    printf("sent %ld\n", sending->written);
    fflush(stdout);
  }
  return 1;
}

int main(int argc, char** argv) {
  struct options options = {0, 30, NULL, NULL, 0, -1, 1, 500, 10, -1, -1, 0, 0};
  if (!parse_options(argc, argv, &options)) {
    fprintf(stderr,
            "usage: cyclone_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] "
            "[--reader TOPIC] [--best-effort] [--write N] [--wait-readers R] [--settle-ms S] "
            "[--interval-ms I] [--size BYTES] [--lease-ms L] [--keys K] [--lines]\n");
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

  dds_qos_t* qos = endpoint_qos(options.best_effort, options.lease_ms);
  const char* made = NULL;
  dds_entity_t topic = 0;
  dds_entity_t writer = 0;
  dds_entity_t reader = 0;
  int status = 0;
  if (options.writer_topic != NULL) {
    dds_entity_t t = topic_named(participant, options.writer_topic, &made, &topic);
    dds_qos_t* writer_qos = dds_create_qos();
    dds_copy_qos(writer_qos, qos);
    if (options.size >= 0) {
      /* Keeping all with limits makes a write wait for acknowledgements instead of queueing. */
      dds_qset_resource_limits(writer_qos, kSizedWriterSamples, DDS_LENGTH_UNLIMITED,
                               DDS_LENGTH_UNLIMITED);
      if (!options.best_effort) {
        dds_qset_reliability(writer_qos, DDS_RELIABILITY_RELIABLE, SIZED_WRITER_BLOCKING);
      }
    }
    writer = t < 0 ? t : dds_create_writer(participant, t, writer_qos, NULL);
    dds_delete_qos(writer_qos);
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

  const int64_t deadline = now_ms() + (int64_t)options.seconds * 1000;
  const int64_t period_ms = 20;
  int64_t writer_count = -1;
  int64_t reader_count = -1;
  struct sending sending = {0, -1, 0, NULL};
  if (options.size >= 0 && options.write >= 0) {
    sending.text = malloc((size_t)options.size + 1);
    if (sending.text == NULL) {
      fprintf(stderr, "cyclone_endpoint_peer: no memory for a message of %ld\n", options.size);
      status = 1;
    } else {
      sending.text[options.size] = '\0';
    }
  }
  for (int64_t now = now_ms(); status == 0 && now < deadline; now = now_ms()) {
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
      if (options.write >= 0 && writer_count >= 0 &&
          !send_due(writer, &options, (uint32_t)writer_count, &sending, now)) {
        status = 1;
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
      dds_liveliness_changed_status_t liveliness;
      if (dds_get_liveliness_changed_status(reader, &liveliness) == 0 &&
          (liveliness.alive_count_change != 0 || liveliness.not_alive_count_change != 0)) {
        printf("liveliness alive %u not_alive %u\n", (unsigned)liveliness.alive_count,
               (unsigned)liveliness.not_alive_count);
        fflush(stdout);
      }
      print_samples(reader, options.size >= 0, options.lines);
    }
    /* Woken early for the next sample that is due. */
    int64_t wait_ms = period_ms;
    if (sending.next_at >= 0 && sending.written < options.write) {
      const int64_t due = sending.next_at - now_ms();
      wait_ms = due < 0 ? 0 : (due < period_ms ? due : period_ms);
    }
    const struct timespec period = {0, (long)wait_ms * 1000 * 1000};
    if (sigtimedwait(&stop, NULL, &period) > 0) break;
  }
  dds_delete(participant);
  free(sending.text);
  if (status == 0) {
    printf("bye\n");
    fflush(stdout);
  }
  return status;
}
