// Durations and counts: the integer shape first, then the named constants of each member.

#include <cstdint>
#include <string>
#include <vector>

#include "config/three_sources.hpp"
#include "config/types/multi_field_policies.hpp"

namespace zorvane::config::types::test {
namespace {

// The error kind for a value that is neither an integer in range nor a string. A string always has
// a valid shape, so an unknown one fails later and with another kind.
constexpr auto kNoShape = ReadErrorKind::NoVariantMatched;
// The same text serves sec, nanosec and the counts. The rows hold std::string, which a string_view
// does not convert to implicitly, hence the explicit conversions in the tables.
constexpr std::string_view kIntOrString =
    "data did not match any variant of untagged enum IntOrString";

// Each member is read on its own, as an integer or as one of its named constants, and the pair is
// not interpreted as a whole.
TEST(ConfigDuration, IntegersAndConstantsOfEachMember) {
  struct Row {
    std::string json;
    Duration expected;
  };
  // An infinite sec with a nanosec of 0 therefore stays {2147483647, 0} and does not become the
  // infinite duration. The limits are those of a signed 32-bit sec and an unsigned 32-bit nanosec,
  // so 4294967295 nanoseconds read although they exceed one second.
  const std::vector<Row> rows = {
      {R"({"sec": 1, "nanosec": 500000000})", {1, 500000000}},
      {"[1, 500000000]", {1, 500000000}},
      {R"({"sec": "DURATION_INFINITE_SEC", "nanosec": "DURATION_INFINITE_NSEC"})",
       Duration::infinite()},
      {R"({"sec": "DURATION_INFINITY", "nanosec": "DURATION_INFINITY"})", Duration::infinite()},
      {R"({"sec": "DURATION_INFINITE_SEC", "nanosec": 0})", {2147483647, 0}},
      {R"({"sec": "DURATION_ZERO_SEC", "nanosec": "DURATION_ZERO_NSEC"})", {0, 0}},
      {R"({"sec": -1, "nanosec": 0})", {-1, 0}},
      {R"({"sec": -2147483648, "nanosec": 4294967295})", {-2147483648, 4294967295u}},
      {R"({"sec": 1, "nanosec": 0, "unit": "ms"})", {1, 0}},
      {R"({"nanosec": 2, "sec": 1})", {1, 2}},
  };
  for (const Row& row : rows) expect_reads<Duration>(row.json, row.expected);
}

// Three groups of refusals: strings that are not a constant of their member, values of the wrong
// shape or range, and wrong outer forms of the duration itself.
TEST(ConfigDuration, RefusedValuesName) {
  struct Row {
    std::string json;
    ReadErrorKind kind;
    std::string message;
  };
  // Strings are matched against the constants exactly and are never parsed as numbers, so "5" is
  // refused here, whereas a domain id given as "7" reads. Case matters as well.
  const auto constant = ReadErrorKind::Invalid;
  // The range rows sit one step outside: 2147483648 for sec, -1 and 4294967296 for nanosec. A
  // fraction is refused even when it is whole, as 1.0 is. When both members are missing, sec is
  // the one named.
  const std::vector<Row> rows = {
      {R"({"sec": "5", "nanosec": 0})", constant, "invalid duration constant: 5"},
      {R"({"sec": "duration_infinity", "nanosec": 0})", constant,
       "invalid duration constant: duration_infinity"},
      // Each member takes only its own constants and DURATION_INFINITY.
      {R"({"sec": "DURATION_ZERO_NSEC", "nanosec": 0})", constant,
       "invalid duration constant: DURATION_ZERO_NSEC"},
      {R"({"sec": "DURATION_INFINITE_NSEC", "nanosec": 0})", constant,
       "invalid duration constant: DURATION_INFINITE_NSEC"},
      {R"({"sec": 0, "nanosec": "DURATION_ZERO_SEC"})", constant,
       "invalid duration constant: DURATION_ZERO_SEC"},
      {R"({"sec": 0, "nanosec": "DURATION_INFINITE_SEC"})", constant,
       "invalid duration constant: DURATION_INFINITE_SEC"},
      {R"({"sec": "LENGTH_UNLIMITED", "nanosec": 0})", constant,
       "invalid duration constant: LENGTH_UNLIMITED"},
      {R"({"sec": 1.5, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": 1.0, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": 2147483648, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": 1, "nanosec": -1})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": 1, "nanosec": 4294967296})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": null, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": true, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": [1], "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": {"a": [1, {}]}, "nanosec": 0})", kNoShape, std::string(kIntOrString)},
      {R"({"sec": 1})", ReadErrorKind::MissingField, "missing field `nanosec`"},
      {R"({"nanosec": 1})", ReadErrorKind::MissingField, "missing field `sec`"},
      {"{}", ReadErrorKind::MissingField, "missing field `sec`"},
      {"[]", ReadErrorKind::InvalidLength,
       "invalid length 0, expected struct Duration with 2 elements"},
      {"[1]", ReadErrorKind::InvalidLength,
       "invalid length 1, expected struct Duration with 2 elements"},
      {"[1, 2, 3]", ReadErrorKind::InvalidLength,
       "invalid length 3, expected fewer elements in array"},
      {R"("5")", ReadErrorKind::InvalidType,
       R"(invalid type: string "5", expected struct Duration)"},
      {"null", ReadErrorKind::InvalidType, "invalid type: null, expected struct Duration"},
  };
  for (const Row& row : rows) expect_refused<Duration>(row.json, row.kind, row.message);
}

