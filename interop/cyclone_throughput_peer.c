/* Cyclone DDS reliable pub/sub throughput without write batching, for the end-to-end benchmark
 * (scripts/bench_user_traffic.sh): ddsperf's pub batches its writes into datagrams, where this
 * library's writer packs only the changes one send pass finds waiting, so this peer gives the
 * figure of one datagram per write.
 *   cyclone_throughput_peer pub SIZE SECONDS [WINDOW]   writes as fast as the window lets it
 *   cyclone_throughput_peer sub SIZE SECONDS            prints one line once it has counted:
 *     "pubsub size <n> samples <c> seconds <s> samples/s <r> MB/s <m>", or "... n/a (no samples)"
 * Both endpoints are reliable and keep all; the writer keeps at most WINDOW (128) samples
 * unacknowledged, blocking in the write (0: no limit). Samples are interop::Msg of one instance
 * whose message makes the serialized payload SIZE bytes after its 4-byte encapsulation header (at
 * least 1 letter). The sub counts from its first sample for SECONDS.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <dds/dds.h>

#include "interop_msg.h"

#define TOPIC "zorvane_throughput"
#define TAKE_AT_ONCE 256

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static dds_qos_t* reliable_keep_all(long window) {
  dds_qos_t* qos = dds_create_qos();
  dds_qset_reliability(qos, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
  dds_qset_history(qos, DDS_HISTORY_KEEP_ALL, 0);
  if (window > 0) {
    dds_qset_resource_limits(qos, (int32_t)window, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED);
  }
  return qos;
}

static int run_pub(dds_entity_t participant, dds_entity_t topic, long size, long seconds,
                   long window) {
  dds_qos_t* qos = reliable_keep_all(window);
  const dds_entity_t writer = dds_create_writer(participant, topic, qos, NULL);
  dds_delete_qos(qos);
  if (writer < 0) return 1;
  /* Matched within 10 s, or nothing is written. */
  const double give_up = now_seconds() + 10;
  dds_publication_matched_status_t matched = {0};
  while (matched.current_count == 0 && now_seconds() < give_up) {
    dds_get_publication_matched_status(writer, &matched);
    if (matched.current_count == 0) dds_sleepfor(DDS_MSECS(10));
  }
  if (matched.current_count == 0) return 1;
  /* id (4) + length (4) + letters + NUL. */
  const long letters = size > 10 ? size - 9 : 1;
  char* text = malloc((size_t)letters + 1);
  if (text == NULL) return 1;
  memset(text, 'x', (size_t)letters);
  text[letters] = '\0';
  interop_Msg sample = {.id = 0, .message = text};
  const double end = now_seconds() + (double)seconds;
  long written = 0;
  while (now_seconds() < end) {
    /* The clock is read once per 64 writes. */
    for (int i = 0; i < 64; i++) {
      if (dds_write(writer, &sample) < 0) break;
      written++;
    }
  }
  free(text);
  fprintf(stderr, "cyclone_throughput_peer: wrote %ld\n", written);
  return 0;
}

static int run_sub(dds_entity_t participant, dds_entity_t topic, long size, long seconds) {
  dds_qos_t* qos = reliable_keep_all(0);
  const dds_entity_t reader = dds_create_reader(participant, topic, qos, NULL);
  dds_delete_qos(qos);
  if (reader < 0) return 1;
  const dds_entity_t waitset = dds_create_waitset(participant);
  const dds_entity_t readable = dds_create_readcondition(reader, DDS_ANY_STATE);
  if (waitset < 0 || readable < 0 || dds_waitset_attach(waitset, readable, 0) < 0) return 1;
  void* samples[TAKE_AT_ONCE];
  dds_sample_info_t infos[TAKE_AT_ONCE];
  long count = 0;
  double start = 0;
  double last = 0;
  const double give_up = now_seconds() + 20;
  for (;;) {
    const double t = now_seconds();
    if (count == 0 ? t > give_up : t - start >= (double)seconds) break;
    dds_waitset_wait(waitset, NULL, 0, DDS_MSECS(100));
    for (;;) {
      memset(samples, 0, sizeof samples);
      const dds_return_t n = dds_take(reader, samples, infos, TAKE_AT_ONCE, TAKE_AT_ONCE);
      if (n <= 0) break;
      for (dds_return_t i = 0; i < n; i++) {
        if (!infos[i].valid_data) continue;
        if (count == 0) start = now_seconds();
        count++;
      }
      last = now_seconds();
      dds_return_loan(reader, samples, n);
    }
  }
  if (count < 2 || last <= start) {
    printf("pubsub size %ld n/a (no samples)\n", size);
    return 0;
  }
  const double elapsed = last - start;
  printf("pubsub size %ld samples %ld seconds %.2f samples/s %.0f MB/s %.2f\n", size, count,
         elapsed, (double)count / elapsed, (double)count * (double)size / elapsed / 1e6);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4 || (strcmp(argv[1], "pub") != 0 && strcmp(argv[1], "sub") != 0)) {
    fprintf(stderr, "usage: cyclone_throughput_peer pub|sub SIZE SECONDS [WINDOW]\n");
    return 2;
  }
  const long size = strtol(argv[2], NULL, 10);
  const long seconds = strtol(argv[3], NULL, 10);
  const long window = argc > 4 ? strtol(argv[4], NULL, 10) : 128;
  if (size <= 0 || size > 16 * 1024 * 1024 || seconds <= 0 || seconds > 3600 || window < 0) {
    fprintf(stderr, "cyclone_throughput_peer: bad size, seconds or window\n");
    return 2;
  }
  const dds_entity_t participant = dds_create_participant(DDS_DOMAIN_DEFAULT, NULL, NULL);
  if (participant < 0) return 1;
  const dds_entity_t topic = dds_create_topic(participant, &interop_Msg_desc, TOPIC, NULL, NULL);
  if (topic < 0) return 1;
  const int rc = strcmp(argv[1], "pub") == 0 ? run_pub(participant, topic, size, seconds, window)
                                             : run_sub(participant, topic, size, seconds);
  dds_delete(participant);
  return rc;
}
