/* Read conditions, status conditions of data readers and a wait-set over both, between two
 * participants of one process. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include <pthread.h>
#include <time.h>

#include "check.h"
#include "roads.h"
#include "zorvane/zorvane.h"

/* The sample state alone selects: a sample counts until it has been read, whatever its view and
   instance states are. The caller owns the condition and deletes it. */
static ZorvaneReadCondition* not_read_condition(ZorvaneDataReader* reader) {
  ZorvaneReadCondition* condition = NULL;
  CHECK_INT(
      zorvane_datareader_create_readcondition(reader, ZORVANE_NOT_READ_SAMPLE_STATE,
                                              ZORVANE_ANY_STATE, ZORVANE_ANY_STATE, &condition),
      ZorvaneOk);
  return condition;
}

/* The entry taken from the sequence is a handle of its own: it is deleted here, while the sequence
   is deleted separately by the caller. */
static uint8_t entry_triggered(const ZorvaneConditionSeq* seq, size_t index) {
  ZorvaneCondition* entry = NULL;
  uint8_t triggered = 0;
  CHECK_INT(zorvane_condition_seq_get(seq, index, &entry), ZorvaneOk);
  CHECK_INT(zorvane_condition_get_trigger_value(entry, &triggered), ZorvaneOk);
  CHECK_INT(zorvane_condition_delete(entry), ZorvaneOk);
  return triggered;
}

/* An infinite wait that must end with every entry triggered. */
static void wait_for_a_trigger(ZorvaneWaitSet* waitset) {
  ZorvaneConditionSeq* seq = NULL;
  /* A timeout of -1 waits without limit, so if no condition triggers the program hangs here
     instead of reporting a failure. Elsewhere a timeout of 0 is used to look without waiting. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, -1, &seq), ZorvaneOk);
  size_t count = 0;
  CHECK_INT(zorvane_condition_seq_length(seq, &count), ZorvaneOk);
  /* Without this an empty sequence would pass, as the loop below would check nothing. The trigger
     values are read after the wait has returned, so a condition must stay triggered until the test
     itself clears its cause. */
  CHECK(count >= 1);
  for (size_t i = 0; i < count; ++i) CHECK_INT(entry_triggered(seq, i), 1);
  CHECK_INT(zorvane_condition_seq_delete(seq), ZorvaneOk);
}

static void* trigger_soon(void* guard) {
  /* 20 ms gives the main thread time to enter its wait first. The test does not depend on it: a
     guard triggered earlier stays triggered and ends the wait at once. */
  const struct timespec delay = {0, 20000000};
  nanosleep(&delay, NULL);
  /* A check on this result would touch the unlocked failure counter of check.c from a second
     thread. */
  zorvane_guardcondition_set_trigger_value(guard, 1);
  return NULL;
}

/* A predicate for wait_until. The status is looked at only if the call filled it, and the two
   readers expected are the road's own and the test's second one. */
static int writer_matched_twice(void* writer) {
  ZorvanePublicationMatchedStatus status;
  return zorvane_datawriter_get_publication_matched_status(writer, &status) == ZorvaneOk &&
         status.current_count == 2;
}

/* One wait-set holds a guard, the reader's status condition enabled for SUBSCRIPTION_MATCHED and
 * a NOT_READ read condition: the match, a sample and another thread's trigger each end an
 * infinite wait. Reading the matched status clears its bit and the status condition. */
