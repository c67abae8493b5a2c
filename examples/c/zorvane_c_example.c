/* An application of the C API alone: publishes or subscribes to samples of
 *   module interop { @final struct Msg { @key long id; string message; }; };
 * serialized by hand (little-endian XCDR1), as the C++ example program of examples/ does
 * through the DCPS API. Its topic is described field by field, with id as its key, so it meets
 * the C++ example's keyed topic as well as programs of its own kind.
 *
 *   zorvane_c_example pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-w]
 *
 * `pub` writes COUNT samples (10) once a reader matched, ids cycling over ten keys, and prints
 * "sent id=<id> message=msg-<n>" for each; `sub` prints "recv id=<id> message=<text>" for each
 * sample it takes and ends after COUNT samples or SECONDS (30); with -w it blocks on a wait-set
 * holding a read condition of unread samples between takes instead of polling. Reliable,
 * keeping all history.
 * Only those lines go to stdout; diagnostics go to stderr. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zorvane/zorvane.h"

#define MAX_SAMPLE 512

typedef struct Options {
  int publish;
  const char* topic;
  int32_t domain;
  int count;
  int seconds;
  int wait;
} Options;

static int usage(const char* program) {
  fprintf(stderr, "usage: %s pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-w]\n", program);
  return 2;
}

static int fail(const char* what, int32_t code) {
  char text[256];
  zorvane_last_error_message(text, (int32_t)sizeof text);
  fprintf(stderr, "zorvane_c_example: %s: code %d %s\n", what, (int)code, text);
  return 1;
}

static void pause_ms(long ms) {
  const struct timespec span = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&span, NULL);
}

static int64_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void put_u32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(value >> (8 * i));
}

static uint32_t get_u32(const uint8_t* in, int little) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (uint32_t)in[little ? i : 3 - i] << (8 * i);
  return value;
}

/* The sample of (id, message): header, id, then the string's length with its NUL and its
 * bytes. Its size, or 0 when it does not fit. */
static size_t serialize_msg(int32_t id, const char* message, uint8_t* out, size_t capacity) {
  const size_t text = strlen(message) + 1;
  const size_t size = 4 + 4 + 4 + text;
  if (size > capacity) return 0;
  const uint8_t header[4] = {0x00, 0x01, 0x00, 0x00};
  memcpy(out, header, 4);
  put_u32(out + 4, (uint32_t)id);
  put_u32(out + 8, (uint32_t)text);
  memcpy(out + 12, message, text);
  return size;
}

/* Reads (id, message) back from XCDR1 or XCDR2 bytes of either byte order; the final structure
 * has no header of its own in either. 0 for bytes that are not such a sample. */
static int deserialize_msg(const uint8_t* in, size_t size, int32_t* id, char* message,
                           size_t capacity) {
  if (size < 12) return 0;
  const int little = in[1] & 1;
  *id = (int32_t)get_u32(in + 4, little);
  const uint32_t text = get_u32(in + 8, little);
  if (text == 0 || text > size - 12 || text > capacity || in[12 + text - 1] != 0) return 0;
  memcpy(message, in + 12, text);
  return 1;
}

static int parse(int argc, char** argv, Options* options) {
  if (argc < 3) return 0;
  *options = (Options){.domain = 0, .count = 10, .seconds = 30, .topic = argv[2]};
  if (strcmp(argv[1], "pub") == 0) {
    options->publish = 1;
  } else if (strcmp(argv[1], "sub") != 0) {
    return 0;
  }
  for (int i = 3; i < argc; ++i) {
    const char* flag = argv[i];
    if (strcmp(flag, "-w") == 0) {
      options->wait = 1;
      continue;
    }
    if (++i == argc) return 0;
    const int value = atoi(argv[i]);
    if (strcmp(flag, "-d") == 0) {
      options->domain = value;
    } else if (strcmp(flag, "-n") == 0 && value > 0) {
      options->count = value;
    } else if (strcmp(flag, "-t") == 0 && value > 0) {
      options->seconds = value;
    } else {
      return 0;
    }
  }
  return 1;
}

static int32_t publication_count(ZorvaneDataWriter* writer) {
  ZorvanePublicationMatchedStatus status;
  if (zorvane_datawriter_get_publication_matched_status(writer, &status) != ZorvaneOk) return 0;
  return status.current_count;
}

