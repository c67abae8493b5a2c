/*
 * Counts failed checks, prints each with its place and the table row in force, and runs a
 * program's cases in order. A failed check does not end its case; it raises one shared counter,
 * which the runner compares before and after the case to judge it. Counter and row are plain
 * statics without a lock, so checks belong on one thread at a time. A participant that cannot be
 * made ends the whole program instead.
 */
#include "check.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zorvane/zorvane.h"

static int g_failures;
static const char* g_row;

void check_row(const char* row) { g_row = row; }

static void report(const char* what, const char* file, int line) {
  ++g_failures;
  fprintf(stderr, "%s:%d: %s%s%s", file, line, g_row ? "[" : "", g_row ? g_row : "",
          g_row ? "] " : "");
  fprintf(stderr, "%s", what);
}

void check_int(int64_t got, int64_t want, const char* what, const char* file, int line) {
  if (got == want) return;
  report(what, file, line);
  fprintf(stderr, " is %" PRId64 ", expected %" PRId64 "\n", got, want);
}

void check_text(const char* got, const char* want, const char* what, const char* file, int line) {
  /* A NULL text counts as a failure and never reaches strcmp. */
  if (got != NULL && strcmp(got, want) == 0) return;
  report(what, file, line);
  fprintf(stderr, " is \"%s\", expected \"%s\"\n", got ? got : "(null)", want);
}

const char* last_error(void) {
  /* The next call on the same thread overwrites this text. */
  static _Thread_local char text[512];
  zorvane_last_error_message(text, (int32_t)sizeof text);
  return text;
}

void store_profile_error(const char* path) {
  ZorvaneDomainParticipant* participant = NULL;
  zorvane_create_participant_with_profile(NULL, 0, path, &participant);
}

ZorvaneDomainParticipant* new_participant(int32_t domain) {
  ZorvaneDomainParticipant* participant = NULL;
  const int32_t code = zorvane_create_participant(NULL, domain, NULL, &participant);
  if (code != ZorvaneOk) {
    fprintf(stderr, "cannot create a participant of domain %d: %d %s\n", (int)domain, (int)code,
            last_error());
    exit(1);
  }
  return participant;
}

int run_cases(const TestCase* cases, size_t count) {
  int failed_cases = 0;
  for (size_t i = 0; i < count; ++i) {
    const int before = g_failures;
    /* Drops a row the previous case may have left set. */
    g_row = NULL;
    cases[i].run();
    const int ok = g_failures == before;
    failed_cases += ok ? 0 : 1;
    printf("%s %s\n", ok ? "ok    " : "FAILED", cases[i].name);
  }
  printf("%zu cases, %d failed\n", count, failed_cases);
  return failed_cases == 0 ? 0 : 1;
}