static void the_match_a_sample_and_a_guard_each_end_a_wait(void) {
  Road road;
  /* The last argument 0 leaves the reader and the writer to this test, so that the conditions can
     be attached before there is a match to report. */
  road_open(&road, 72, "WaitedFor", 0);
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  CHECK_INT(zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, NULL, 0,
                                      &road.reader),
            ZorvaneOk);
  zorvane_datareader_qos_destroy(reader_qos);
  ZorvaneStatusCondition* status = NULL;
  CHECK_INT(zorvane_datareader_get_statuscondition(road.reader, &status), ZorvaneOk);
  /* Narrowed to the match alone, so that an arriving sample does not trigger this condition; the
     second wait below then has to be ended by the read condition. */
  CHECK_INT(
      zorvane_statuscondition_set_enabled_statuses(status, ZORVANE_SUBSCRIPTION_MATCHED_STATUS),
      ZorvaneOk);
  /* A second handle shows the mask set through the first, so both stand for one condition of the
     reader. Deleting this handle leaves the first one usable, as the attachment below relies on
     it. */
  ZorvaneStatusCondition* again = NULL;
  CHECK_INT(zorvane_datareader_get_statuscondition(road.reader, &again), ZorvaneOk);
  uint32_t enabled = 0;
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(again, &enabled), ZorvaneOk);
  CHECK_INT(enabled, ZORVANE_SUBSCRIPTION_MATCHED_STATUS);
  CHECK_INT(zorvane_statuscondition_delete(again), ZorvaneOk);
  ZorvaneReadCondition* unread = not_read_condition(road.reader);
  ZorvaneGuardCondition* guard = NULL;
  CHECK_INT(zorvane_guardcondition_new(&guard), ZorvaneOk);
  ZorvaneWaitSet* waitset = NULL;
  CHECK_INT(zorvane_waitset_new(&waitset), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, guard), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_statuscondition(waitset, status), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_readcondition(waitset, unread), ZorvaneOk);
  /* Nothing may be triggered yet, or the first wait would end without the match. NULL is accepted
     as output when the conditions are not wanted. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, NULL), ZorvaneTimeout);

  check_row("the match");
  ZorvaneDataWriterQos* writer_qos = reliable_writer_qos();
  /* Created only now, with the conditions attached: this writer causes the match that ends the
     next wait. */
  CHECK_INT(zorvane_create_datawriter(road.publisher, road.writer_topic, writer_qos, NULL, 0,
                                      &road.writer),
            ZorvaneOk);
  zorvane_datawriter_qos_destroy(writer_qos);
  wait_for_a_trigger(waitset);
  uint32_t changes = 0;
  CHECK_INT(zorvane_datareader_get_status_changes(road.reader, &changes), ZorvaneOk);
  CHECK(changes & ZORVANE_SUBSCRIPTION_MATCHED_STATUS);
  ZorvaneSubscriptionMatchedStatus matched;
  /* Reading the status clears its bit, which the change mask shows before and after. The later
     steps need this: a status condition left triggered would end the wait for the sample before
     any sample came. */
  CHECK_INT(zorvane_datareader_get_subscription_matched_status(road.reader, &matched), ZorvaneOk);
  CHECK_INT(zorvane_datareader_get_status_changes(road.reader, &changes), ZorvaneOk);
  CHECK_INT(changes & ZORVANE_SUBSCRIPTION_MATCHED_STATUS, 0);
  /* Starts as 1, so a call that wrote nothing would not pass for a trigger value of 0. */
  uint8_t triggered = 1;
  CHECK_INT(zorvane_statuscondition_get_trigger_value(status, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);
  /* The reader has seen the match, but the writer may learn of it later; the sample is written
     only after both sides are matched. */
  CHECK(wait_matched(road.writer, road.reader, 1));

  check_row("a sample");
  write_sample(road.writer, 12, 1);
  wait_for_a_trigger(waitset);
  CHECK_INT(zorvane_readcondition_get_trigger_value(unread, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 1);
  ZorvaneSampleSeq* samples = NULL;
  /* The limit -1 asks for all samples that fit the condition. This reads and does not take: the
     sample stays in the reader but counts as read from now on, which turns the condition off. */
  CHECK_INT(
      zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, unread, -1, &samples),
      ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(samples), 1);
  CHECK_INT(zorvane_sample_seq_delete(samples), ZorvaneOk);
  /* The pointer is set to its own address, a value other than NULL, so the check after the call
     proves that a read without data writes NULL to the output. */
  samples = (ZorvaneSampleSeq*)&samples;
  CHECK_INT(
      zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, unread, -1, &samples),
      ZorvaneNoData);
  CHECK(samples == NULL);
  CHECK_INT(zorvane_readcondition_get_trigger_value(unread, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);

  check_row("another thread's guard");
  /* The match was cleared by reading its status and the sample by reading it. This look without
     waiting confirms it, so only the guard can end the next wait. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, NULL), ZorvaneTimeout);
  pthread_t thread;
  CHECK_INT(pthread_create(&thread, NULL, trigger_soon, guard), 0);
  wait_for_a_trigger(waitset);
  /* The thread uses the guard, so it must have ended before the guard is deleted below. */
  pthread_join(thread, NULL);
  check_row(NULL);

  /* The wait-set goes first, while the conditions attached to it still exist. */
  CHECK_INT(zorvane_waitset_delete(waitset), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_delete(guard), ZorvaneOk);
  CHECK_INT(zorvane_statuscondition_delete(status), ZorvaneOk);
  CHECK_INT(zorvane_readcondition_delete(unread), ZorvaneOk);
  road_close(&road);
}

/* Masks all 0 select nothing; NOT_READ reads each sample once; a read condition takes no query
 * parameters; another reader's condition is refused and reads nothing of this reader. */