// The conversion copies both fields and leaves infinity recognisable to the runtime type.
TEST(ConfigDuration, BecomesTheRuntimeDurationUnchanged) {
  EXPECT_TRUE(Duration::infinite().to_runtime().is_infinite());
  // About 4.29 seconds, all held in nanosec. The conversion must not carry into sec, which is why
  // the fields are checked one by one and not through the runtime comparison.
  const Duration over{0, 4294967295u};
  EXPECT_EQ(over.to_runtime().sec, 0);
  EXPECT_EQ(over.to_runtime().nanosec, 4294967295u);
}

// Counts are read through the history depth; the other count members share its reader.
TEST(ConfigCount, IntegerOrLengthUnlimited) {
  // The depth is raw JSON that is pasted into the object below, so a row for a string brings its
  // own quotes.
  struct Row {
    std::string depth;
    std::int32_t expected;
  };
  // LENGTH_UNLIMITED and -1 give the same value and cannot be told apart after reading. Other
  // negative counts such as -5 read as well, so a reader of the record cannot rely on -1 being the
  // lowest.
  const std::vector<Row> rows = {
      {"0", 0},
      {"1", 1},
      {"-1", -1},
      {R"("LENGTH_UNLIMITED")", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648},
      {"-5", -5},
  };
  for (const Row& row : rows) {
    // A fresh record for each row, with only the depth changed, so the comparison also shows that
    // giving a depth sets none of the other history members.
    HistoryQosPolicy expected;
    expected.depth = row.expected;
    expect_reads<HistoryQosPolicy>(R"({"depth": )" + row.depth + "}", expected);
  }
}

// A string is taken only as a constant, so a quoted "-1" is refused although the bare -1 reads.
TEST(ConfigCount, RefusedValuesName) {
  struct Row {
    std::string depth;
    ReadErrorKind kind;
    std::string message;
  };
  const auto constant = ReadErrorKind::Invalid;
  // The offending text is repeated untrimmed, which gives the leading-space row two spaces after
  // the colon. Numbers written with a point or an exponent are refused whatever their value, so
  // 1e3 does not read as 1000. Null is refused too and does not count as an absent depth.
  const std::vector<Row> rows = {
      {R"("10")", constant, "invalid constant: 10"},
      {R"("-1")", constant, "invalid constant: -1"},
      {R"("UNLIMITED")", constant, "invalid constant: UNLIMITED"},
      {R"("length_unlimited")", constant, "invalid constant: length_unlimited"},
      {R"(" LENGTH_UNLIMITED")", constant, "invalid constant:  LENGTH_UNLIMITED"},
      {R"("")", constant, "invalid constant: "},
      {R"("DURATION_INFINITY")", constant, "invalid constant: DURATION_INFINITY"},
      {"2147483648", kNoShape, std::string(kIntOrString)},
      {"-2147483649", kNoShape, std::string(kIntOrString)},
      {"10.0", kNoShape, std::string(kIntOrString)},
      {"1.5", kNoShape, std::string(kIntOrString)},
      {"1e3", kNoShape, std::string(kIntOrString)},
      {"true", kNoShape, std::string(kIntOrString)},
      {"null", kNoShape, std::string(kIntOrString)},
      {"[]", kNoShape, std::string(kIntOrString)},
      {"{}", kNoShape, std::string(kIntOrString)},
  };
  // The refusal must come through the enclosing policy unchanged, with the kind and message of the
  // count itself.
  for (const Row& row : rows) {
    expect_refused<HistoryQosPolicy>(R"({"depth": )" + row.depth + "}", row.kind, row.message);
  }
}

}  // namespace
}  // namespace zorvane::config::types::test
