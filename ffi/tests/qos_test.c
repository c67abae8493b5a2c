/* QoS objects: their defaults, and the policies set and read back by the conversion rules. */
#include <stdint.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Nanoseconds set, nanoseconds read back. */
static const struct {
  const char* row;
  /* Nanoseconds handed to a setter of four policies in turn: reliability, liveliness, lifespan and
     reader data lifecycle. */
  int64_t set;
  /* What each getter must answer. Negative input becomes 0. 2147483647 s, the largest 32-bit
     signed count of seconds, is the threshold for infinite: from there on INT64_MAX comes back,
     while one nanosecond less, 2147483646999999999, returns exactly. */
  int64_t read;
} kDurations[] = {
    {"negative", -5, 0},
    {"zero", 0, 0},
    {"1.5 s", 1500000000, 1500000000},
    {"just below infinite", 2147483646999999999, 2147483646999999999},
    {"infinite", 2147483647000000000, INT64_MAX},
    {"beyond infinite", INT64_MAX, INT64_MAX},
};

/* Runs each row of kDurations through two writer policies and two reader policies, to show that
   they share one conversion. The same two QoS objects serve all rows, so each row overwrites what
   the previous one set. */
static void durations(void) {
  ZorvaneDataWriterQos* writer = NULL;
  ZorvaneDataReaderQos* reader = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_create_default(&reader), ZorvaneOk);
  for (size_t i = 0; i < sizeof kDurations / sizeof kDurations[0]; ++i) {
    check_row(kDurations[i].row);
    const int64_t ns = kDurations[i].set;
    /* No row expects -1, so the value cannot pass for an answer. */
    int64_t read = -1;
    int32_t kind = -1;
    CHECK_INT(zorvane_datawriter_qos_set_reliability(writer, 1, ns), ZorvaneOk);
    CHECK_INT(zorvane_datawriter_qos_get_reliability(writer, &kind, &read), ZorvaneOk);
    CHECK_INT(read, kDurations[i].read);
    CHECK_INT(zorvane_datareader_qos_set_liveliness(reader, 2, ns), ZorvaneOk);
    CHECK_INT(zorvane_datareader_qos_get_liveliness(reader, &kind, &read), ZorvaneOk);
    CHECK_INT(read, kDurations[i].read);
    CHECK_INT(zorvane_datawriter_qos_set_lifespan(writer, ns), ZorvaneOk);
    CHECK_INT(zorvane_datawriter_qos_get_lifespan(writer, &read), ZorvaneOk);
    CHECK_INT(read, kDurations[i].read);
    int64_t disposed = -1;
    /* Only the first of the two delays varies. The second stays 0 and is read back into its own
       variable, so mixing up the two would show in the rows that read back nonzero. */
    CHECK_INT(zorvane_datareader_qos_set_reader_data_lifecycle(reader, ns, 0), ZorvaneOk);
    CHECK_INT(zorvane_datareader_qos_get_reader_data_lifecycle(reader, &read, &disposed),
              ZorvaneOk);
    CHECK_INT(read, kDurations[i].read);
    CHECK_INT(disposed, 0);
  }
  CHECK_INT(zorvane_datawriter_qos_destroy(writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_destroy(reader), ZorvaneOk);
}

