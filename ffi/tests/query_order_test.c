/* Query conditions with ORDER BY over a topic made from field descriptors (x, y, z: int32),
 * between two participants of one process. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

#define SAMPLES 10000

static ZorvaneTopic* point_topic(ZorvaneDomainParticipant* participant, const char* name) {
  const char* names[] = {"x", "y", "z"};
  const uint32_t types[] = {1, 1, 1};
  const uint8_t keys[] = {0, 0, 0};
  ZorvaneTopic* topic = NULL;
  CHECK_INT(zorvane_create_topic_with_field_descriptors(participant, name, "Point", 0, NULL, names,
                                                        types, keys, 3, &topic),
            ZorvaneOk);
  return topic;
}

/* A road (roads.h) of the point topic: writer and reader matched, both keeping every sample;
 * road_close deletes it. */
static void points_open(Road* points, int32_t domain, const char* topic) {
  *points = (Road){0};
  points->writing = new_participant(domain);
  points->reading = new_participant(domain);
  points->writer_topic = point_topic(points->writing, topic);
  points->reader_topic = point_topic(points->reading, topic);
  CHECK_INT(zorvane_create_publisher(points->writing, NULL, &points->publisher), ZorvaneOk);
  CHECK_INT(zorvane_create_subscriber(points->reading, NULL, &points->subscriber), ZorvaneOk);
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  CHECK_INT(zorvane_datawriter_qos_set_history(writer_qos, 1, 0), ZorvaneOk);
  CHECK_INT(zorvane_create_datareader(points->subscriber, points->reader_topic, reader_qos, NULL, 0,
                                      &points->reader),
            ZorvaneOk);
  CHECK_INT(zorvane_create_datawriter(points->publisher, points->writer_topic, writer_qos, NULL, 0,
                                      &points->writer),
            ZorvaneOk);
  zorvane_datareader_qos_destroy(reader_qos);
  zorvane_datawriter_qos_destroy(writer_qos);
  CHECK(wait_matched(points->writer, points->reader, 1));
}

static void put_i32(uint8_t* out, int32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = (uint8_t)((uint32_t)value >> (8 * i));
}

static int32_t get_i32(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= (uint32_t)in[i] << (8 * i);
  return (int32_t)value;
}

/* Little-endian XCDR1: the header, then x, y and z. */
static void write_point(ZorvaneDataWriter* writer, int32_t x, int32_t y, int32_t z) {
  uint8_t sample[16] = {0x00, 0x01, 0x00, 0x00};
  put_i32(sample + 4, x);
  put_i32(sample + 8, y);
  put_i32(sample + 12, z);
  CHECK_INT(zorvane_datawriter_write_serialized(writer, sample, sizeof sample), ZorvaneOk);
}

static ZorvaneReadCondition* query(ZorvaneDataReader* reader, const char* expression,
                                   const char* parameter) {
  ZorvaneReadCondition* condition = NULL;
  const char* parameters[] = {parameter};
  CHECK_INT(zorvane_datareader_create_querycondition(reader, ZORVANE_ANY_STATE, ZORVANE_ANY_STATE,
                                                     ZORVANE_ANY_STATE, expression, parameters,
                                                     parameter ? 1 : 0, &condition),
            ZorvaneOk);
  return condition;
}

/* The z values of a read through the condition, in the order returned, as "3 1 2". */
static const char* read_z(ZorvaneDataReader* reader, ZorvaneReadCondition* condition) {
  static char text[256];
  text[0] = '\0';
  ZorvaneSampleSeq* seq = NULL;
  const int32_t code =
      zorvane_datareader_read_serialized_batch_w_readcondition(reader, condition, -1, &seq);
  if (code != ZorvaneOk) return code == ZorvaneNoData ? "no data" : "failed";
  size_t used = 0;
  for (size_t i = 0; i < zorvane_sample_seq_length(seq); ++i) {
    uint8_t sample[16];
    size_t size = 0;
    CHECK_INT(zorvane_sample_seq_get_data(seq, i, sample, sizeof sample, &size), ZorvaneOk);
    CHECK_INT(size, 16);
    used += (size_t)snprintf(text + used, sizeof text - used, "%s%d", i ? " " : "",
                             (int)get_i32(sample + 12));
  }
  zorvane_sample_seq_delete(seq);
  return text;
}

/* x 3, 1, 2 come out 1, 2, 3; new parameters change what the next read returns; ties go by the
 * next field, then by sequence number; a field the type lacks decides nothing. */
