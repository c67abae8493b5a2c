/* What the parts of the C example share: its options, its diagnostics and the two ways its
 * samples of interop::Msg travel (samples.c). */
#ifndef ZORVANE_C_EXAMPLE_H
#define ZORVANE_C_EXAMPLE_H

#include <stddef.h>
#include <stdint.h>

#include "zorvane/zorvane.h"

typedef enum Command { kPublish, kSubscribe, kList } Command;

typedef struct Options {
  Command command;
  const char* topic;
  int32_t domain;
  int count; /* samples (pub, sub); publications to list, 0 for all (list) */
  int seconds;
  int wait;
  const char* types_file; /* -x: samples as dynamic data of the type of this XML file */
} Options;

/* Reports a failed call with its code and the last error text; 1. */
int fail(const char* what, int32_t code);
void pause_ms(long ms);
int64_t now_ms(void);

/* The topic of interop::Msg and how its samples are written and taken: bytes serialized here on
 * a topic described field by field, or, with a type support, dynamic data of the XML type. */
typedef struct Road {
  ZorvaneTopic* topic;
  ZorvaneDynamicTypeSupport* support; /* NULL: serialized bytes */
} Road;

typedef struct MsgWriter {
  const ZorvaneDynamicTypeSupport* support; /* the road's, for the data written */
  ZorvaneDataWriter* serialized;
  ZorvaneDynamicWriter* dynamic;
} MsgWriter;

typedef struct MsgReader {
  ZorvaneDataReader* serialized;
  ZorvaneDynamicReader* dynamic;
} MsgReader;

/* The topic, of the XML type when options->types_file is set. 0, or 1 once reported. */
int road_open(const Options* options, ZorvaneDomainParticipant* participant, Road* road);
void road_close(Road* road);

int32_t msg_writer_create(const Road* road, ZorvanePublisher* publisher,
                          const ZorvaneDataWriterQos* qos, MsgWriter* writer);
int32_t msg_writer_matched(const MsgWriter* writer);
int32_t msg_writer_write(const MsgWriter* writer, int32_t id, const char* message);
/* Until every reader has the samples: the acknowledgements of the serialized writer; a dynamic
 * writer, which has no such wait, until its readers left. At most `seconds`. */
int32_t msg_writer_finish(const MsgWriter* writer, int seconds);
void msg_writer_close(MsgWriter* writer);

int32_t msg_reader_create(const Road* road, ZorvaneSubscriber* subscriber,
                          const ZorvaneDataReaderQos* qos, MsgReader* reader);
/* One sample into id and message: ZorvaneOk; ZorvaneNoData when none is there, for a notice
 * without data and (reported) for a sample that is no interop::Msg; else the failing code. */
int32_t msg_reader_take(const MsgReader* reader, int32_t* id, char* message, size_t capacity);
void msg_reader_close(MsgReader* reader);

/* The `list` command: prints the publications discovery finds. 0 when it listed
 * options->count of them (any number for 0). */
int list_publications(const Options* options, ZorvaneDomainParticipant* participant);

#endif