static int publish(const Options* options, ZorvaneDomainParticipant* participant,
                   ZorvaneTopic* topic) {
  ZorvanePublisher* publisher = NULL;
  ZorvaneDataWriterQos* qos = NULL;
  ZorvaneDataWriter* writer = NULL;
  int32_t code = zorvane_create_publisher(participant, NULL, &publisher);
  if (code != ZorvaneOk) return fail("publisher", code);
  zorvane_datawriter_qos_create_default(&qos);
  zorvane_datawriter_qos_set_reliability(qos, 1, 5000000000);
  zorvane_datawriter_qos_set_history(qos, 1, 0);
  code = zorvane_create_datawriter(publisher, topic, qos, NULL, 0, &writer);
  zorvane_datawriter_qos_destroy(qos);
  if (code != ZorvaneOk) return fail("writer", code);

  int waited = 0;
  while (publication_count(writer) == 0 && waited < options->seconds * 100) {
    pause_ms(10);
    ++waited;
  }
  if (publication_count(writer) == 0) {
    fprintf(stderr, "zorvane_c_example: no reader matched within %d s; writing anyway\n",
            options->seconds);
  } else {
    /* The reader learns of this writer from an announcement of its own. */
    pause_ms(500);
  }
  int status = 0;
  for (int n = 1; n <= options->count && status == 0; ++n) {
    char message[32];
    snprintf(message, sizeof message, "msg-%d", n);
    const int32_t id = (n - 1) % 10 + 1;
    uint8_t sample[MAX_SAMPLE];
    const size_t size = serialize_msg(id, message, sample, sizeof sample);
    code = zorvane_datawriter_write_serialized(writer, sample, size);
    if (code != ZorvaneOk) {
      status = fail("write", code);
    } else {
      printf("sent id=%d message=%s\n", (int)id, message);
      fflush(stdout);
    }
  }
  code = zorvane_datawriter_wait_for_acknowledgments(writer, (int64_t)options->seconds * 1000);
  if (status == 0 && code != ZorvaneOk) status = fail("acknowledgements", code);
  zorvane_delete_datawriter(writer);
  zorvane_delete_publisher(publisher);
  return status;
}

static int subscribe(const Options* options, ZorvaneDomainParticipant* participant,
                     ZorvaneTopic* topic) {
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReaderQos* qos = NULL;
  ZorvaneDataReader* reader = NULL;
  int32_t code = zorvane_create_subscriber(participant, NULL, &subscriber);
  if (code != ZorvaneOk) return fail("subscriber", code);
  zorvane_datareader_qos_create_default(&qos);
  zorvane_datareader_qos_set_reliability(qos, 1, 5000000000);
  zorvane_datareader_qos_set_history(qos, 1, 0);
  code = zorvane_create_datareader(subscriber, topic, qos, NULL, 0, &reader);
  zorvane_datareader_qos_destroy(qos);
  if (code != ZorvaneOk) return fail("reader", code);

  /* With -w: a wait-set holding a read condition of the unread samples. */
  ZorvaneReadCondition* unread = NULL;
  ZorvaneWaitSet* waitset = NULL;
  if (options->wait) {
    code = zorvane_datareader_create_readcondition(reader, ZORVANE_NOT_READ_SAMPLE_STATE,
                                                   ZORVANE_ANY_STATE, ZORVANE_ANY_STATE, &unread);
    if (code == ZorvaneOk) code = zorvane_waitset_new(&waitset);
    if (code == ZorvaneOk) code = zorvane_waitset_attach_readcondition(waitset, unread);
    if (code != ZorvaneOk) return fail("wait-set", code);
  }

  int received = 0;
  const int64_t end = now_ms() + (int64_t)options->seconds * 1000;
  while (received < options->count && now_ms() < end) {
    uint8_t sample[MAX_SAMPLE];
    size_t size = 0;
    uint8_t valid = 0;
    code = zorvane_datareader_take_serialized(reader, sample, sizeof sample, &size, &valid);
    if (code == ZorvaneNoData) {
      const int64_t left = end - now_ms();
      if (waitset == NULL) {
        pause_ms(5);
      } else if (left > 0) {
        code = zorvane_waitset_wait_ex(waitset, left, NULL);
        if (code != ZorvaneOk && code != ZorvaneTimeout) fail("wait", code);
      }
      continue;
    }
    if (code != ZorvaneOk) {
      fail("take", code);
      continue;
    }
    int32_t id = 0;
    char message[MAX_SAMPLE];
    if (!valid) continue;
    if (!deserialize_msg(sample, size, &id, message, sizeof message)) {
      fprintf(stderr, "zorvane_c_example: a sample of %zu bytes is no interop::Msg\n", size);
      continue;
    }
    printf("recv id=%d message=%s\n", (int)id, message);
    fflush(stdout);
    ++received;
  }
  if (waitset != NULL) zorvane_waitset_delete(waitset);
  if (unread != NULL) zorvane_readcondition_delete(unread);
  zorvane_delete_datareader(reader);
  zorvane_delete_subscriber(subscriber);
  return received == options->count ? 0 : 1;
}

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) return usage(argv[0]);
  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = NULL;
  int32_t code = zorvane_create_participant(NULL, options.domain, NULL, &participant);
  if (code != ZorvaneOk) return fail("participant", code);
  /* interop::Msg described field by field: final (0), id an int32 key (code 1), message a
   * string (code 0), so that the topic is keyed as the C++ example's is. */
  static const char* const kFieldNames[] = {"id", "message"};
  static const uint32_t kFieldTypes[] = {1, 0};
  static const uint8_t kFieldIsKey[] = {1, 0};
  code = zorvane_create_topic_with_field_descriptors(participant, options.topic, "interop::Msg",
                                                     0, NULL, kFieldNames, kFieldTypes,
                                                     kFieldIsKey, 2, &topic);
  if (code != ZorvaneOk) return fail("topic", code);
  const int status = options.publish ? publish(&options, participant, topic)
                                     : subscribe(&options, participant, topic);
  zorvane_delete_topic(topic);
  zorvane_delete_participant(participant);
  return status;
}
