/* Four threads on one wait-set for a second: two wait without limit, one attaches and detaches a
 * guard of its own, one triggers a guard that stays attached. Every trigger must end a wait
 * within a second (no lost wake-up), and a last guard must end every wait (no deadlock). */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include <pthread.h>
#include <stdatomic.h>
#include <time.h>

#include "check.h"
#include "zorvane/zorvane.h"

typedef struct Shared {
  ZorvaneWaitSet* waitset;
  ZorvaneGuardCondition* trigger;
  ZorvaneGuardCondition* churn;
  ZorvaneGuardCondition* last;
  atomic_int stop;
  atomic_int rounds;
  atomic_int failures;
} Shared;

static int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* Waits for the trigger guard: a wake-up that finds it set clears it and counts a round; the
 * last guard ends the loop. */
static void* waiter(void* arg) {
  Shared* shared = arg;
  while (!atomic_load(&shared->stop)) {
    ZorvaneConditionSeq* seq = NULL;
    const int32_t code = zorvane_waitset_wait_ex(shared->waitset, -1, &seq);
    if (code != ZorvaneOk) {
      atomic_fetch_add(&shared->failures, 1);
      continue;
    }
    zorvane_condition_seq_delete(seq);
    uint8_t set = 0;
    zorvane_guardcondition_get_trigger_value(shared->trigger, &set);
    if (set && zorvane_guardcondition_set_trigger_value(shared->trigger, 0) == ZorvaneOk) {
      atomic_fetch_add(&shared->rounds, 1);
    }
  }
  return NULL;
}

static void* churner(void* arg) {
  Shared* shared = arg;
  while (!atomic_load(&shared->stop)) {
    if (zorvane_waitset_attach_guardcondition(shared->waitset, shared->churn) != ZorvaneOk ||
        zorvane_waitset_detach_guardcondition(shared->waitset, shared->churn) != ZorvaneOk) {
      atomic_fetch_add(&shared->failures, 1);
    }
  }
  return NULL;
}

/* Sets the trigger, then waits until a waiter has cleared it: a lost wake-up shows as a trigger
 * nobody clears within a second. */
static void* triggerer(void* arg) {
  Shared* shared = arg;
  const int64_t end = now_ms() + 1000;
  while (now_ms() < end) {
    zorvane_guardcondition_set_trigger_value(shared->trigger, 1);
    const int64_t deadline = now_ms() + 1000;
    uint8_t set = 1;
    while (set && now_ms() < deadline) {
      zorvane_guardcondition_get_trigger_value(shared->trigger, &set);
    }
    if (set) {
      atomic_fetch_add(&shared->failures, 1);
      break;
    }
  }
  atomic_store(&shared->stop, 1);
  zorvane_guardcondition_set_trigger_value(shared->last, 1);
  return NULL;
}

static void no_wake_up_is_lost(void) {
  Shared shared = {.stop = 0, .rounds = 0, .failures = 0};
  CHECK_INT(zorvane_waitset_new(&shared.waitset), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_new(&shared.trigger), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_new(&shared.churn), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_new(&shared.last), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_guardcondition(shared.waitset, shared.trigger), ZorvaneOk);
  CHECK_INT(zorvane_waitset_attach_guardcondition(shared.waitset, shared.last), ZorvaneOk);
  pthread_t threads[4];
  void* (*bodies[4])(void*) = {waiter, waiter, churner, triggerer};
  for (int i = 0; i < 4; ++i) CHECK_INT(pthread_create(&threads[i], NULL, bodies[i], &shared), 0);
  for (int i = 0; i < 4; ++i) pthread_join(threads[i], NULL);
  CHECK_INT(atomic_load(&shared.failures), 0);
  CHECK(atomic_load(&shared.rounds) > 10);
  CHECK_INT(zorvane_guardcondition_delete(shared.last), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_delete(shared.churn), ZorvaneOk);
  CHECK_INT(zorvane_guardcondition_delete(shared.trigger), ZorvaneOk);
  CHECK_INT(zorvane_waitset_delete(shared.waitset), ZorvaneOk);
}

int main(void) {
  const TestCase cases[] = {
      {"no wake-up is lost", no_wake_up_is_lost},
  };
  return RUN_CASES(cases);
}
