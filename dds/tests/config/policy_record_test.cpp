// Policy records: what each member left out becomes, the array forms, and what is refused.

#include <string>

#include "config/three_sources.hpp"
#include "config/types/qos_policy.hpp"

namespace zorvane::config::types::test {
namespace {

// Reads single policy records from JSON and compares them with values written as braced lists.
// Those lists are positional, so they depend on the order of the members in each record, as the
// array forms do. The tests go from empty records to short, full and overlong arrays, then to
// object keys, wrong values and property entries. A policy member left out takes its default or
// stays unset, whereas a property entry must have its name and value. Refusals are compared by
// error kind and full message.
const Duration kZero{0, 0};
const Duration kOneSecond{1, 0};

// An empty object and an empty array must give the same record, so each default is checked through
// both forms.
TEST(ConfigPolicyRecord, EmptyRecordsHoldTheirOwnDefaults) {
  for (const char* empty : {"{}", "[]"}) {
    expect_reads<LifespanQosPolicy>(empty, {kZero});
    // A missing period reads as infinite, while the durations of lifespan, latency budget and
    // time-based filter read as zero. The defaults belong to each policy, not to Duration.
    expect_reads<DeadlineQosPolicy>(empty, {Duration::infinite()});
    expect_reads<LatencyBudgetQosPolicy>(empty, {kZero});
    expect_reads<TimeBasedFilterQosPolicy>(empty, {kZero});
    expect_reads<LivelinessQosPolicy>(empty,
                                      {LivelinessQosPolicyKind::Automatic, Duration::infinite()});
    expect_reads<WriterDataLifecycleQosPolicy>(empty, {false});
    expect_reads<ReaderDataLifecycleQosPolicy>(empty, {kZero, kZero});
    expect_reads<EntityFactoryQosPolicy>(empty, {true});
    // Keep-last with depth 1 and strict true; the tests below with partial histories build on
    // these values.
    expect_reads<HistoryQosPolicy>(empty, {HistoryQosPolicyKind::KeepLast, 1, true});
    expect_reads<ResourceLimitsQosPolicy>(empty, {-1, -1, -1});
    // The numbers here aren't in the same order as in the history policy: the third to fifth
    // members default to -1 and the sixth to 1.
    expect_reads<DurabilityServiceQosPolicy>(
        empty, {kZero, HistoryQosPolicyKind::KeepLast, -1, -1, -1, 1});
    expect_reads<TypeConsistencyEnforcementQosPolicy>(
        empty, {TypeConsistencyKind::AllowTypeCoercion, false, false, false, false, false});
    expect_reads<DataFragQosPolicy>(empty, {0});
    // Both members stay unset instead of taking a default, so a missing kind can be told from a
    // given one.
    expect_reads<ReliabilityQosPolicy>(empty, {std::nullopt, std::nullopt});
    expect_reads<UserDataQosPolicy>(empty, {""});
    expect_reads<PartitionQosPolicy>(empty, {});
    expect_reads<DataRepresentationQosPolicy>(empty, {{}});
    // No list at all, which is a different value from an empty list.
    expect_reads<PropertyQosPolicy>(empty, {std::nullopt});
  }
}

TEST(ConfigPolicyRecord, ArrayFormsFollowDeclarationOrder) {
  // All six positions are filled, and the refused call after it adds a seventh element, so
  // together they fix the exact length.
  expect_reads<DurabilityServiceQosPolicy>(
      R"([{"sec": 0, "nanosec": 0}, "KEEP_LAST_HISTORY_QOS", 100, 10, 10, 5])",
      {kZero, HistoryQosPolicyKind::KeepLast, 100, 10, 10, 5});
  expect_refused<DurabilityServiceQosPolicy>(
      R"([{"sec": 0, "nanosec": 0}, "KEEP_LAST_HISTORY_QOS", 100, 10, 10, 5, 1])",
      ReadErrorKind::InvalidLength, "invalid length 7, expected fewer elements in array");
  // The null holds position 0 open, so the one-second duration lands on max_blocking_time.
  expect_reads<ReliabilityQosPolicy>(R"([null, {"sec": 1, "nanosec": 0}])",
                                     {std::nullopt, kOneSecond});
  expect_reads<ReliabilityQosPolicy>(R"({"kind": null, "max_blocking_time": null})", {});
  expect_reads<ReliabilityQosPolicy>(R"({"kind": "RELIABLE_RELIABILITY_QOS"})",
                                     {ReliabilityQosPolicyKind::Reliable, std::nullopt});
  // The array stops after the kind, so depth and strict fall back to 1 and true.
  expect_reads<HistoryQosPolicy>(R"(["KEEP_ALL_HISTORY_QOS"])",
                                 {HistoryQosPolicyKind::KeepAll, 1, true});
  expect_refused<HistoryQosPolicy>(R"(["KEEP_ALL_HISTORY_QOS", 1, true, 4])",
                                   ReadErrorKind::InvalidLength,
                                   "invalid length 4, expected fewer elements in array");
  // One element sets the first limit to 100 and leaves the other two at -1.
  expect_reads<ResourceLimitsQosPolicy>("[100]", {100, -1, -1});
  // Three levels of brackets: the policy, its name sequence, and the element list inside that.
  expect_reads<PartitionQosPolicy>(R"([[["A", "B"]]])", {{{"A", "B"}}});
}

TEST(ConfigPolicyRecord, KeysAreExactAndReadInTheirOwnOrder) {
  // Depth 7 is skipped for its capital letter, the nested comment is passed over whole, and
  // max_samples isn't a history member. That leaves depth 5 with the default kind and strict.
  expect_reads<HistoryQosPolicy>(
      R"({"Depth": 7, "comment": {"any": [1, [2, {"x": null}], "s"]}, "depth": 5, "max_samples": 3})",
      {HistoryQosPolicyKind::KeepLast, 5, true});
  // Only the second member is given; the first stays Instance and the third false.
  expect_reads<PresentationQosPolicy>(R"({"coherent_access": true})",
                                      {PresentationQosAccessScopeKind::Instance, true, false});
  // Refused even though both values are 3, so equal repeats are no exception.
  expect_refused<HistoryQosPolicy>(R"({"depth": 3, "depth": 3})", ReadErrorKind::DuplicateField,
                                   "duplicate field `depth`", Sources::TextAndBuffered);
  expect_refused<UserDataQosPolicy>(R"({"value": "x", "value": "y"})",
                                    ReadErrorKind::DuplicateField, "duplicate field `value`",
                                    Sources::TextAndBuffered);
  // A repeat is refused even after a null that held nothing.
  expect_refused<ReliabilityQosPolicy>(R"({"kind": null, "kind": "RELIABLE_RELIABILITY_QOS"})",
                                       ReadErrorKind::DuplicateField, "duplicate field `kind`",
                                       Sources::TextAndBuffered);
}

TEST(ConfigPolicyRecord, WrongValuesAreRefused) {
  // No error kind in these rows, because each group passes one for all its rows.
  struct Row {
    std::string json;
    std::string message;
  };
  const auto type = ReadErrorKind::InvalidType;
  // The first argument is there for its type alone: decltype turns it into the template argument,
  // and its value isn't used.
  auto refuse_all = [&](auto record, ReadErrorKind kind, const std::vector<Row>& rows) {
    using Record = decltype(record);
    for (const Row& row : rows) expect_refused<Record>(row.json, kind, row.message);
  };
  // Booleans aren't converted from numbers or strings, and null doesn't bring back the default of
  // true.
  refuse_all(HistoryQosPolicy{}, type,
             {{R"({"strict": 1})", "invalid type: integer `1`, expected a boolean"},
              {R"({"strict": "true"})", R"(invalid type: string "true", expected a boolean)"},
              {R"({"strict": null})", "invalid type: null, expected a boolean"}});
  // A whole number written as 1.0 is still a floating point value and is refused, as is a name
  // standing in for a number.
  refuse_all(TransportPriorityQosPolicy{}, type,
             {{R"({"value": "1"})", R"(invalid type: string "1", expected i32)"},
              {R"({"value": 1.0})", "invalid type: floating point `1.0`, expected i32"},
              {R"({"value": "LENGTH_UNLIMITED"})",
               R"(invalid type: string "LENGTH_UNLIMITED", expected i32)"}});
  refuse_all(DataFragQosPolicy{}, type,
             {{R"({"max_size": 5.0})", "invalid type: floating point `5.0`, expected i32"}});
  refuse_all(
      EntityFactoryQosPolicy{}, type,
      {{R"({"autoenable_created_entities": 0})", "invalid type: integer `0`, expected a boolean"}});
  // These are integers, so the error is about the value and not the type. 2147483648 is one above
  // the largest i32, and 4294967295 must be refused rather than wrap round to -1.
  refuse_all(OwnershipStrengthQosPolicy{}, ReadErrorKind::InvalidValue,
             {{R"({"value": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
              {R"({"value": 4294967295})", "invalid value: integer `4294967295`, expected i32"}});
  // The message names the level that failed: the policy when it isn't an object or array itself,
  // Duration when the period inside it is null.
  refuse_all(DeadlineQosPolicy{}, type,
             {{R"("1s")", R"(invalid type: string "1s", expected struct DeadlineQosPolicy)"},
              {R"({"period": null})", "invalid type: null, expected struct Duration"}});
  // In the first row the array is taken as the array form of the name sequence. Its first element
  // should then be the element list, so "A" is reported where a sequence was expected.
  refuse_all(PartitionQosPolicy{}, type,
             {{R"({"name": ["A"]})", R"(invalid type: string "A", expected a sequence)"},
              {R"({"name": {"element": "A"}})", R"(invalid type: string "A", expected a sequence)"},
              {R"({"name": null})", "invalid type: null, expected struct StringSeq"}});
  refuse_all(UserDataQosPolicy{}, type,
             {{R"({"value": null})", "invalid type: null, expected a string"},
              {R"({"value": 5})", "invalid type: integer `5`, expected a string"}});
  expect_reads<TransportPriorityQosPolicy>(R"({"value": -1})", {-1});
  // The largest i32 is accepted, the other side of the limit refused above.
  expect_reads<OwnershipStrengthQosPolicy>(R"({"value": 2147483647})", {2147483647});
  expect_reads<UserDataQosPolicy>(R"({"value": "abc"})", {"abc"});
  expect_reads<PartitionQosPolicy>(R"({"name": {"element": ["A", "B"]}})", {{{"A", "B"}}});
}

TEST(ConfigPolicyRecord, PropertyEntriesNeedNameValueAndAThirdArrayElement) {
  // Wraps the list so that the optional member is set even when the list is empty; entries({})
  // isn't the same as std::nullopt.
  auto entries = [](std::vector<PropertyEntry> list) { return PropertyQosPolicy{std::move(list)}; };
  // In object form propagate may be left out and stays unset.
  expect_reads<PropertyQosPolicy>(R"({"value": [{"name": "a", "value": "1"}]})",
                                  entries({{"a", "1", std::nullopt}}));
  // In array form the third element must be there, and null is how to leave propagate unset.
  expect_reads<PropertyQosPolicy>(R"({"value": [["a", "1", null], ["b", "2", false]]})",
                                  entries({{"a", "1", std::nullopt}, {"b", "2", false}}));
  // An empty list is given, unlike an absent one.
  expect_reads<PropertyQosPolicy>(R"({"value": []})", entries({}));
  // The null stands at the position of the list itself, so the policy holds no list.
  expect_reads<PropertyQosPolicy>("[null]", {std::nullopt});
  // Unlike the policy records above, an entry doesn't accept a short array: two elements are
  // refused even though name and value are both there.
  expect_refused<PropertyQosPolicy>(
      R"({"value": [["a", "1"]]})", ReadErrorKind::InvalidLength,
      "invalid length 2, expected struct PropertyEntry with 3 elements");
  // Name and value have no default, so leaving out either one is an error that names the missing
  // key.
  expect_refused<PropertyEntry>(R"({"name": "a"})", ReadErrorKind::MissingField,
                                "missing field `value`");
  expect_refused<PropertyEntry>(R"({"value": "1"})", ReadErrorKind::MissingField,
                                "missing field `name`");
  // Propagate is optional, but a value that is given must still be a boolean.
  expect_refused<PropertyEntry>(R"({"name": "a", "value": "1", "propagate": "yes"})",
                                ReadErrorKind::InvalidType,
                                R"(invalid type: string "yes", expected a boolean)");
}

}  // namespace
}  // namespace zorvane::config::types::test
