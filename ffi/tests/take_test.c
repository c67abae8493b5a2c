/* Reads and takes of serialized samples through the C API, between two participants of one
 * process. */
#include <string.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* The one-sample read marks what it returns: a second read finds nothing new, yet a batch
 * without masks returns the sample again, READ. */
static void a_read_sample_is_read_again_only_by_a_batch(void) {
  Road road;
  road_open(&road, 61, "ReadTwice", 1);
  /* Four header bytes and eight counting ones, so the first byte after the header, buffer[4], is
     1. */
  write_sample(road.writer, 12, 1);
  CHECK(wait_for_data(road.reader));
  uint8_t buffer[64];
  size_t size = 0;
  uint8_t valid = 0;
  CHECK_INT(zorvane_datareader_read_serialized(road.reader, buffer, sizeof buffer, &size, &valid),
            ZorvaneOk);
  CHECK_INT(size, 12);
  CHECK_INT(valid, 1);
  CHECK_INT(buffer[4], 1);
  /* Both are set to values the call has to overwrite; otherwise the zeros below could be left over
     from before. */
  size = 99;
  valid = 1;
  CHECK_INT(zorvane_datareader_read_serialized(road.reader, buffer, sizeof buffer, &size, &valid),
            ZorvaneNoData);
  CHECK_INT(size, 0);
  CHECK_INT(valid, 0);
  /* Finding no data is an ordinary answer and leaves no error message behind. */
  CHECK_INT(zorvane_last_error_message(NULL, 0), 0);
  ZorvaneSampleSeq* seq = NULL;
  CHECK_INT(zorvane_datareader_read_serialized_batch(road.reader, -1, &seq), ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(seq), 1);
  CSampleInfo info;
  CHECK_INT(zorvane_sample_seq_get_info(seq, 0, &info), ZorvaneOk);
  /* The info carries the mark set by the first read; the failed second read changed nothing about
     it. */
  CHECK_INT(info.sample_state, ZORVANE_READ_SAMPLE_STATE);
  CHECK_INT(info.valid_data, 1);
  /* The sequence belongs to the caller, apart from the reader it came from, and needs its own
     deletion. */
  CHECK_INT(zorvane_sample_seq_delete(seq), ZorvaneOk);
  road_close(&road);
}

/* A sample longer than the buffer stays where it is, its size told; a buffer that fits then
 * gets that same sample. A read with masks 0 reads any sample. */
