/* A Cyclone DDS participant with a writer or a reader of the shape type (shape.idl), for the
 * instance-state and content-filter interoperation tests (scripts/interop_instances.sh,
 * scripts/interop_filter.sh). It prints one line per event, flushed at once:
 *   ready
 *   matched writer count <n> | matched reader count <n>
 *   wrote <color> x <x>  |  disposed <color>  |  unregistered <color>  |  done     (writer)
 *   acked 1 | acked 0   (writer, with --acked-ms: whether every reader acknowledged all)
 *   sample <color> x <x> y <y> size <s>                                          (reader)
 *   state <color> disposed  |  state <color> no_writers    (reader: an instance taken in that
 *                                                            state, once per change)
 *   bye
 *
 *   cyclone_shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader TOPIC)
 *                      [--xcdr1 | --xcdr2] [--colors C1,C2,...] [--dispose C,...]
 *                      [--unregister C,...] [--settle-ms MS] [--first-x X] [--acked-ms MS]
 *
 * Reliable, keeping all, volatile, XCDR2: Cyclone DDS refuses XCDR1 for an appendable type, so
 * --xcdr1 (and --type-object, --filter and --params, which only the Fast DDS peer offers) exit
 * with 2. The writer, once it matched a reader, waits --settle-ms (500), writes color i (0-based)
 * with x = X + i (X from --first-x, 1), y = 2x, shapesize 30 and no payload, then disposes each
 * --dispose color and unregisters each --unregister color (it does not dispose on unregistering),
 * prints "done", with --acked-ms waits that long at most for the acknowledgements, and stays until
 * --seconds (30) or a signal.
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dds/dds.h>

#include "stop_signals.h"

#include "shape.h"

enum { kMaxColors = 16, kColorSize = 129 };

struct color_list {
  int count;
  char names[kMaxColors][kColorSize];
};

struct options {
  long domain;
  long seconds;
  long settle_ms;
  long first_x;
  long acked_ms; /* negative: the writer does not wait for acknowledgements */
  const char* writer_topic;
  const char* reader_topic;
  struct color_list colors;
  struct color_list dispose;
  struct color_list unregister;
};

/* Splits a comma-separated list; 0 for too many or too long names. */
static int parse_colors(const char* text, struct color_list* list) {
  list->count = 0;
  while (*text != '\0') {
    const char* comma = strchr(text, ',');
    const size_t n = comma ? (size_t)(comma - text) : strlen(text);
    if (n == 0 || n >= kColorSize || list->count == kMaxColors) return 0;
    memcpy(list->names[list->count], text, n);
    list->names[list->count][n] = '\0';
    list->count++;
    text += n + (comma ? 1 : 0);
  }
  return 1;
}

/* 1 when parsed, 0 for a usage error, 2 for an option this product does not offer. */
static int parse_options(int argc, char** argv, struct options* options) {
  for (int i = 1; i < argc; i++) {
    const char* name = argv[i];
    if (strcmp(name, "--xcdr2") == 0) continue;
    if (strcmp(name, "--xcdr1") == 0) {
      fprintf(stderr, "cyclone_shape_peer: Cyclone DDS has no XCDR1 for an appendable type\n");
      return 2;
    }
    if (strcmp(name, "--type-object") == 0 || strcmp(name, "--filter") == 0 ||
        strcmp(name, "--params") == 0) {
      fprintf(stderr, "cyclone_shape_peer: %s is offered by the Fast DDS peer only\n", name);
      return 2;
    }
    if (i + 1 == argc) return 0;
    const char* text = argv[++i];
    if (strcmp(name, "--writer") == 0) {
      options->writer_topic = text;
    } else if (strcmp(name, "--reader") == 0) {
      options->reader_topic = text;
    } else if (strcmp(name, "--colors") == 0) {
      if (!parse_colors(text, &options->colors)) return 0;
    } else if (strcmp(name, "--dispose") == 0) {
      if (!parse_colors(text, &options->dispose)) return 0;
    } else if (strcmp(name, "--unregister") == 0) {
      if (!parse_colors(text, &options->unregister)) return 0;
    } else {
      long* field = strcmp(name, "--domain") == 0      ? &options->domain
                    : strcmp(name, "--seconds") == 0   ? &options->seconds
                    : strcmp(name, "--settle-ms") == 0 ? &options->settle_ms
                    : strcmp(name, "--first-x") == 0   ? &options->first_x
                    : strcmp(name, "--acked-ms") == 0  ? &options->acked_ms
                                                       : NULL;
      char* end = NULL;
      const long value = strtol(text, &end, 10);
      if (field == NULL || *end != '\0' || (value < 0 && field != &options->first_x)) return 0;
      *field = value;
    }
  }
  return (options->writer_topic != NULL) != (options->reader_topic != NULL);
}

