/* A small table helper for the C API's tests: checks that count and report failures with their
 * place, and a runner of named cases. Plain C11; programs link only the C API besides it. */
#ifndef ZORVANE_FFI_TESTS_CHECK_H
#define ZORVANE_FFI_TESTS_CHECK_H

#include <stddef.h>
#include <stdint.h>

#include "zorvane/zorvane.h"

typedef struct TestCase {
  const char* name;
  void (*run)(void);
} TestCase;

/* Runs every case, reports each failing check and each case's outcome; the exit status of the
 * program: 0 when nothing failed. */
int run_cases(const TestCase* cases, size_t count);
#define RUN_CASES(cases) run_cases((cases), sizeof(cases) / sizeof((cases)[0]))

/* The row of a table the checks that follow belong to, shown with their failures; NULL ends
 * it. */
void check_row(const char* row);

void check_int(int64_t got, int64_t want, const char* what, const char* file, int line);
void check_text(const char* got, const char* want, const char* what, const char* file, int line);
#define CHECK_INT(got, want) check_int((int64_t)(got), (int64_t)(want), #got, __FILE__, __LINE__)
#define CHECK_TEXT(got, want) check_text((got), (want), #got, __FILE__, __LINE__)
#define CHECK(condition) check_int((condition) ? 1 : 0, 1, #condition, __FILE__, __LINE__)

/* The calling thread's last-error text (up to 511 bytes), in a buffer of the thread's own. */
const char* last_error(void);

/* Stores a known text as the calling thread's last error: "QoS profile not found: " and
 * `path`, from a participant creation with an unknown profile. */
void store_profile_error(const char* path);

/* A participant of `domain` made with the default QoS; the test ends when it cannot be made. */
ZorvaneDomainParticipant* new_participant(int32_t domain);

#endif
