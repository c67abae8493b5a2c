// What the three sources add to the common rules: document order and positions of JSON text,
// its syntax errors, and the nesting limit that holds in skipped and buffered values too.

#include <string>
#include <vector>

#include "config/three_sources.hpp"
#include "config/types/qos_policy.hpp"

namespace zorvane::config::types::test {
namespace {

// A depth of 3 gives "[[[]]]": as many arrays inside each other as asked for, the innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ConfigSources, TextErrorsTellWhereReadingStopped) {
  const auto read = read_json_text<HistoryQosPolicy>("{\n  \"kind\": \"KEEP_LAST\"\n}");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text(),
            "unknown variant `KEEP_LAST`, expected `KEEP_LAST_HISTORY_QOS` or "
            "`KEEP_ALL_HISTORY_QOS` at line 2 column 21");
  const auto syntax = read_json_text<HistoryQosPolicy>("{\"depth\": 3,\n\n   }");
  ASSERT_FALSE(syntax.has_value());
  EXPECT_EQ(syntax.error().text(), "trailing comma at line 3 column 4");
}

// Both members are wrong, and reading stops at the first one met, so the error reveals the order.
// The text yields "strict" first as written; nlohmann::json keeps its keys sorted and yields
// "depth" first.
TEST(ConfigSources, TextIsReadInDocumentOrderAndATreeInKeyOrder) {
  const std::string json = R"({"strict": 1, "depth": "x"})";
  const auto text = read_json_text<HistoryQosPolicy>(json);
  const auto tree = read_value_tree<HistoryQosPolicy>(nlohmann::json::parse(json));
  ASSERT_FALSE(text.has_value());
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(text.error().message, "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(tree.error().message, "invalid constant: x");
}

TEST(ConfigSources, SyntaxErrorsOfJsonText) {
  struct Row {
    std::string json;
    std::string message;
  };
  // Several rows put the broken part under "x", a member the record does not have. Skipped values
  // are still checked in full: escapes, surrogates, control characters and UTF-8 must be right
  // even where the string is thrown away.
  const std::vector<Row> rows = {
      {"", "EOF while parsing a value"},
      {"{", "EOF while parsing an object"},
      {R"({"depth")", "EOF while parsing an object"},
      {R"({"depth" 1})", "expected `:`"},
      {R"({"depth": 1 "strict": true})", "expected `,` or `}`"},
      {R"({"depth": 1,})", "trailing comma"},
      {R"(["KEEP_ALL_HISTORY_QOS",])", "trailing comma"},
      {R"(["KEEP_ALL_HISTORY_QOS" 2])", "expected `,` or `]`"},
      {"{'depth': 1}", "key must be a string"},
      {"// note\n{}", "expected value"},
      {"{} {}", "trailing characters"},
      {R"({"depth": 01})", "invalid number"},
      {R"({"depth": 1.})", "invalid number"},
      {R"({"depth": -})", "invalid number"},
      {R"({"depth": 1e999})", "number out of range"},
      {R"({"depth": tru})", "expected value"},
      {R"({"x": "\q"})", "invalid escape"},
      {R"({"x": "\ud800"})", "lone surrogate in string"},
      {"{\"x\": \"\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"{\"x\": \"\xff\"}", "invalid UTF-8 in string"},
      {R"({"x": "abc)", "EOF while parsing a string"},
  };
  for (const Row& row : rows) {
    const auto read = read_json_text<HistoryQosPolicy>(row.json);
    ASSERT_FALSE(read.has_value()) << row.json;
    // All rows share the kind Syntax, so only the message tells them apart.
    EXPECT_EQ(read.error().kind, ReadErrorKind::Syntax) << row.json;
    EXPECT_EQ(read.error().message, row.message) << row.json;
    EXPECT_TRUE(read.error().position.has_value());
  }
}

TEST(ConfigSources, StringsAndNumbersReadAlikeFromEverySource) {
  expect_reads<HistoryQosPolicy>(R"({"d\u0065pth": 5})", {HistoryQosPolicyKind::KeepLast, 5, true});
  expect_reads<UserDataQosPolicy>(R"({"value": "\u00e9\ud83d\ude00\n\"\/"})",
                                  {"\xc3\xa9\xf0\x9f\x98\x80\n\"/"});
  expect_reads<UserDataQosPolicy>(R"({"value": "h\u00e9llo", "x": -0})", {"h\xc3\xa9llo"});
  // Integers beyond 64 bits are floating-point numbers in the tree; the text agrees.
  expect_refused<TransportPriorityQosPolicy>(
      R"({"value": 18446744073709551616})", ReadErrorKind::InvalidType,
      "invalid type: floating point `1.8446744073709552e+19`, expected i32");
  // The smallest signed 64-bit number is still an integer, so here the value is refused for its
  // range and not, as one step beyond 64 bits above, for its type.
  expect_refused<TransportPriorityQosPolicy>(
      R"({"value": -9223372036854775808})", ReadErrorKind::InvalidValue,
      "invalid value: integer `-9223372036854775808`, expected i32");
}