static void say(const char* line) {
  printf("%s\n", line);
  fflush(stdout);
}

static int64_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static dds_qos_t* endpoint_qos(void) {
  dds_qos_t* qos = dds_create_qos();
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
  dds_qset_durability(qos, DDS_DURABILITY_VOLATILE);
  dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
  const dds_data_representation_id_t id = DDS_DATA_REPRESENTATION_XCDR2;
  dds_qset_data_representation(qos, 1, &id);
  return qos;
}

static ShapeType shape_of(const char* color) {
  ShapeType shape;
  memset(&shape, 0, sizeof shape);
  snprintf(shape.color, sizeof shape.color, "%s", color);
  return shape;
}

/* The writer's whole run once matched: 0 when an operation failed. */
static int write_all(dds_entity_t writer, const struct options* options) {
  for (int i = 0; i < options->colors.count; i++) {
    ShapeType shape = shape_of(options->colors.names[i]);
    shape.x = (int32_t)(options->first_x + i);
    shape.y = 2 * shape.x;
    shape.shapesize = 30;
    if (dds_write(writer, &shape) < 0) return 0;
    printf("wrote %s x %d\n", shape.color, (int)shape.x);
    fflush(stdout);
  }
  for (int i = 0; i < options->dispose.count; i++) {
    ShapeType shape = shape_of(options->dispose.names[i]);
    if (dds_dispose(writer, &shape) < 0) return 0;
    printf("disposed %s\n", shape.color);
    fflush(stdout);
  }
  for (int i = 0; i < options->unregister.count; i++) {
    ShapeType shape = shape_of(options->unregister.names[i]);
    if (dds_unregister_instance(writer, &shape) < 0) return 0;
    printf("unregistered %s\n", shape.color);
    fflush(stdout);
  }
  say("done");
  if (options->acked_ms >= 0) {
    printf("acked %d\n", dds_wait_for_acks(writer, DDS_MSECS(options->acked_ms)) == 0);
    fflush(stdout);
  }
  return 1;
}

/* The last instance state printed per color, so that each change is printed once. */
struct seen_states {
  int count;
  char colors[kMaxColors * 4][kColorSize];
  dds_instance_state_t states[kMaxColors * 4];
};

static void print_state(struct seen_states* seen, const char* color, dds_instance_state_t state) {
  int i = 0;
  while (i < seen->count && strcmp(seen->colors[i], color) != 0) i++;
  if (i == seen->count) {
    if (seen->count == kMaxColors * 4) return;
    snprintf(seen->colors[i], kColorSize, "%s", color);
    seen->states[i] = DDS_IST_ALIVE;
    seen->count++;
  }
  if (seen->states[i] == state) return;
  seen->states[i] = state;
  if (state == DDS_IST_NOT_ALIVE_DISPOSED) printf("state %s disposed\n", color);
  if (state == DDS_IST_NOT_ALIVE_NO_WRITERS) printf("state %s no_writers\n", color);
}