static void read_conditions_select_by_their_masks_on_their_reader(void) {
  Road road;
  road_open(&road, 73, "ReadByCondition", 1);
  ZorvaneDataReader* other = NULL;
  ZorvaneDataReaderQos* reader_qos = reliable_reader_qos();
  CHECK_INT(
      zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, NULL, 0, &other),
      ZorvaneOk);
  zorvane_datareader_qos_destroy(reader_qos);
  /* Both readers must be matched before the writes, or the later one could miss a sample and the
     counts of 2 below would fail. */
  CHECK(wait_until(writer_matched_twice, road.writer, 10000));
  write_sample(road.writer, 16, 3);
  write_sample(road.writer, 16, 4);
  CHECK(wait_for_data(road.reader));
  CHECK(wait_for_data(other));

  check_row("all masks 0");
  ZorvaneReadCondition* none = NULL;
  /* A mask of 0 names no state, so no sample can fit, although two samples are waiting in this
     reader. The take through this condition removes none of them: both are read further down. */
  CHECK_INT(zorvane_datareader_create_readcondition(road.reader, 0, 0, 0, &none), ZorvaneOk);
  uint8_t triggered = 1;
  CHECK_INT(zorvane_readcondition_get_trigger_value(none, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);
  ZorvaneSampleSeq* samples = NULL;
  CHECK_INT(
      zorvane_datareader_take_serialized_batch_w_readcondition(road.reader, none, -1, &samples),
      ZorvaneNoData);
  CHECK_INT(zorvane_readcondition_get_trigger_value(none, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);

  check_row("a read condition takes no query parameters");
  const char* parameters[] = {"1"};
  /* The refusal is expected without a message, so the stored text must survive it. */
  store_profile_error("kept");
  CHECK_INT(zorvane_querycondition_set_query_parameters(none, parameters, 1), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");

  check_row("another reader's condition");
  /* This condition belongs to the road's reader and is then handed to the other one, which must
     refuse it. */
  ZorvaneReadCondition* unread = not_read_condition(road.reader);
  CHECK_INT(zorvane_datareader_take_serialized_batch_w_readcondition(other, unread, -1, &samples),
            ZorvanePreconditionNotMet);
  /* Both samples still come back as not read, so the refused take neither removed nor marked them.
     In this call the 0 for the view and instance masks does not shut samples out, unlike the three
     zeros of the condition above. */
  CHECK_INT(zorvane_datareader_read_serialized_batch_w_states(other, -1, &samples,
                                                              ZORVANE_NOT_READ_SAMPLE_STATE, 0, 0),
            ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(samples), 2);
  CHECK_INT(zorvane_sample_seq_delete(samples), ZorvaneOk);

  check_row("NOT_READ, read twice");
  /* The other reader has read its samples already, yet both are still unread here: each reader
     keeps its own sample states. */
  CHECK_INT(
      zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, unread, -1, &samples),
      ZorvaneOk);
  CHECK_INT(zorvane_sample_seq_length(samples), 2);
  uint8_t data[16];
  size_t size = 0;
  CHECK_INT(zorvane_sample_seq_get_data(samples, 1, data, sizeof data, &size), ZorvaneOk);
  CHECK_INT(size, 16);
  /* Index 1 is the second sample written. Its first byte after the 4-byte header is the 4 given to
     write_sample, so the samples are in the order they were written. */
  CHECK_INT(data[4], 4);
  CHECK_INT(zorvane_sample_seq_delete(samples), ZorvaneOk);
  CHECK_INT(
      zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, unread, -1, &samples),
      ZorvaneNoData);

  check_row("wrong kinds and NULL");
  /* A reader cast to a condition is told apart at run time and refused as a bad parameter; a NULL
     condition gets a different code, with the argument's name in the message. */
  CHECK_INT(zorvane_datareader_read_serialized_batch_w_readcondition(
                road.reader, (ZorvaneReadCondition*)other, -1, &samples),
            ZorvaneBadParameter);
  CHECK_INT(
      zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, NULL, -1, &samples),
      ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: condition");
  CHECK_INT(zorvane_datareader_read_serialized_batch_w_readcondition(road.reader, unread, -1, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: seq_out");
  CHECK_INT(zorvane_datareader_create_readcondition(road.reader, 0, 0, 0, NULL),
            ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: condition_out");
  CHECK_INT(zorvane_readcondition_delete(NULL), ZorvaneNullPointer);
  check_row(NULL);

  CHECK_INT(zorvane_readcondition_delete(none), ZorvaneOk);
  CHECK_INT(zorvane_readcondition_delete(unread), ZorvaneOk);
  CHECK_INT(zorvane_delete_datareader(other), ZorvaneOk);
  road_close(&road);
}

/* Query conditions over a topic without field descriptors: the parameters are checked against
 * the expression at creation and at each replacement. */
static void query_parameters_are_checked_against_the_expression(void) {
  Road road;
  road_open(&road, 74, "QueriedRaw", 1);
  ZorvaneReadCondition* query = NULL;
  const char* five[] = {"5"};
  const uint32_t any = ZORVANE_ANY_STATE;
  /* NULL with a count of 0 is an empty list, so the expression is checked and %0 is found missing.
     With a count of 1, as in the next creation, the same NULL is refused before that and stores no
     message. */
  CHECK_INT(zorvane_datareader_create_querycondition(road.reader, any, any, any, "x > %0", NULL, 0,
                                                     &query),
            ZorvaneError);
  CHECK_TEXT(last_error(), "Parameter %0 not found: only 0 parameters provided");
  store_profile_error("kept");
  CHECK_INT(zorvane_datareader_create_querycondition(road.reader, any, any, any, "x > %0", NULL, 1,
                                                     &query),
            ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(
      zorvane_datareader_create_querycondition(road.reader, any, any, any, "x > %0", five, 1, NULL),
      ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: condition_out");
  CHECK_INT(
      zorvane_datareader_create_querycondition(road.reader, any, any, any, NULL, five, 1, &query),
      ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: query_expression");
  /* The one creation in this case that succeeds; the refused ones above leave nothing to delete. */
  CHECK_INT(zorvane_datareader_create_querycondition(road.reader, any, any, any, "x > %0", five, 1,
                                                     &query),
            ZorvaneOk);
  const char* missing[] = {NULL};
  CHECK_INT(zorvane_querycondition_set_query_parameters(query, missing, 1), ZorvaneBadParameter);
  /* A replacement is checked like a creation: "x > %0" cannot do without its parameter, so an
     empty list is refused by the filter with its text. */
  CHECK_INT(zorvane_querycondition_set_query_parameters(query, NULL, 0), ZorvaneError);
  CHECK_TEXT(last_error(), "Parameter %0 not found: only 0 parameters provided");
  /* The expression uses %0 only. A second parameter that nothing refers to is accepted, while one
     too few is an error. */
  const char* seven[] = {"7", "8"};
  CHECK_INT(zorvane_querycondition_set_query_parameters(query, seven, 2), ZorvaneOk);
  /* A query condition is held in a ZorvaneReadCondition handle and is deleted like a plain read
     condition. */
  CHECK_INT(zorvane_readcondition_delete(query), ZorvaneOk);
  road_close(&road);
}

/* A condition whose reader is gone still reads its trigger value and deletes with 0; a
 * status-condition record of it keeps its masks. */
static void a_condition_outlives_its_reader(void) {
  Road road;
  road_open(&road, 75, "GoneReader", 1);
  ZorvaneReadCondition* unread = not_read_condition(road.reader);
  ZorvaneStatusCondition* status = NULL;
  CHECK_INT(zorvane_datareader_get_statuscondition(road.reader, &status), ZorvaneOk);
  /* The deletion succeeds although two condition handles of this reader are still held. */
  CHECK_INT(zorvane_delete_datareader(road.reader), ZorvaneOk);
  /* Cleared so that road_close is not handed a reader that has already been deleted. */
  road.reader = NULL;
  /* Starts as 1, so the 0 expected below must have been written by the call itself. */
  uint8_t triggered = 1;
  CHECK_INT(zorvane_readcondition_get_trigger_value(unread, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);
  CHECK_INT(zorvane_readcondition_delete(unread), ZorvaneOk);
  uint32_t mask = 0;
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(status, &mask), ZorvaneOk);
  /* No mask was set in this case, so this is the one the condition started with, the 15 low bits,
     still readable without the reader. */
  CHECK_INT(mask, 0x7fff);
  CHECK_INT(zorvane_statuscondition_delete(status), ZorvaneOk);
  road_close(&road);
}

int main(void) {
  /* The count comes from sizeof in RUN_CASES, so this must remain an array. The cases share no
     entities: each opens and closes its own road. */
  const TestCase cases[] = {
      {"the match, a sample and a guard each end a wait",
       the_match_a_sample_and_a_guard_each_end_a_wait},
      {"read conditions select by their masks on their reader",
       read_conditions_select_by_their_masks_on_their_reader},
      {"query parameters are checked against the expression",
       query_parameters_are_checked_against_the_expression},
      {"a condition outlives its reader", a_condition_outlives_its_reader},
  };
  return RUN_CASES(cases);
}
