/* An application of the C API alone: publishes or subscribes to samples of
 *   module interop { @final struct Msg { @key long id; string message; }; };
 * as the C++ example program of examples/ does through the DCPS API, or lists the publications
 * discovery finds.
 *
 *   zorvane_c_example pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-w] [-x TYPES.xml]
 *   zorvane_c_example list [-d DOMAIN] [-n COUNT] [-t SECONDS]
 *
 * `pub` writes COUNT samples (10) once a reader matched, ids cycling over ten keys, and prints
 * "sent id=<id> message=msg-<n>" for each; `sub` prints "recv id=<id> message=<text>" for each
 * sample it takes and ends after COUNT samples or SECONDS (30); with -w it blocks on a wait-set
 * holding a read condition of unread samples between takes instead of polling. Reliable,
 * keeping all history. Samples are serialized here, on a topic described field by field; with
 * -x they are dynamic data of the file's interop::Msg (types.xml beside this file), written and
 * taken by a dynamic writer and reader (-w is then refused: they have no read conditions).
 * `list` prints "publication topic=<topic> type=<type> reliability=<kind>" once for each
 * publication it discovers, and ends after COUNT of them (every one: 0, the default) or
 * SECONDS (5).
 * Only those lines go to stdout; diagnostics go to stderr. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "example.h"

#define MAX_MESSAGE 512

static int usage(const char* program) {
  fprintf(stderr,
          "usage: %s pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-w] [-x TYPES.xml]\n"
          "       %s list [-d DOMAIN] [-n COUNT] [-t SECONDS]\n",
          program, program);
  return 2;
}

int fail(const char* what, int32_t code) {
  char text[256];
  zorvane_last_error_message(text, (int32_t)sizeof text);
  fprintf(stderr, "zorvane_c_example: %s: code %d %s\n", what, (int)code, text);
  return 1;
}

void pause_ms(long ms) {
  const struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&span, NULL);
}

int64_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int parse(int argc, char** argv, Options* options) {
  if (argc < 2) return 0;
  *options = (Options){.command = kList, .domain = 0, .count = 0, .seconds = 5};
  int first = 2;
  if (strcmp(argv[1], "pub") == 0 || strcmp(argv[1], "sub") == 0) {
    if (argc < 3) return 0;
    options->command = argv[1][0] == 'p' ? kPublish : kSubscribe;
    options->topic = argv[2];
    options->count = 10;
    options->seconds = 30;
    first = 3;
  } else if (strcmp(argv[1], "list") != 0) {
    return 0;
  }
  const int samples = options->command != kList;
  for (int i = first; i < argc; ++i) {
    const char* flag = argv[i];
    if (strcmp(flag, "-w") == 0 && samples) {
      options->wait = 1;
      continue;
    }
    if (++i == argc) return 0;
    const int value = atoi(argv[i]);
    if (strcmp(flag, "-x") == 0 && samples) {
      options->types_file = argv[i];
    } else if (strcmp(flag, "-d") == 0) {
      options->domain = value;
    } else if (strcmp(flag, "-n") == 0 && value > 0) {
      options->count = value;
    } else if (strcmp(flag, "-t") == 0 && value > 0) {
      options->seconds = value;
    } else {
      return 0;
    }
  }
  if (options->wait && options->types_file != NULL) {
    fprintf(stderr, "zorvane_c_example: -w takes read conditions, which -x readers lack\n");
    return 0;
  }
  return 1;
}

/* Reliable, keeping all history. */
static int32_t writer_qos(ZorvaneDataWriterQos** qos) {
  int32_t code = zorvane_datawriter_qos_create_default(qos);
  if (code == ZorvaneOk) code = zorvane_datawriter_qos_set_reliability(*qos, 1, 5000000000);
  if (code == ZorvaneOk) code = zorvane_datawriter_qos_set_history(*qos, 1, 0);
  return code;
}

static int32_t reader_qos(ZorvaneDataReaderQos** qos) {
  int32_t code = zorvane_datareader_qos_create_default(qos);
  if (code == ZorvaneOk) code = zorvane_datareader_qos_set_reliability(*qos, 1, 5000000000);
  if (code == ZorvaneOk) code = zorvane_datareader_qos_set_history(*qos, 1, 0);
  return code;
}

