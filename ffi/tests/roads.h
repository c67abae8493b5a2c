/* A writer and a reader of one topic in two participants of one process, matched, for the
 * tests of the write and take roads; and serialized samples to send through them. */
#ifndef ZORVANE_FFI_TESTS_ROADS_H
#define ZORVANE_FFI_TESTS_ROADS_H

#include <stddef.h>
#include <stdint.h>

#include "zorvane/zorvane.h"

typedef struct Road {
  ZorvaneDomainParticipant* writing;
  ZorvaneDomainParticipant* reading;
  ZorvaneTopic* writer_topic;
  ZorvaneTopic* reader_topic;
  ZorvanePublisher* publisher;
  ZorvaneSubscriber* subscriber;
  ZorvaneDataWriter* writer;
  ZorvaneDataReader* reader;
} Road;

/* The participants, topics and groups of `domain` (both endpoints reliable); the writer and
 * the reader when `endpoints` is set, matched before it returns. The test ends when any of it
 * fails. */
void road_open(Road* road, int32_t domain, const char* topic, int endpoints);
/* Deletes what is left of the road; every deletion must succeed. */
void road_close(Road* road);

/* Reliable writer and reader QoS objects, the caller destroys them. */
ZorvaneDataWriterQos* reliable_writer_qos(void);
ZorvaneDataReaderQos* reliable_reader_qos(void);

/* Polls `ready` (with `arg`) every millisecond for up to `ms` milliseconds: whether it held. */
int wait_until(int (*ready)(void* arg), void* arg, int ms);
/* Until the reader's subscription and the writer's publication match counts reach `count`. */
int wait_matched(ZorvaneDataWriter* writer, ZorvaneDataReader* reader, int32_t count);
/* Until the reader holds a sample. */
int wait_for_data(ZorvaneDataReader* reader);

/* A sample of `length` bytes: the little-endian XCDR1 header, then bytes counting up from
 * `first`. */
void make_sample(uint8_t* out, size_t length, uint8_t first);
/* Writes it and waits until every reader acknowledged it. */
void write_sample(ZorvaneDataWriter* writer, size_t length, uint8_t first);

#endif
