// The reliability extension records take the runtime defaults for what the document leaves
// out, with the environment read when the record is read.

#include <optional>
#include <string>
#include <vector>

#include "config/reliability_environment.hpp"
#include "config/three_sources.hpp"
#include "config/types/reliability_extension.hpp"

namespace zorvane::config::types::test {
namespace {

// Each test starts with the five variables unset and leaves them as it found them.
class ConfigReliabilityExtension : public ReliabilityEnvironment {};

using Writer = WriterReliabilityExtensionQosPolicy;
using Reader = ReaderReliabilityExtensionQosPolicy;

// SetUp has cleared the five variables, so every absent member here must fall back to its built-in
// default, and each empty spelling must give the same record from text, value tree and buffered
// copy.
TEST_F(ConfigReliabilityExtension, EmptyRecordsWithNoVariablesSet) {
  const Writer writer{false, {2, 0}, {0, 10000000}, true, {0, 0}, {0, 0}};
  // Durations are seconds and nanoseconds: {0, 200000000} is the 200 ms that EnvironmentTable
  // expects of nack_frag_retry_delay when its variable is unusable.
  const Reader reader{{0, 80000000}, {0, 0}, {0, 80000000}, {0, 5000000}, {0, 200000000}, 10};
  // A record may be written as an object or as an array of its members in order, so both spellings
  // of "nothing given" are tried.
  for (const char* empty : {"{}", "[]"}) {
    expect_reads<Writer>(empty, writer);
    expect_reads<Reader>(empty, reader);
  }
  Writer given = writer;
  given.disable_piggyback_heartbeat = true;
  given.heartbeat_period = {1, 0};
  // An array fills members by position and may stop early: true goes to
  // disable_piggyback_heartbeat, the object to heartbeat_period, and the other four keep their
  // defaults.
  expect_reads<Writer>(R"([true, {"sec": 1, "nanosec": 0}])", given);
  Writer pushless = writer;
  pushless.push_mode = false;
  // Keys match by exact case, so "Push_Mode" is an unknown key that is skipped; it neither
  // overrides the false nor counts as a repeat of push_mode.
  expect_reads<Writer>(R"({"push_mode": false, "Push_Mode": true})", pushless);
}

TEST_F(ConfigReliabilityExtension, WrongValuesAreRefused) {
  // The document gets no conversion from text, although the piggyback variable accepts "true" as a
  // string.
  expect_refused<Writer>(R"(["true"])", ReadErrorKind::InvalidType,
                         R"(invalid type: string "true", expected a boolean)");
  expect_refused<Writer>(R"({"push_mode": null})", ReadErrorKind::InvalidType,
                         "invalid type: null, expected a boolean");
  // The writer record has six members. A shorter array is completed from the defaults, but a
  // seventh element is an error.
  expect_refused<Writer>(R"([false, [2, 0], [0, 1], true, [0, 0], [0, 0], 1])",
                         ReadErrorKind::InvalidLength,
                         "invalid length 7, expected fewer elements in array");
  // An integer outside the range is InvalidValue, while a string or a fraction in the same place
  // is InvalidType.
  expect_refused<Reader>(R"({"nack_frag_max_retries": -1})", ReadErrorKind::InvalidValue,
                         "invalid value: integer `-1`, expected u32");
  expect_refused<Reader>(R"({"nack_frag_max_retries": "10"})", ReadErrorKind::InvalidType,
                         R"(invalid type: string "10", expected u32)");
  expect_refused<Reader>(R"({"nack_frag_max_retries": 2.5})", ReadErrorKind::InvalidType,
                         "invalid type: floating point `2.5`, expected u32");
  // Null does not mean absent here: a member must be left out to take its default.
  expect_refused<Reader>(R"({"nack_frag_retry_delay": null})", ReadErrorKind::InvalidType,
                         "invalid type: null, expected struct Duration");
}

// One variable set per row; what an absent member then reads as.
TEST_F(ConfigReliabilityExtension, EnvironmentTable) {
  // An empty optional means that the row says nothing about that member, so the loop skips its
  // check.
  struct Row {
    const char* variable;
    std::string value;
    std::optional<Duration> retry_delay;  // nack_frag_retry_delay, for ZORVANE_NACK_FRAG_RETRY_MS
    std::optional<bool> piggyback;        // for the piggyback switch
  };
  const Duration kDefaultRetry{0, 200000000};
  const char* retry = "ZORVANE_NACK_FRAG_RETRY_MS";
  const char* piggyback = "ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT";
  // The retry text must be a whole decimal number that fits 32 bits, with an optional plus sign;
  // spaces, units, minus signs and fractions give the default. Milliseconds split into seconds and
  // nanoseconds: 1500 is 1 s and 500 ms, and 4294967295 is 4294967 s and 295 ms, while 4294967296
  // is one too large. For the piggyback switch "1" and "true" in mixed case turn it on, and the
  // other texts tried read as false.
  const std::vector<Row> rows = {
      {retry, "+250", Duration{0, 250000000}, {}},
      {retry, "1500", Duration{1, 500000000}, {}},
      {retry, " 250", kDefaultRetry, {}},
      {retry, "250 ", kDefaultRetry, {}},
      {retry, "250ms", kDefaultRetry, {}},
      {retry, "-5", kDefaultRetry, {}},
      {retry, "1.5", kDefaultRetry, {}},
      {retry, "4294967296", kDefaultRetry, {}},
      {retry, "4294967295", Duration{4294967, 295000000}, {}},
      {retry, "", kDefaultRetry, {}},
      {piggyback, "TRUE", {}, true},
      {piggyback, "tRuE", {}, true},
      {piggyback, "1", {}, true},
      {piggyback, "0", {}, false},
      {piggyback, "false", {}, false},
      {piggyback, "yes", {}, false},
      {piggyback, "2", {}, false},
      {piggyback, "", {}, false},
  };
  for (const Row& row : rows) {
    set(row.variable, row.value);
    const auto reader = read_json_text<Reader>("{}");
    const auto writer = read_json_text<Writer>("[]");
    // A failure here returns from the test before unset runs; TearDown still restores the
    // variable.
    ASSERT_TRUE(reader && writer);
    if (row.retry_delay) {
      EXPECT_TRUE(reader->nack_frag_retry_delay == *row.retry_delay) << row.value;
    }
    if (row.piggyback) {
      EXPECT_EQ(writer->disable_piggyback_heartbeat, *row.piggyback) << row.value;
    }
    // The next row may set the other variable, so this one must not stay set behind it.
    unset(row.variable);
  }
}

// The records are read first, the variables changed next and the members checked last, so a record
// that looked up the environment on access would show 20 and 3 instead of the earlier values.
TEST_F(ConfigReliabilityExtension, VariablesAreCapturedWhenTheRecordIsRead) {
  set("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500");
  set("ZORVANE_NACK_FRAG_MAX_RETRIES", "0");
  set("ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "7");
  set("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "true");
  const auto writer = read_from_three<Writer>("{}");
  const auto reader = read_from_three<Reader>("{}");
  // A value the document gives wins over the variable.
  const auto given = read_json_text<Writer>(
      R"({"disable_piggyback_heartbeat": false, "nack_response_delay": {"sec": 0, "nanosec": 1}})");
  set("ZORVANE_NACK_RESPONSE_DELAY_MS", "20");
  set("ZORVANE_NACK_FRAG_MAX_RETRIES", "3");
  ASSERT_TRUE(writer && reader && given);
  EXPECT_TRUE(writer->nack_response_delay == (Duration{1, 500000000}));
  EXPECT_TRUE(writer->disable_piggyback_heartbeat);
  // Zero is a value in its own right and does not fall back to the default of 10.
  EXPECT_EQ(reader->nack_frag_max_retries, 0u);
  EXPECT_TRUE(reader->nack_frag_response_delay == (Duration{0, 7000000}));
  EXPECT_FALSE(given->disable_piggyback_heartbeat);
  // One nanosecond from the document stands although the variable said 1500 ms when this record
  // was read.
  EXPECT_TRUE(given->nack_response_delay == (Duration{0, 1}));
  // A record read later sees the new values.
  EXPECT_TRUE(read_json_text<Writer>("{}")->nack_response_delay == (Duration{0, 20000000}));
}

}  // namespace
}  // namespace zorvane::config::types::test