static void order_by_sorts_by_the_fields_then_the_sequence(void) {
  Road points;
  points_open(&points, 76, "OrderedPoints");
  /* z tells the samples apart: x, y, z. */
  write_point(points.writer, 3, 0, 1);
  write_point(points.writer, 1, 5, 2);
  write_point(points.writer, 2, 0, 3);
  write_point(points.writer, 1, 4, 4);
  write_point(points.writer, 1, 4, 5);
  CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(points.writer, 10000), ZorvaneOk);
  ZorvaneReadCondition* by_x = query(points.reader, "x > %0 ORDER BY x", "1");
  ZorvaneReadCondition* by_x_y = query(points.reader, "x >= 0 ORDER BY x, y", NULL);
  ZorvaneReadCondition* by_unknown = query(points.reader, "x >= 0 ORDER BY w, x", NULL);

  check_row("ORDER BY x, x > 1");
  CHECK_TEXT(read_z(points.reader, by_x), "3 1");
  check_row("ORDER BY x, x > 0");
  const char* zero[] = {"0"};
  CHECK_INT(zorvane_querycondition_set_query_parameters(by_x, zero, 1), ZorvaneOk);
  CHECK_TEXT(read_z(points.reader, by_x), "2 4 5 3 1");
  check_row("ORDER BY x, y: ties by y, then by sequence number");
  CHECK_TEXT(read_z(points.reader, by_x_y), "4 5 2 3 1");
  check_row("ORDER BY an unknown field, then x");
  CHECK_TEXT(read_z(points.reader, by_unknown), "2 4 5 3 1");
  check_row("x > 3 selects nothing");
  const char* three[] = {"3"};
  CHECK_INT(zorvane_querycondition_set_query_parameters(by_x, three, 1), ZorvaneOk);
  CHECK_TEXT(read_z(points.reader, by_x), "no data");
  check_row(NULL);

  CHECK_INT(zorvane_readcondition_delete(by_x), ZorvaneOk);
  CHECK_INT(zorvane_readcondition_delete(by_x_y), ZorvaneOk);
  CHECK_INT(zorvane_readcondition_delete(by_unknown), ZorvaneOk);
  road_close(&points);
}

/* The tag of a returned sample: z of a point, the two bytes after the header of a payload too
 * short to decode (ordered by sequence number alone). */
static int32_t tag_of(const ZorvaneSampleSeq* seq, size_t index) {
  uint8_t sample[16];
  size_t size = 0;
  CHECK_INT(zorvane_sample_seq_get_data(seq, index, sample, sizeof sample, &size), ZorvaneOk);
  if (size == 16) return get_i32(sample + 12);
  CHECK(size >= 6 && size < 16); /* the writer may pad it to 4 bytes */
  return sample[4] | sample[5] << 8;
}

/* 10,000 samples, every tenth too short to decode, each come back once, in the same order on
 * every read. */
static void undecodable_samples_keep_a_stable_place(void) {
  Road points;
  points_open(&points, 77, "MixedPoints");
  for (int32_t i = 0; i < SAMPLES; ++i) {
    if (i % 10 == 0) {
      const uint8_t sample[6] = {0x00, 0x01, 0x00, 0x00, (uint8_t)i, (uint8_t)(i >> 8)};
      CHECK_INT(zorvane_datawriter_write_serialized(points.writer, sample, sizeof sample),
                ZorvaneOk);
    } else {
      write_point(points.writer, (i * 7919) % 10007, 0, i);
    }
  }
  CHECK_INT(zorvane_datawriter_wait_for_acknowledgments(points.writer, 30000), ZorvaneOk);
  ZorvaneReadCondition* by_x = query(points.reader, "ORDER BY x", NULL);
  int32_t* first = calloc(SAMPLES, sizeof *first);
  uint8_t* seen = calloc(SAMPLES, 1);
  for (int run = 0; run < 2; ++run) {
    ZorvaneSampleSeq* seq = NULL;
    CHECK_INT(
        zorvane_datareader_read_serialized_batch_w_readcondition(points.reader, by_x, -1, &seq),
        ZorvaneOk);
    CHECK_INT(zorvane_sample_seq_length(seq), SAMPLES);
    int mismatches = 0;
    for (size_t i = 0; i < zorvane_sample_seq_length(seq) && i < SAMPLES; ++i) {
      const int32_t tag = tag_of(seq, i);
      if (run == 0) {
        CHECK(tag >= 0 && tag < SAMPLES && !seen[tag]);
        if (tag >= 0 && tag < SAMPLES) seen[tag] = 1;
        first[i] = tag;
      } else if (first[i] != tag) {
        ++mismatches;
      }
    }
    CHECK_INT(mismatches, 0);
    zorvane_sample_seq_delete(seq);
  }
  free(first);
  free(seen);
  CHECK_INT(zorvane_readcondition_delete(by_x), ZorvaneOk);
  road_close(&points);
}

int main(void) {
  const TestCase cases[] = {
      {"ORDER BY sorts by the fields, then the sequence",
       order_by_sorts_by_the_fields_then_the_sequence},
      {"undecodable samples keep a stable place", undecodable_samples_keep_a_stable_place},
  };
  return RUN_CASES(cases);
}