static int write_samples(const Options* options, const MsgWriter* writer) {
  int waited = 0;
  while (msg_writer_matched(writer) == 0 && waited < options->seconds * 100) {
    pause_ms(10);
    ++waited;
  }
  if (msg_writer_matched(writer) == 0) {
    fprintf(stderr, "zorvane_c_example: no reader matched within %d s; writing anyway\n",
            options->seconds);
  } else {
    /* The reader learns of this writer from an announcement of its own. */
    pause_ms(500);
  }
  for (int n = 1; n <= options->count; ++n) {
    char message[32];
    snprintf(message, sizeof message, "msg-%d", n);
    const int32_t id = (n - 1) % 10 + 1;
    const int32_t code = msg_writer_write(writer, id, message);
    if (code != ZorvaneOk) return fail("write", code);
    printf("sent id=%d message=%s\n", (int)id, message);
    fflush(stdout);
  }
  const int32_t code = msg_writer_finish(writer, options->seconds);
  return code == ZorvaneOk ? 0 : fail("delivery", code);
}

static int publish(const Options* options, ZorvaneDomainParticipant* participant,
                   const Road* road) {
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriterQos* qos = NULL;
  MsgWriter writer = {NULL, NULL, NULL};
  int32_t code = zorvane_create_publisher(participant, NULL, &publisher);
  if (code != ZorvaneOk) return fail("publisher", code);
  code = writer_qos(&qos);
  if (code == ZorvaneOk) code = msg_writer_create(road, publisher, qos, &writer);
  zorvane_datawriter_qos_destroy(qos);
  const int status = code == ZorvaneOk ? write_samples(options, &writer) : fail("writer", code);
  msg_writer_close(&writer);
  zorvane_publisher_delete_contained_entities(publisher);
  zorvane_delete_publisher(publisher);
  return status;
}

static int take_samples(const Options* options, const MsgReader* reader, ZorvaneWaitSet* waitset) {
  int received = 0;
  const int64_t end = now_ms() + (int64_t)options->seconds * 1000;
  while (received < options->count && now_ms() < end) {
    int32_t id = 0;
    char message[MAX_MESSAGE];
    const int32_t code = msg_reader_take(reader, &id, message, sizeof message);
    if (code == ZorvaneNoData) {
      const int64_t left = end - now_ms();
      if (waitset == NULL) {
        pause_ms(5);
      } else if (left > 0) {
        const int32_t waited = zorvane_waitset_wait_ex(waitset, left, NULL);
        if (waited != ZorvaneOk && waited != ZorvaneTimeout) fail("wait", waited);
      }
      continue;
    }
    if (code != ZorvaneOk) {
      fail("take", code);
      continue;
    }
    printf("recv id=%d message=%s\n", (int)id, message);
    fflush(stdout);
    ++received;
  }
  return received == options->count ? 0 : 1;
}

static int subscribe(const Options* options, ZorvaneDomainParticipant* participant,
                     const Road* road) {
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReaderQos* qos = NULL;
  MsgReader reader = {NULL, NULL};
  int32_t code = zorvane_create_subscriber(participant, NULL, &subscriber);
  if (code != ZorvaneOk) return fail("subscriber", code);
  code = reader_qos(&qos);
  if (code == ZorvaneOk) code = msg_reader_create(road, subscriber, qos, &reader);
  zorvane_datareader_qos_destroy(qos);
  if (code != ZorvaneOk) {
    zorvane_delete_subscriber(subscriber);
    return fail("reader", code);
  }

  /* With -w: a wait-set holding a read condition of the unread samples. */
  ZorvaneReadCondition* unread = NULL;
  ZorvaneWaitSet* waitset = NULL;
  if (options->wait) {
    code = zorvane_datareader_create_readcondition(reader.serialized, ZORVANE_NOT_READ_SAMPLE_STATE,
                                                   ZORVANE_ANY_STATE, ZORVANE_ANY_STATE, &unread);
    if (code == ZorvaneOk) code = zorvane_waitset_new(&waitset);
    if (code == ZorvaneOk) code = zorvane_waitset_attach_readcondition(waitset, unread);
  }
  const int status =
      code == ZorvaneOk ? take_samples(options, &reader, waitset) : fail("wait-set", code);
  if (waitset != NULL) zorvane_waitset_delete(waitset);
  if (unread != NULL) zorvane_readcondition_delete(unread);
  msg_reader_close(&reader);
  zorvane_subscriber_delete_contained_entities(subscriber);
  zorvane_delete_subscriber(subscriber);
  return status;
}

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) return usage(argv[0]);
  ZorvaneDomainParticipant* participant = NULL;
  int32_t code = zorvane_create_participant(NULL, options.domain, NULL, &participant);
  if (code != ZorvaneOk) return fail("participant", code);
  int status;
  if (options.command == kList) {
    status = list_publications(&options, participant);
  } else {
    Road road;
    status = road_open(&options, participant, &road);
    if (status == 0) {
      status = options.command == kPublish ? publish(&options, participant, &road)
                                           : subscribe(&options, participant, &road);
      road_close(&road);
    }
  }
  zorvane_delete_participant(participant);
  return status;
}
