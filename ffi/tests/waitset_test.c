/* Guard conditions, wait-sets and condition sequences through the C API, and status-condition
 * records of a participant in a wait-set. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include <pthread.h>
#include <time.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Exercises waits on guard and status conditions: each case makes its own wait-set, attaches
   conditions, sets or leaves their triggers and checks the wait's code and the conditions it
   returns. A trigger is a level, not an event: a guard once set keeps ending waits until it is set
   back to 0, so cases reset it between steps. Guards, wait-sets, sequences, sequence entries and
   status records are separate handles, each deleted on its own. Elapsed time is read from the
   monotonic clock, which changes to the wall clock do not affect. */
static int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* The guard starts untriggered, and the caller must delete the handle. A failed creation is
   reported here and yields NULL. */
static ZorvaneGuardCondition* new_guard(void) {
  ZorvaneGuardCondition* guard = NULL;
  CHECK_INT(zorvane_guardcondition_new(&guard), ZorvaneOk);
  return guard;
}

static ZorvaneWaitSet* new_waitset(void) {
  ZorvaneWaitSet* waitset = NULL;
  CHECK_INT(zorvane_waitset_new(&waitset), ZorvaneOk);
  return waitset;
}

/* Starting at 0 keeps the result defined even when the call is refused. */
static size_t seq_length(const ZorvaneConditionSeq* seq) {
  size_t count = 0;
  CHECK_INT(zorvane_condition_seq_length(seq, &count), ZorvaneOk);
  return count;
}

/* Time-out 0 with a triggered guard answers at once, the entry reading triggered; an
 * untriggered guard times out after the time-out with the out pointer as it was; a NULL out
 * pointer is allowed; an index at the length is refused without a message. */