/* Writer and reader objects answer alike, except where a row says. */
static void defaults(void) {
  ZorvaneDataWriterQos* writer = NULL;
  ZorvaneDataReaderQos* reader = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_create_default(&reader), ZorvaneOk);
  /* Starting values differ from the expected defaults, so a getter that writes nothing fails: kind
     and depth start at -1, while the three limits start at 0 because their default is -1. */
  int32_t kind = -1, depth = -1, a = 0, b = 0, c = 0;
  int64_t ns = -1;
  check_row("reliability: the writer's reliable, the reader's best effort, 100 ms");
  CHECK_INT(zorvane_datawriter_qos_get_reliability(writer, &kind, &ns), ZorvaneOk);
  CHECK_INT(kind, 1);
  /* 100 ms in nanoseconds. */
  CHECK_INT(ns, 100000000);
  /* Only the kind is compared here; kinds checks the reader's 100 ms after a refused set. */
  CHECK_INT(zorvane_datareader_qos_get_reliability(reader, &kind, &ns), ZorvaneOk);
  CHECK_INT(kind, 0);
  check_row("history keep last 1");
  CHECK_INT(zorvane_datareader_qos_get_history(reader, &kind, &depth), ZorvaneOk);
  CHECK_INT(kind, 0);
  CHECK_INT(depth, 1);
  check_row("resource limits unlimited");
  CHECK_INT(zorvane_datawriter_qos_get_resource_limits(writer, &a, &b, &c), ZorvaneOk);
  CHECK(a == -1 && b == -1 && c == -1);
  check_row("deadline infinite, latency budget zero");
  CHECK_INT(zorvane_datareader_qos_get_deadline(reader, &ns), ZorvaneOk);
  /* INT64_MAX is how an infinite duration reads back, as in the last rows of kDurations. */
  CHECK_INT(ns, INT64_MAX);
  CHECK_INT(zorvane_datawriter_qos_get_latency_budget(writer, &ns), ZorvaneOk);
  CHECK_INT(ns, 0);
  check_row("data representation XCDR");
  CHECK_INT(zorvane_datawriter_qos_get_data_representation(writer, &kind), ZorvaneOk);
  CHECK_INT(kind, 0);
  CHECK_INT(zorvane_datareader_qos_get_data_representation(reader, &kind), ZorvaneOk);
  CHECK_INT(kind, 0);
  /* The library-wide default must agree with what both fresh QoS objects just answered. */
  CHECK_INT(zorvane_default_data_representation(), 0);
  CHECK_INT(zorvane_default_extensibility(), 1);
  check_row("writer data lifecycle autodispose");
  /* 7 is neither 0 nor 1, so the 1 below must come from the getter. */
  uint8_t autodispose = 7;
  CHECK_INT(zorvane_datawriter_qos_get_writer_data_lifecycle(writer, &autodispose), ZorvaneOk);
  CHECK_INT(autodispose, 1);
  CHECK_INT(zorvane_datawriter_qos_destroy(writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_destroy(reader), ZorvaneOk);
}

/* Each kind setter with its codes: the last accepted code reads back, the first refused one
 * returns 11 and leaves what was set. */