static void a_short_buffer_leaves_the_sample(void) {
  Road road;
  road_open(&road, 62, "ShortBuffer", 1);
  write_sample(road.writer, 100, 7);
  CHECK(wait_for_data(road.reader));
  uint8_t buffer[100];
  /* The pattern shows whether a refused call copies anything. It must not write even the ten bytes
     that would fit. */
  memset(buffer, 0xee, sizeof buffer);
  size_t size = 0;
  uint8_t valid = 0;
  CHECK_INT(zorvane_datareader_take_serialized(road.reader, buffer, 10, &size, &valid),
            ZorvaneBufferTooSmall);
  CHECK_INT(size, 100);
  CHECK_INT(valid, 1);
  CHECK_INT(buffer[0], 0xee);
  CSampleInfo info;
  /* Unlike the size, the info is not filled in when the buffer is too short: the 0xab bytes have
     to survive the call, which gives 0xabababab in a 32-bit field. */
  memset(&info, 0xab, sizeof info);
  CHECK_INT(
      zorvane_datareader_read_serialized_w_states(road.reader, buffer, 10, &size, &info, 0, 0, 0),
      ZorvaneBufferTooSmall);
  CHECK_INT(info.sample_state, 0xabababab);
  CHECK_INT(zorvane_datareader_read_serialized_w_states(road.reader, buffer, sizeof buffer, &size,
                                                        &info, 0, 0, 0),
            ZorvaneOk);
  /* Two refused attempts came before this read, and neither marked the sample. The state given is
     the one from before this read, which then marks it, as the take without masks below shows. */
  CHECK_INT(info.sample_state, ZORVANE_NOT_READ_SAMPLE_STATE);
  CHECK_INT(info.view_state, ZORVANE_NEW_VIEW_STATE);
  CHECK_INT(info.instance_state, ZORVANE_ALIVE_INSTANCE_STATE);
  uint8_t guid[16];
  CHECK_INT(zorvane_datawriter_get_guid(road.writer, guid), ZorvaneOk);
  /* The publication handle of a sample is the GUID of the writer that sent it, so a reader can
     tell its sources apart. */
  CHECK(memcmp(info.publication_handle, guid, 16) == 0);
  /* Read already, so only the masks let the take see it. */
  memset(buffer, 0, sizeof buffer);
  CHECK_INT(
      zorvane_datareader_take_serialized_w_info(road.reader, buffer, sizeof buffer, &size, &info),
      ZorvaneNoData);
  /* A zero mask means any state, so only the sample state limits this take. It finds the sample
     that the take just before could not see. */
  CHECK_INT(zorvane_datareader_take_serialized_w_states(road.reader, buffer, sizeof buffer, &size,
                                                        &info, ZORVANE_READ_SAMPLE_STATE, 0, 0),
            ZorvaneOk);
  CHECK_INT(size, 100);
  /* The buffer was zeroed after the read, so these bytes can only come from the take. The last one
     is 7 + 99 - 4 = 102. */
  CHECK_INT(buffer[4], 7);
  CHECK_INT(buffer[99], 7 + 95);
  CHECK_INT(info.sample_state, ZORVANE_READ_SAMPLE_STATE);
  /* Starts at 1 so that the 0 must have been written. A read would have left the sample in the
     reader; the take removed it. */
  uint8_t has = 1;
  CHECK_INT(zorvane_datareader_has_data(road.reader, &has), ZorvaneOk);
  CHECK_INT(has, 0);
  road_close(&road);
}

/* Batches: max 0 is refused, -1 takes all, a limit takes that many in order; masks 0 are any;
 * the sequence refuses an index at its end without a message. */
