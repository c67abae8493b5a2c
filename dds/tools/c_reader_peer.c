/* A reader of the interoperation tests' topic through the C API alone: it takes the samples of
 *   module interop { @final struct Msg { @key long id; string message; }; };
 * that another product's peer writes (ids with message "msg-<id>", XCDR1), and checks each
 * payload against the bytes that sample serializes to.
 *
 *   c_reader_peer TOPIC DOMAIN COUNT SECONDS
 *
 * Prints "matched reader count <n>" once matched, then "sample id <id> size <n> ok" for a
 * payload equal to the exact serialization with its padding count in the options (the reader
 * hands it back without the padding), or to the serialization padded to whole 4-byte words
 * with options 0 (a product that counts no padding); "... bad" for any other. Ends after COUNT
 * samples or SECONDS. Reliable, keeping all history. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "zorvane/zorvane.h"

static int fail(const char* what, int32_t code) {
  char text[256];
  zorvane_last_error_message(text, (int32_t)sizeof text);
  fprintf(stderr, "c_reader_peer: %s: code %d %s\n", what, (int)code, text);
  return 1;
}

/* The little-endian XCDR1 bytes of {id, "msg-<id>"}, the options counting the padding a
 * whole number of 4-byte words needs; their length. */
static size_t expected_payload(int32_t id, uint8_t* out, size_t room) {
  char message[32];
  snprintf(message, sizeof message, "msg-%d", (int)id);
  const uint32_t length = (uint32_t)strlen(message) + 1;
  const size_t size = 12 + length;
  if (size > room) return 0;
  const uint32_t words[2] = {(uint32_t)id, length};
  out[0] = 0x00;
  out[1] = 0x01;
  out[2] = 0x00;
  out[3] = (uint8_t)((4 - size % 4) % 4);
  for (size_t w = 0; w < 2; ++w) {
    for (size_t b = 0; b < 4; ++b) out[4 + 4 * w + b] = (uint8_t)(words[w] >> (8 * b));
  }
  memcpy(out + 12, message, length);
  return size;
}

/* Whether `payload` is the expected bytes sent as a product may send them that counts no
 * padding: options 0 and zeros up to whole 4-byte words. */
static int uncounted_padding(const uint8_t* payload, size_t size, const uint8_t* expected,
                             size_t want) {
  if (size != want + expected[3] || payload[3] != 0) return 0;
  if (memcmp(payload, expected, 3) != 0 || memcmp(payload + 4, expected + 4, want - 4) != 0) {
    return 0;
  }
  for (size_t i = want; i < size; ++i) {
    if (payload[i] != 0) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s TOPIC DOMAIN COUNT SECONDS\n", argv[0]);
    return 2;
  }
  const char* topic_name = argv[1];
  const int32_t domain = (int32_t)atoi(argv[2]);
  const int count = atoi(argv[3]);
  const long seconds = atol(argv[4]);

  ZorvaneDomainParticipant* participant = NULL;
  ZorvaneTopic* topic = NULL;
  ZorvaneSubscriber* subscriber = NULL;
  ZorvaneDataReaderQos* qos = NULL;
  ZorvaneDataReader* reader = NULL;
  int32_t code = zorvane_create_participant(NULL, domain, NULL, &participant);
  if (code != ZorvaneOk) return fail("participant", code);
  /* Keyed by its id, as the peers' topic is: endpoints of a keyed and a keyless topic never
   * match. */
  static const char* const kNames[] = {"id", "message"};
  static const uint32_t kTypes[] = {1, 0};
  static const uint8_t kKeys[] = {1, 0};
  if ((code = zorvane_create_topic_with_field_descriptors(
           participant, topic_name, "interop::Msg", 0, NULL, kNames, kTypes, kKeys, 2, &topic))) {
    return fail("topic", code);
  }
  if ((code = zorvane_create_subscriber(participant, NULL, &subscriber)))
    return fail("subscriber", code);
  if ((code = zorvane_datareader_qos_create_default(&qos)) ||
      (code = zorvane_datareader_qos_set_reliability(qos, 1, 100000000)) ||
      (code = zorvane_datareader_qos_set_history(qos, 1, 0))) {
    return fail("reader QoS", code);
  }
  if ((code = zorvane_create_datareader(subscriber, topic, qos, NULL, 0, &reader)))
    return fail("reader", code);
  zorvane_datareader_qos_destroy(qos);

  const struct timespec tick = {0, 10000000};
  const long ticks = seconds * 100;
  int taken = 0;
  int matched = 0;
  for (long t = 0; t < ticks && taken < count; ++t) {
    ZorvaneSubscriptionMatchedStatus status;
    if (!matched && zorvane_datareader_get_subscription_matched_status(reader, &status) == 0 &&
        status.current_count > 0) {
      matched = 1;
      printf("matched reader count %d\n", (int)status.current_count);
      fflush(stdout);
    }
    uint8_t payload[64];
    size_t size = 0;
    uint8_t valid = 0;
    while (taken < count && zorvane_datareader_take_serialized(reader, payload, sizeof payload,
                                                               &size, &valid) == ZorvaneOk) {
      if (!valid) continue;
      int32_t id = 0;
      if (size >= 8) {
        id = (int32_t)((uint32_t)payload[4] | (uint32_t)payload[5] << 8 |
                       (uint32_t)payload[6] << 16 | (uint32_t)payload[7] << 24);
      }
      uint8_t expected[64];
      const size_t want = expected_payload(id, expected, sizeof expected);
      const int same =
          want != 0 && (size == want ? memcmp(payload, expected, want) == 0
                                     : uncounted_padding(payload, size, expected, want));
      if (same) {
        printf("sample id %d size %zu ok\n", (int)id, size);
      } else {
        printf("sample id %d size %zu bad (options %02x %02x, want size %zu)\n", (int)id, size,
               size >= 4 ? payload[2] : 0, size >= 4 ? payload[3] : 0, want);
      }
      fflush(stdout);
      ++taken;
    }
    nanosleep(&tick, NULL);
  }
  if ((code = zorvane_delete_datareader(reader)) ||
      (code = zorvane_delete_subscriber(subscriber)) || (code = zorvane_delete_topic(topic)) ||
      (code = zorvane_delete_participant(participant))) {
    return fail("delete", code);
  }
  return 0;
}