// The limit counts every map and sequence, the record's own included.
TEST(ConfigSources, NestingLimitHoldsInSkippedMembers) {
  // The record takes one level, so kMaxNesting - 1 arrays reach the limit of 128 exactly and are
  // allowed. The depth after them is still read.
  const std::string within =
      R"({"comment": )" + nested_arrays(kMaxNesting - 1) + R"(, "depth": 4})";
  expect_reads<HistoryQosPolicy>(within, {HistoryQosPolicyKind::KeepLast, 4, true});
  // One array more makes 129 levels, which is refused although "comment" is only skipped.
  const std::string beyond = R"({"comment": )" + nested_arrays(kMaxNesting) + R"(, "depth": 4})";
  expect_refused<HistoryQosPolicy>(beyond, ReadErrorKind::TooDeep,
                                   "recursion limit exceeded: values nest deeper than 128 levels",
                                   Sources::TextAndBuffered);
  // The tree is checked apart from the other two sources, and by kind alone. The nesting limit is
  // applied by the read and not by nlohmann's parser, which builds the tree without complaint.
  const auto tree = read_value_tree<HistoryQosPolicy>(nlohmann::json::parse(beyond));
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().kind, ReadErrorKind::TooDeep);
}

TEST(ConfigSources, HugeInputsEndInAnErrorOrABoundedRead) {
  const std::size_t kDeep = 100'000;
  const std::string deep = R"({"comment": )" + nested_arrays(kDeep) + R"(, "depth": 4})";
  // The second input never closes its arrays. It must end in TooDeep and not in an end-of-file
  // error, which shows that reading stops at the limit instead of running on to the end of the
  // text.
  for (const std::string& json : {deep, R"({"comment": )" + std::string(kDeep, '[')}) {
    const auto text = read_json_text<HistoryQosPolicy>(json);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind, ReadErrorKind::TooDeep);
    // Buffering has no record to guide it and takes in everything, so it has to keep the limit by
    // itself.
    const auto buffered = buffer_json_text(json);
    ASSERT_FALSE(buffered.has_value());
    EXPECT_EQ(buffered.error().kind, ReadErrorKind::TooDeep);
  }
  const auto tree = read_value_tree<HistoryQosPolicy>(nlohmann::json::parse(deep));
  ASSERT_FALSE(tree.has_value());
  EXPECT_EQ(tree.error().kind, ReadErrorKind::TooDeep);

  // 50 times 2^20, or 52,428,800 characters. Length, unlike nesting, is not limited here: the
  // string is passed over in a skipped member and then kept whole in a value.
  const std::string huge(50u << 20, 'x');
  expect_reads<HistoryQosPolicy>(R"({"comment": ")" + huge + R"(", "depth": 2})",
                                 {HistoryQosPolicyKind::KeepLast, 2, true});
  const auto text = read_json_text<UserDataQosPolicy>(R"({"value": ")" + huge + R"("})");
  ASSERT_TRUE(text.has_value());
  // Comparing sizes keeps a failure from printing tens of megabytes.
  EXPECT_EQ(text->value.size(), huge.size());
}