static void a_wait_answers_the_triggered_guard_or_times_out(void) {
  ZorvaneWaitSet* waitset = new_waitset();
  ZorvaneGuardCondition* guard = new_guard();
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, guard), ZorvaneOk);

  check_row("untriggered, 10 ms");
  /* The variable's own address marks the pointer as untouched; the timed-out wait must leave it
     so. */
  ZorvaneConditionSeq* seq = (ZorvaneConditionSeq*)&seq;
  const int64_t start = now_ms();
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 10, &seq), ZorvaneTimeout);
  /* Both readings are rounded down to whole milliseconds, which cannot make a full wait look
     short: 100.9 and 110.9 read as 100 and 110, still 10 apart. */
  CHECK(now_ms() - start >= 10);
  CHECK(seq == (ZorvaneConditionSeq*)&seq);
  /* 1000000 ns is 1 ms: the nanosecond form must time out on the same untriggered guard. */
  CHECK_INT(zorvane_waitset_wait_ex_ns(waitset, 1000000, &seq), ZorvaneTimeout);

  check_row("triggered, time-out 0");
  CHECK_INT(zorvane_guardcondition_set_trigger_value(guard, 1), ZorvaneOk);
  /* Time-out 0 only polls, so this succeeds because the guard was set beforehand. From here on seq
     is a real sequence that has to be deleted. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, &seq), ZorvaneOk);
  CHECK_INT(seq_length(seq), 1);
  ZorvaneCondition* entry = NULL;
  /* The entry is a handle of its own, apart from both the sequence and the guard, and needs its
     own delete. */
  CHECK_INT(zorvane_condition_seq_get(seq, 0, &entry), ZorvaneOk);
  uint8_t triggered = 0;
  CHECK_INT(zorvane_condition_get_trigger_value(entry, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 1);

  check_row("index at the length");
  store_profile_error("kept");
  ZorvaneCondition* past = NULL;
  /* The sequence holds one entry, so 0 is the only valid index and 1 is the first one refused. */
  CHECK_INT(zorvane_condition_seq_get(seq, 1, &past), ZorvaneBadParameter);
  CHECK(past == NULL);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* The entry outlives its sequence. */
  CHECK_INT(zorvane_condition_seq_delete(seq), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_set_trigger_value(guard, 0), ZorvaneOk);
  /* The entry reads the live condition, not a copy taken at the wait: clearing the guard through
     its own handle shows here as 0. */
  CHECK_INT(zorvane_condition_get_trigger_value(entry, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);
  CHECK_INT(zorvane_condition_delete(entry), ZorvaneOk);

  check_row("NULL out pointer");
  CHECK_INT(zorvane_guardcondition_set_trigger_value(guard, 1), ZorvaneOk);
  /* -1 waits without limit, so the guard must be set before this call; otherwise the test would
     hang. */
  CHECK_INT(zorvane_waitset_wait_ex_ns(waitset, -1, NULL), ZorvaneOk);
  check_row(NULL);

  CHECK_INT(zorvane_guardcondition_delete(guard), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(waitset), ZorvaneOk);
}

/* Attached twice, held once; detached twice, 0 then 24. A deleted guard's handle leaves the
 * condition attached and triggered. */
static void attach_and_detach_go_by_the_condition(void) {
  ZorvaneWaitSet* waitset = new_waitset();
  ZorvaneGuardCondition* guard = new_guard();
  ZorvaneGuardCondition* other = new_guard();
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, guard), ZorvaneOk);
  /* The second attach also answers ok but adds nothing, which the sequence length below proves: 2
     for the two guards, where a double entry would give 3. */
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, guard), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, other), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_set_trigger_value(guard, 1), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_set_trigger_value(other, 1), ZorvaneOk);
  ZorvaneConditionSeq* seq = NULL;
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, &seq), ZorvaneOk);
  CHECK_INT(seq_length(seq), 2);
  CHECK_INT(zorvane_condition_seq_delete(seq), ZorvaneOk);
  CHECK_INT(zorvane_waitset_detach_guardcondition(waitset, other), ZorvaneOk);
  CHECK_INT(zorvane_waitset_detach_guardcondition(waitset, other), ZorvanePreconditionNotMet);

  CHECK_INT(zorvane_guardcondition_delete(guard), ZorvaneOk);
  /* "other" has been detached, so the single entry can only be the condition whose handle was just
     deleted. The wait-set keeps it alive and its trigger is still 1. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, &seq), ZorvaneOk);
  CHECK_INT(seq_length(seq), 1);
  CHECK_INT(zorvane_condition_seq_delete(seq), ZorvaneOk);

  check_row("wrong kinds and NULL");
  /* Both calls pass live handles of the wrong kind, first in the condition's place and then in the
     wait-set's. That is a bad parameter, not a null pointer. */
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, (ZorvaneGuardCondition*)waitset),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_waitset_attach_guardcondition((ZorvaneWaitSet*)other, other),
            ZorvaneBadParameter);
  CHECK_INT(zorvane_waitset_attach_guardcondition(waitset, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: condition");
  CHECK_INT(zorvane_waitset_wait_ex(NULL, 0, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: waitset");
  CHECK_INT(zorvane_waitset_delete(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_guardcondition_delete(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_condition_seq_delete(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_condition_delete(NULL), ZorvaneNullPointer);
  check_row(NULL);

  /* The handle of "guard" was deleted above, so only this one and the wait-set are left to
     release. */
  CHECK_INT(zorvane_guardcondition_delete(other), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(waitset), ZorvaneOk);
}

/* Handed to a thread by address from the test's stack, so the thread must be joined before the
   test returns. */
typedef struct Trigger {
  ZorvaneGuardCondition* guard;
  int delay_ms;
} Trigger;

static void* trigger_later(void* arg) {
  const Trigger* trigger = arg;
  /* The whole delay goes into the nanosecond field, which must stay below one second, so delay_ms
     has to be under 1000. The 50 used here gives 50000000 ns. */
  const struct timespec delay = {0, (long)trigger->delay_ms * 1000000L};
  nanosleep(&delay, NULL);
  zorvane_guardcondition_set_trigger_value(trigger->guard, 1);
  return NULL;
}

/* The waiting thread writes code and the test reads it only after pthread_join, so no lock is
   needed. */
typedef struct Waiter {
  ZorvaneWaitSet* waitset;
  int32_t code;
} Waiter;

/* Five seconds at most: a wake-up lost shows as a time-out. */
static void* wait_a_while(void* arg) {
  Waiter* waiter = arg;
  waiter->code = zorvane_waitset_wait_ex(waiter->waitset, 5000, NULL);
  return NULL;
}

/* Another thread's trigger ends an infinite wait. One guard in two wait-sets wakes the waits
 * of both; detached from one, it still wakes the other. */
static void a_guard_wakes_every_waitset_it_is_in(void) {
  ZorvaneWaitSet* first = new_waitset();
  ZorvaneWaitSet* second = new_waitset();
  ZorvaneGuardCondition* guard = new_guard();
  CHECK_INT(zorvane_waitset_attach_guardcondition(first, guard), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_guardcondition(second, guard), ZorvaneOk);

  /* The 50 ms give both waits time to block first, so that a real wake-up is tested. The result
     does not depend on it: a guard set early stays set and ends a later wait as well. */
  Trigger trigger = {guard, 50};
  Waiter waiter = {second, -1};
  pthread_t waiting, triggering;
  CHECK_INT(pthread_create(&waiting, NULL, wait_a_while, &waiter), 0);
  CHECK_INT(pthread_create(&triggering, NULL, trigger_later, &trigger), 0);
  /* Nobody clears the guard after this wait returns, so the wait on the second set sees it too,
     whichever wakes first. */
  CHECK_INT(zorvane_waitset_wait_ex(first, -1, NULL), ZorvaneOk);
  pthread_join(waiting, NULL);
  pthread_join(triggering, NULL);
  CHECK_INT(waiter.code, ZorvaneOk);

  /* Without the reset, the next wait would return at once on the old trigger and prove nothing
     about the second wake-up. */
  CHECK_INT(zorvane_guardcondition_set_trigger_value(guard, 0), ZorvaneOk);
  CHECK_INT(zorvane_waitset_detach_guardcondition(first, guard), ZorvaneOk);
  CHECK_INT(pthread_create(&triggering, NULL, trigger_later, &trigger), 0);
  /* Longer than 2^31 s: without limit, not a negative time-out. */
  CHECK_INT(zorvane_waitset_wait_ex(second, INT64_MAX, NULL), ZorvaneOk);
  pthread_join(triggering, NULL);
  /* The guard is triggered at this point, so the time-out shows that the first wait-set really no
     longer holds it. */
  CHECK_INT(zorvane_waitset_wait_ex(first, 0, NULL), ZorvaneTimeout);

  CHECK_INT(zorvane_guardcondition_delete(guard), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(first), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(second), ZorvaneOk);
}

/* Records of one participant's status condition: a fresh one reads 0x7fff and untriggered,
 * the mask is cut to the defined bits and shared, attach through one and detach through the
 * other is one condition; a NULL out pointer creates nothing. */
static void status_records_of_one_entity_are_one_condition(void) {
  ZorvaneDomainParticipant* participant = new_participant(71);
  ZorvaneStatusCondition* first = NULL;
  ZorvaneStatusCondition* second = NULL;
  CHECK_INT(zorvane_participant_get_statuscondition(participant, &first), ZorvaneOk);
  CHECK_INT(zorvane_participant_get_statuscondition(participant, &second), ZorvaneOk);
  uint32_t mask = 0;
  /* Starts at 1 so that the expected 0 must have been written by the call. */
  uint8_t triggered = 1;
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(first, &mask), ZorvaneOk);
  CHECK_INT(mask, 0x7fff);
  CHECK_INT(zorvane_participant_get_status_changes(participant, &mask), ZorvaneOk);
  /* The variable still held 0x7fff from the check before, so 0 is a fresh answer: no status has
     changed yet. */
  CHECK_INT(mask, 0);
  CHECK_INT(zorvane_statuscondition_get_trigger_value(first, &triggered), ZorvaneOk);
  CHECK_INT(triggered, 0);
  /* All 32 bits are asked for, and 0xffffffff cut to the 15 defined bits leaves 0x7fff. Reading
     through the other record shows that the mask belongs to the condition and not to the record. */
  CHECK_INT(zorvane_statuscondition_set_enabled_statuses(first, 0xffffffffu), ZorvaneOk);
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(second, &mask), ZorvaneOk);
  CHECK_INT(mask, 0x7fff);
  /* Now the other way round: set through the second record, read through the first. */
  CHECK_INT(zorvane_statuscondition_set_enabled_statuses(second, 0x4000), ZorvaneOk);
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(first, &mask), ZorvaneOk);
  CHECK_INT(mask, 0x4000);

  ZorvaneWaitSet* waitset = new_waitset();
  CHECK_INT(zorvane_waitset_attach_statuscondition(waitset, first), ZorvaneOk);
  /* The condition is attached but no enabled status has changed, so a poll finds nothing
     triggered. */
  CHECK_INT(zorvane_waitset_wait_ex(waitset, 0, NULL), ZorvaneTimeout);
  CHECK_INT(zorvane_waitset_detach_statuscondition(waitset, second), ZorvaneOk);
  /* The detach through the second record already removed the shared condition, so the first one
     finds nothing to detach. */
  CHECK_INT(zorvane_waitset_detach_statuscondition(waitset, first), ZorvanePreconditionNotMet);

  check_row("NULL condition_out");
  CHECK_INT(zorvane_participant_get_statuscondition(participant, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: condition_out");
  /* Both calls have a live participant, so the message must name the out pointer, which each
     function calls differently. */
  CHECK_INT(zorvane_participant_get_status_changes(participant, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: mask_out");
  CHECK_INT(zorvane_statuscondition_delete(NULL), ZorvaneNullPointer);
  check_row(NULL);

  /* A record outlives its entity; the entity's own calls then answer 20. */
  CHECK_INT(zorvane_statuscondition_delete(second), ZorvaneOk);
  /* One record is deleted before the participant and the other kept, so the next read goes through
     a record whose entity is gone. It must still give the 0x4000 set earlier. */
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  CHECK_INT(zorvane_statuscondition_get_enabled_statuses(first, &mask), ZorvaneOk);
  CHECK_INT(mask, 0x4000);
  CHECK_INT(zorvane_statuscondition_delete(first), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(waitset), ZorvaneOk);
}

/* Only cases listed here run; the text beside each function is the name it runs under. */
int main(void) {
  const TestCase cases[] = {
      {"a wait answers the triggered guard or times out",
       a_wait_answers_the_triggered_guard_or_times_out},
      {"attach and detach go by the condition", attach_and_detach_go_by_the_condition},
      {"a guard wakes every wait-set it is in", a_guard_wakes_every_waitset_it_is_in},
      {"status records of one entity are one condition",
       status_records_of_one_entity_are_one_condition},
  };
  return RUN_CASES(cases);
}