static void batches_and_sequences(void) {
  Road road;
  road_open(&road, 63, "Batches", 1);
  /* Lengths of whole 4-byte words: the wire pads a payload to them. */
  for (uint8_t i = 0; i < 5; ++i) write_sample(road.writer, 8 + 4 * i, i);
  CHECK(wait_for_data(road.reader));
  ZorvaneSampleSeq* seq = (ZorvaneSampleSeq*)&road; /* must stay untouched */
  CHECK_INT(zorvane_datareader_take_serialized_batch(road.reader, 0, &seq), ZorvaneBadParameter);
  /* The address of `road` is only a recognizable value that is not NULL. A refused call leaves the
     pointer alone, while the answer "no data" at the end of this test sets it to NULL. */
  CHECK(seq == (ZorvaneSampleSeq*)&road);
  /* The samples are 8, 12, 16, 20 and 24 bytes long and start counting at 0 to 4. This takes the
     first two, so index 1 is the one of 12 bytes whose buffer[4] is 1. */
  CHECK_INT(zorvane_datareader_take_serialized_batch_w_states(road.reader, 2, &seq, 0, 0, 0),
            ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(seq), 2);
  uint8_t buffer[32];
  size_t size = 0;
  CHECK_INT(zorvane_sample_seq_get_data(seq, 1, buffer, sizeof buffer, &size), ZorvaneOk);
  CHECK_INT(size, 12);
  CHECK_INT(buffer[4], 1);
  /* One byte short of the 12 needed; the size is told here as well, so a caller can retry with a
     larger buffer. */
  CHECK_INT(zorvane_sample_seq_get_data(seq, 1, buffer, 11, &size), ZorvaneBufferTooSmall);
  CHECK_INT(size, 12);
  /* Puts a known message in place, so the check after the next two calls can tell whether they
     replaced it. */
  store_profile_error("kept");
  /* The sequence holds two samples, so 2 is the first index past its end. */
  CHECK_INT(zorvane_sample_seq_get_data(seq, 2, buffer, sizeof buffer, &size), ZorvaneBadParameter);
  CSampleInfo info;
  CHECK_INT(zorvane_sample_seq_get_info(seq, 2, &info), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_sample_seq_delete(seq), ZorvaneOk);
  static const uint8_t kOther[16] = {9, 9, 9};
  /* A handle that belongs to no instance of this reader is not a bad parameter: it just matches no
     samples. A NULL handle, next, is an error, and its message replaces the kept one. */
  CHECK_INT(
      zorvane_datareader_read_instance_serialized_batch(road.reader, kOther, -1, 0, 0, 0, &seq),
      ZorvaneNoData);
  CHECK_INT(zorvane_datareader_take_instance_serialized_batch(road.reader, NULL, -1, 0, 0, 0, &seq),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: handle");
  /* Five written less the two taken. The instance calls above removed nothing, so the first of
     these is the sample that counts from 2. */
  CHECK_INT(zorvane_datareader_take_serialized_batch(road.reader, -1, &seq), ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(seq), 3);
  CHECK_INT(zorvane_sample_seq_get_data(seq, 0, buffer, sizeof buffer, &size), ZorvaneOk);
  CHECK_INT(buffer[4], 2);
  CHECK_INT(zorvane_sample_seq_delete(seq), ZorvaneOk);
  CHECK_INT(zorvane_datareader_take_serialized_batch(road.reader, -1, &seq), ZorvaneNoData);
  /* Until this call `seq` still held the address of the deleted sequence. Having it reset keeps a
     caller from deleting the same one twice. */
  CHECK(seq == NULL);
  /* A NULL sequence counts as empty when asked for its length, but deleting it is an error, unlike
     returning a NULL loan, which succeeds. */
  CHECK_INT(zorvane_sample_seq_length(NULL), 0);
  CHECK_INT(zorvane_sample_seq_delete(NULL), ZorvaneNullPointer);
  road_close(&road);
}

/* A loan keeps the received bytes while the reader takes and drops the samples after it. */
static void loaned_bytes_outlive_later_takes(void) {
  Road road;
  road_open(&road, 64, "Loans", 1);
  /* Its 60 bytes after the header run from 40 to 99, unlike those of the samples written later. */
  write_sample(road.writer, 64, 40);
  CHECK(wait_for_data(road.reader));
  const uint8_t* data = NULL;
  size_t size = 0;
  uint8_t valid = 0;
  ZorvaneSerializedReadLoan* loan = NULL;
  CHECK_INT(zorvane_datareader_take_serialized_loaned(road.reader, &data, &size, &valid, &loan),
            ZorvaneOk);
  CHECK_INT(size, 64);
  CHECK_INT(valid, 1);
  CHECK(data != NULL && loan != NULL);
  /* Same length but other contents, counting from 0, 1 and 2: if the reader reused the loaned
     memory for one of them, the comparison below would fail. */
  for (uint8_t i = 0; i < 3; ++i) write_sample(road.writer, 64, i);
  CHECK(wait_for_data(road.reader));
  ZorvaneSampleSeq* seq = NULL;
  CHECK_INT(zorvane_datareader_take_serialized_batch(road.reader, -1, &seq), ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_delete(seq), ZorvaneOk);
  uint8_t want[64];
  make_sample(want, sizeof want, 40);
  /* `data` points into the loan, so this comparison has to come before the loan is returned. */
  CHECK(memcmp(data, want, sizeof want) == 0);
  CHECK_INT(zorvane_datareader_return_serialized_loan(loan), ZorvaneOk);
  /* A take that finds nothing sets the loan to NULL, so a caller may return the loan without
     testing for that first. */
  CHECK_INT(zorvane_datareader_return_serialized_loan(NULL), ZorvaneOk);
  CHECK_INT(zorvane_datareader_take_serialized_loaned(road.reader, &data, &size, &valid, &loan),
            ZorvaneNoData);
  CHECK(data == NULL && loan == NULL);
  road_close(&road);
}

/* The reader's own questions: no data yet, no historical data to wait for, keys of unknown
 * instances; and every operation of a deleted reader's handle. */
static void reader_queries(void) {
  Road road;
  /* Opened without endpoints, so there is no writer to match or to send anything. The reader made
     below is kept in a local variable, and road_close, finding road.reader NULL, leaves it to this
     test. */
  road_open(&road, 65, "Queries", 0);
  ZorvaneDataReader* reader = NULL;
  CHECK_INT(zorvane_create_datareader(road.subscriber, road.reader_topic, NULL, NULL, 0, &reader),
            ZorvaneOk);
  uint8_t has = 1;
  CHECK_INT(zorvane_datareader_has_data(reader, &has), ZorvaneOk);
  CHECK_INT(has, 0);
  CHECK_INT(zorvane_datareader_wait_for_historical_data(reader), ZorvaneUnsupported);
  static const uint8_t kNil[16] = {0};
  uint8_t key[8];
  size_t key_size = 77;
  /* The all-zero handle names no instance. The refusal leaves the size alone, so 77 is still
     there. */
  CHECK_INT(zorvane_datareader_get_key_value(reader, kNil, key, sizeof key, &key_size),
            ZorvaneBadParameter);
  CHECK_INT(key_size, 77);
  uint8_t handle[16];
  memset(handle, 0xff, sizeof handle);
  /* This reader has received nothing, so it knows no key. That is a successful answer with the
     all-zero handle, and the 0xff filled in before shows that the call wrote it. */
  CHECK_INT(zorvane_datareader_lookup_instance(reader, key, 4, handle), ZorvaneOk);
  CHECK(memcmp(handle, kNil, 16) == 0);
  ZorvaneRequestedIncompatibleQosStatus qos_status;
  /* Every byte is set, so the zeros below, the reserved field's included, must come from the call. */
  memset(&qos_status, 0xff, sizeof qos_status);
  CHECK_INT(zorvane_datareader_get_requested_incompatible_qos_status(reader, &qos_status),
            ZorvaneOk);
  CHECK_INT(qos_status.reserved, 0);
  CHECK_INT(qos_status.total_count, 0);

  /* Deletes the reader through its subscriber. The handle held here outlives it: operations on it
     now answer ZorvaneAlreadyDeleted, yet it still has to be given to zorvane_delete_datareader,
     which succeeds. */
  CHECK_INT(zorvane_subscriber_delete_contained_entities(road.subscriber), ZorvaneOk);
  /* The same call answered ZorvaneUnsupported while the reader lived, so deletion is looked at
     first. */
  CHECK_INT(zorvane_datareader_wait_for_historical_data(reader), ZorvaneAlreadyDeleted);
  size_t size = 0;
  CHECK_INT(zorvane_datareader_take_serialized(reader, key, sizeof key, &size, &has),
            ZorvaneAlreadyDeleted);
  ZorvaneSubscriptionMatchedStatus matched;
  CHECK_INT(zorvane_datareader_get_subscription_matched_status(reader, &matched),
            ZorvaneAlreadyDeleted);
  CHECK_INT(zorvane_delete_datareader(reader), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(NULL), ZorvaneNullPointer);
  road_close(&road);
}

int main(void) {
  /* The cases use domains 61 to 65, one each, so endpoints of one case cannot match those of
     another. */
  static const TestCase cases[] = {
      {"a read sample is read again only by a batch", a_read_sample_is_read_again_only_by_a_batch},
      {"a short buffer leaves the sample", a_short_buffer_leaves_the_sample},
      {"batches and sequences", batches_and_sequences},
      {"loaned bytes outlive later takes", loaned_bytes_outlive_later_takes},
      {"reader queries", reader_queries},
  };
  return RUN_CASES(cases);
}