TEST(ConfigSources, BufferedCopiesKeepOrderAndRepeatedKeys) {
  const auto buffered = buffer_json_text(R"({"b": [1, {"k": null}], "a": "x", "b": true})");
  ASSERT_TRUE(buffered.has_value());
  BufferedSource source(*buffered);
  // The first next() yields the head of the object and enters it; next_key() can be asked only
  // after that.
  ASSERT_TRUE(source.next().has_value());
  std::vector<std::string> keys;
  while (true) {
    auto key = source.next_key();
    ASSERT_TRUE(key.has_value());
    // Two layers: the outer one tells whether reading worked, the inner one is empty at the end of
    // the object.
    if (!*key) break;
    keys.emplace_back(**key);
    // The value has to be consumed before the next key is asked for. skip() passes over [1, {"k":
    // null}] as a whole, so its "k" does not turn up among the keys.
    ASSERT_TRUE(source.skip().has_value());
  }
  // Both "b" entries are there, in the order of the text. A tree would have kept one of them and
  // sorted the keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  // Reading the end of the object has closed it, so no level is left open.
  EXPECT_EQ(source.depth(), 0u);
}

// A part captured from a buffered value is read as the value itself would be, whether its head
// was peeked or not, and the value's reading goes on after it.
TEST(ConfigSources, PartsOfABufferedValueReadWholeAndInPlace) {
  const auto buffered =
      buffer_json_text(R"({"a": [7, -2, 2.5, true, "s", null, {"k": "v"}], "b": {}, "z": 3})");
  ASSERT_TRUE(buffered.has_value());
  // Peeking takes the head of the value early, and a capture after it must still include that
  // head. Both rounds expect the same results.
  for (const bool peeked : {false, true}) {
    BufferedSource source(*buffered);
    ASSERT_TRUE(source.next().has_value());
    ASSERT_EQ(source.next_key().value(), "a");
    if (peeked) {
      ASSERT_TRUE(source.peek().has_value());
    }
    // Capturing consumes the array from `source`, which is then ready for the key "b", while the
    // copy is read through a source of its own.
    const auto part = BufferedValue::capture(source);
    ASSERT_TRUE(part.has_value());
    BufferedSource inner(*part);
    ASSERT_EQ(inner.next()->kind, ValueKind::Array);
    std::vector<ValueHead> heads;
    while (inner.next_element().value()) {
      heads.push_back(inner.next().value());
      // The head of an object opens it. Its members must be read up to the empty key before the
      // array can give its next element.
      if (heads.back().kind == ValueKind::Object) {
        ASSERT_EQ(inner.next_key().value(), "k");
        EXPECT_EQ(inner.next()->text, "v");
        ASSERT_FALSE(inner.next_key().value().has_value());
      }
    }
    EXPECT_EQ(inner.depth(), 0u);
    // Seven elements: the object counts once through its head, and the "v" inside it is not added
    // to the list.
    ASSERT_EQ(heads.size(), 7u);
    EXPECT_EQ(heads[0].integer_within(0, 10), 7);
    EXPECT_EQ(heads[1].integer_within(-10, 0), -2);
    EXPECT_EQ(heads[2].number, 2.5);
    EXPECT_TRUE(heads[3].boolean);
    EXPECT_EQ(heads[4].text, "s");
    EXPECT_EQ(heads[5].kind, ValueKind::Null);
    ASSERT_EQ(source.next_key().value(), "b");
    // An empty object has no members to step over, which makes it the case where a capture could
    // easily take too much or too little; the key "z" has to come right after it.
    ASSERT_TRUE(BufferedValue::capture(source).has_value());
    ASSERT_EQ(source.next_key().value(), "z");
    EXPECT_EQ(source.next()->integer_within(0, 10), 3);
  }
}

}  // namespace
}  // namespace zorvane::config::types::test
