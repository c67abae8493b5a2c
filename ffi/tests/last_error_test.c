/* The per-thread last error: what stores it, what empties it, what leaves it, and its copy
 * into a caller's buffer. */
#include <pthread.h>
#include <string.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Puts a known failure text in place, mostly through store_profile_error, then makes calls that
   should keep it, replace it or copy it out, and reads it back through last_error or
   zorvane_last_error_message. The text belongs to the calling thread, so a case that expects an
   earlier text to survive stores that text itself first. One case asks from a second thread to
   show that threads do not share it. */
static void a_failure_text_survives_later_successes(void) {
  store_profile_error("L::P");
  CHECK_TEXT(last_error(), "QoS profile not found: L::P");
  ZorvaneDataWriterQos* qos = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&qos), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_destroy(qos), ZorvaneOk);
  CHECK_TEXT(last_error(), "QoS profile not found: L::P");
}

static void a_null_output_names_the_parameter(void) {
  /* The factory may be NULL, so the refusal and its text are about the output alone. */
  CHECK_INT(zorvane_create_participant(NULL, 0, NULL, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: participant_out");
  CHECK_INT(zorvane_domain_participant_factory_get_instance(NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: factory_out");
  /* The path is checked before the output, even when both are NULL. */
  CHECK_INT(zorvane_create_participant_with_profile(NULL, 0, NULL, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: qos_path");
}

/* The C layer's own refusals leave the text of an earlier failure. */
static void refusals_of_the_c_layer_keep_the_text(void) {
  store_profile_error("kept");
  check_row("NULL given to each delete and destroy");
  /* The code is the same as for a NULL output, but here no text is written: ZorvaneNullPointer
     alone does not tell whether the last error is fresh. */
  CHECK_INT(zorvane_delete_participant(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_delete_topic(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_delete_publisher(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_delete_subscriber(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_datareader_qos_destroy(NULL), ZorvaneNullPointer);
  CHECK_INT(zorvane_domain_participant_factory_finalize(NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  check_row("text that is not UTF-8");
  ZorvaneDomainParticipant* participant = NULL;
  /* Different ways to break UTF-8: a byte that cannot occur, an overlong form, a surrogate, a code
     point past U+10FFFF and a sequence cut short. */
  static const char* const kNotUtf8[] = {"\xff", "a\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                         "\xe2\x82"};
  for (size_t i = 0; i < sizeof kNotUtf8 / sizeof kNotUtf8[0]; ++i) {
    CHECK_INT(zorvane_create_participant_with_profile(NULL, 0, kNotUtf8[i], &participant),
              ZorvaneBadParameter);
  }
  CHECK(participant == NULL);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
}

static void* read_length(void* result) {
  *(int32_t*)result = zorvane_last_error_message(NULL, 0);
  return NULL;
}

static void another_thread_has_its_own_text(void) {
  store_profile_error("L::P");
  /* Starts at -1 so that the 0 checked below can only come from the thread. It may be read only
     after the join. */
  int32_t length = -1;
  pthread_t thread;
  CHECK_INT(pthread_create(&thread, NULL, read_length, &length), 0);
  pthread_join(thread, NULL);
  CHECK_INT(length, 0);
  CHECK_INT(zorvane_last_error_message(NULL, 0), (int32_t)strlen("QoS profile not found: L::P"));
}

/* The copy of the text: its length whatever the buffer, cut to fit, never inside a
 * character. */
static void the_copy_fits_the_buffer(void) {
  /* 23 bytes of prefix, then the path. */
  store_profile_error("abcdefgh");
  /* 23 + 8 = 31; the terminator is not counted. */
  const int32_t n = 31;
  char buf[8];
  check_row("no buffer to copy into");
  memset(buf, '#', sizeof buf);
  CHECK_INT(zorvane_last_error_message(NULL, 8), n);
  CHECK_INT(zorvane_last_error_message(buf, 0), n);
  CHECK_INT(zorvane_last_error_message(buf, -1), n);
  /* With a length of 0 or -1 not even a terminator may be written. */
  CHECK_INT(buf[0], '#');
  check_row("buf_len 4");
  /* buf_len includes the terminator: 4 leaves room for three bytes of text. */
  CHECK_INT(zorvane_last_error_message(buf, 4), n);
  CHECK_TEXT(buf, "QoS");
  check_row("buf_len 1");
  CHECK_INT(zorvane_last_error_message(buf, 1), n);
  CHECK_TEXT(buf, "");
  check_row("a two-byte character where the buffer ends");
  store_profile_error("\xc3\xa9z"); /* bytes 23 and 24 */
  char wide[32];
  /* 25 leaves room for 24 bytes, the prefix and half of the character, so the copy stops after 23.
     The result is still the full 23 + 2 + 1 = 26. */
  CHECK_INT(zorvane_last_error_message(wide, 25), 26);
  CHECK_TEXT(wide, "QoS profile not found: ");
  /* One byte more and the character fits whole; only the z is cut. */
  CHECK_INT(zorvane_last_error_message(wide, 26), 26);
  CHECK_TEXT(wide, "QoS profile not found: \xc3\xa9");
}

int main(void) {
  static const TestCase cases[] = {
      {"a failure text survives later successes", a_failure_text_survives_later_successes},
      {"a NULL output names the parameter", a_null_output_names_the_parameter},
      {"refusals of the C layer keep the text", refusals_of_the_c_layer_keep_the_text},
      {"another thread has its own text", another_thread_has_its_own_text},
      {"the copy fits the buffer", the_copy_fits_the_buffer},
  };
  return RUN_CASES(cases);
}