static void take_all(dds_entity_t reader, struct seen_states* seen) {
  enum { kBatch = 16 };
  for (;;) {
    void* samples[kBatch] = {NULL};
    dds_sample_info_t infos[kBatch];
    const dds_return_t taken = dds_take(reader, samples, infos, kBatch, kBatch);
    if (taken <= 0) return;
    for (int i = 0; i < taken; i++) {
      const ShapeType* shape = samples[i];
      if (infos[i].valid_data) {
        printf("sample %s x %d y %d size %d\n", shape->color, (int)shape->x, (int)shape->y,
               (int)shape->shapesize);
      }
      print_state(seen, shape->color, infos[i].instance_state);
    }
    fflush(stdout);
    dds_return_loan(reader, samples, taken);
    if (taken < kBatch) return;
  }
}

int main(int argc, char** argv) {
  static struct options options;
  options.seconds = 30;
  options.settle_ms = 500;
  options.first_x = 1;
  options.acked_ms = -1;
  const int parsed = parse_options(argc, argv, &options);
  if (parsed == 2) return 2;
  if (parsed == 0) {
    fprintf(stderr,
            "usage: cyclone_shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader "
            "TOPIC) [--xcdr1 | --xcdr2] [--colors C,...] [--dispose C,...] [--unregister C,...] "
            "[--settle-ms MS] [--first-x X] [--acked-ms MS]\n");
    return 1;
  }
  const sigset_t stop = block_stop_signals();

  dds_entity_t participant = dds_create_participant((dds_domainid_t)options.domain, NULL, NULL);
  if (participant < 0) {
    fprintf(stderr, "cyclone_shape_peer: participant: %s\n", dds_strretcode(participant));
    return 1;
  }
  say("ready");
  const char* topic_name = options.writer_topic ? options.writer_topic : options.reader_topic;
  dds_entity_t topic = dds_create_topic(participant, &ShapeType_desc, topic_name, NULL, NULL);
  dds_qos_t* qos = endpoint_qos();
  dds_entity_t endpoint = topic;
  if (topic >= 0 && options.writer_topic) {
    dds_qset_writer_data_lifecycle(qos, false);
    endpoint = dds_create_writer(participant, topic, qos, NULL);
  } else if (topic >= 0) {
    endpoint = dds_create_reader(participant, topic, qos, NULL);
  }
  dds_delete_qos(qos);
  if (endpoint < 0) {
    fprintf(stderr, "cyclone_shape_peer: endpoint: %s\n", dds_strretcode(endpoint));
    dds_delete(participant);
    return 1;
  }

  static struct seen_states seen;
  const int64_t deadline = now_ms() + (int64_t)options.seconds * 1000;
  int64_t count = -1;
  int64_t write_at = -1;
  int written = 0;
  int status = 0;
  for (int64_t now = now_ms(); status == 0 && now < deadline; now = now_ms()) {
    if (options.writer_topic) {
      dds_publication_matched_status_t matched;
      if (dds_get_publication_matched_status(endpoint, &matched) == 0 &&
          matched.current_count != count) {
        count = matched.current_count;
        printf("matched writer count %u\n", (unsigned)count);
        fflush(stdout);
        if (count > 0 && write_at < 0) write_at = now + options.settle_ms;
      }
      if (!written && write_at >= 0 && now >= write_at) {
        written = 1;
        if (!write_all(endpoint, &options)) {
          fprintf(stderr, "cyclone_shape_peer: a write, dispose or unregister failed\n");
          status = 1;
        }
      }
    } else {
      dds_subscription_matched_status_t matched;
      if (dds_get_subscription_matched_status(endpoint, &matched) == 0 &&
          matched.current_count != count) {
        count = matched.current_count;
        printf("matched reader count %u\n", (unsigned)count);
        fflush(stdout);
      }
      take_all(endpoint, &seen);
    }
    const struct timespec period = {0, 20L * 1000 * 1000};
    if (sigtimedwait(&stop, NULL, &period) > 0) break;
  }
  dds_delete(participant);
  if (status == 0) say("bye");
  return status;
}