static void kinds(void) {
  ZorvaneDataWriterQos* writer = NULL;
  ZorvaneDataReaderQos* reader = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_create_default(&reader), ZorvaneOk);
  int32_t kind = -1;
  int64_t ns = -1;
  /* Plants an error text before the refusals. It is compared once at the end, which shows that no
     refused code on the way replaced the message. */
  store_profile_error("kept");
  check_row("durability 0..3");
  CHECK_INT(zorvane_datawriter_qos_set_durability(writer, 3), ZorvaneOk);
  /* Codes on both sides of the range are tried, 4 above and -1 below. The getter then has to
     answer 3, the last accepted value. */
  CHECK_INT(zorvane_datawriter_qos_set_durability(writer, 4), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_qos_set_durability(writer, -1), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_qos_get_durability(writer, &kind), ZorvaneOk);
  CHECK_INT(kind, 3);
  check_row("ownership 0..1");
  CHECK_INT(zorvane_datareader_qos_set_ownership(reader, 1), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_set_ownership(reader, 2), ZorvaneBadParameter);
  CHECK_INT(zorvane_datareader_qos_get_ownership(reader, &kind), ZorvaneOk);
  CHECK_INT(kind, 1);
  check_row("destination order 0..1");
  CHECK_INT(zorvane_datawriter_qos_set_destination_order(writer, 1), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_set_destination_order(writer, 2), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_qos_get_destination_order(writer, &kind), ZorvaneOk);
  CHECK_INT(kind, 1);
  check_row("lifespan reference 0..1");
  CHECK_INT(zorvane_datareader_qos_set_lifespan_reference(reader, 1), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_set_lifespan_reference(reader, 2), ZorvaneBadParameter);
  CHECK_INT(zorvane_datareader_qos_get_lifespan_reference(reader, &kind), ZorvaneOk);
  CHECK_INT(kind, 1);
  check_row("a refused kind leaves its duration unset too");
  /* 7 and 9 ns are tiny but distinct. After the refused call both the kind 1 and the 7 must
     remain, so the kind has to be checked before either value is stored. */
  CHECK_INT(zorvane_datawriter_qos_set_liveliness(writer, 1, 7), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_set_liveliness(writer, 3, 9), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_qos_get_liveliness(writer, &kind, &ns), ZorvaneOk);
  CHECK_INT(kind, 1);
  CHECK_INT(ns, 7);
  /* Nothing was set on the reader's reliability before, so a refusal must leave the defaults, kind
     0 and 100 ms. */
  CHECK_INT(zorvane_datareader_qos_set_reliability(reader, 2, 9), ZorvaneBadParameter);
  CHECK_INT(zorvane_datareader_qos_get_reliability(reader, &kind, &ns), ZorvaneOk);
  CHECK_INT(kind, 0);
  CHECK_INT(ns, 100000000);
  check_row("history: keep all keeps no depth, keep last its own");
  int32_t depth = -1;
  /* The depth 7 is dropped under kind 1 and reads back as 0. */
  CHECK_INT(zorvane_datawriter_qos_set_history(writer, 1, 7), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_history(writer, &kind, &depth), ZorvaneOk);
  CHECK(kind == 1 && depth == 0);
  /* Under kind 0 the depth is stored as given: even 0 is accepted, not raised to the default of 1. */
  CHECK_INT(zorvane_datawriter_qos_set_history(writer, 0, 0), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_history(writer, &kind, &depth), ZorvaneOk);
  CHECK(kind == 0 && depth == 0);
  CHECK_INT(zorvane_datawriter_qos_set_history(writer, 2, 5), ZorvaneBadParameter);
  check_row("data representation 0 or 2");
  /* The accepted codes have a gap: 2 is valid while 1 is refused, so a plain upper bound would not
     do as the check. */
  CHECK_INT(zorvane_datareader_qos_set_data_representation(reader, 2), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_set_data_representation(reader, 1), ZorvaneBadParameter);
  CHECK_INT(zorvane_datareader_qos_get_data_representation(reader, &kind), ZorvaneOk);
  CHECK_INT(kind, 2);
  check_row(NULL);
  /* The text stored at the start, still the last error after the refusals above. */
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  CHECK_INT(zorvane_datawriter_qos_destroy(writer), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_destroy(reader), ZorvaneOk);
}

/* Covers policies that hold a plain number, a flag or bytes. Unlike durations and kinds, the
   numbers tried here come back unchanged. */
static void values_and_bytes(void) {
  ZorvaneDataWriterQos* writer = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&writer), ZorvaneOk);
  int32_t value = 0;
  /* A negative strength is legal and keeps its sign, whereas a negative duration would become 0. */
  CHECK_INT(zorvane_datawriter_qos_set_ownership_strength(writer, -3), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_ownership_strength(writer, &value), ZorvaneOk);
  CHECK_INT(value, -3);
  CHECK_INT(zorvane_datawriter_qos_set_transport_priority(writer, 12), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_transport_priority(writer, &value), ZorvaneOk);
  CHECK_INT(value, 12);
  /* 70000 does not fit in 16 bits; cut down to them it would read back as 4464. */
  CHECK_INT(zorvane_datawriter_qos_set_data_frag(writer, 70000), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_data_frag(writer, &value), ZorvaneOk);
  CHECK_INT(value, 70000);
  /* Starts at a value that is neither setting, and the flag is turned off because a new writer QoS
     has it on. */
  uint8_t autodispose = 7;
  CHECK_INT(zorvane_datawriter_qos_set_writer_data_lifecycle(writer, 0), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_get_writer_data_lifecycle(writer, &autodispose), ZorvaneOk);
  CHECK_INT(autodispose, 0);
  check_row("user data");
  /* NULL is a valid way to pass no bytes. With a length of 3 the same pointer is refused, and the
     message names the argument. */
  CHECK_INT(zorvane_datawriter_qos_set_user_data(writer, NULL, 0), ZorvaneOk);
  CHECK_INT(zorvane_datawriter_qos_set_user_data(writer, NULL, 3), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: data");
  CHECK_INT(zorvane_datawriter_qos_destroy(writer), ZorvaneOk);
}

int main(void) {
  static const TestCase cases[] = {
      {"durations", durations},
      {"defaults", defaults},
      {"kinds", kinds},
      {"values and bytes", values_and_bytes},
  };
  return RUN_CASES(cases);
}
