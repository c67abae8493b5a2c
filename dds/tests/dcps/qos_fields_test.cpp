// Filter field access of the QoS policies reached through builtin topic data: which fields
// yield values, which are refused, and that has-field answers for exactly the paths that name
// a field.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/data_frag.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/reliability_extension.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/sql_record_fields.hpp"
#include "infrastructure/sql_value.hpp"
#include "support/sql_result.hpp"

namespace zorvane::infrastructure::qos {
namespace {

using infrastructure::AnyValueRef;
using test_support::describe;

// Answer for a field that exists but has no SQL form: kinds, whole durations and lists other than
// octet lists.
constexpr const char* kUnsupported = "Error(\"Unsupported field type for SQL queries\")";
constexpr const char* kOctets = "Error(\"Vec<u8> field type not supported in SQL queries\")";
// The name is the part looked up at the level that failed: "period.x" reports 'x', because the
// duration and not the policy misses it.
std::string not_found(std::string_view name) {
  return "Error(\"Field '" + std::string(name) + "' not found\")";
}
// Used when a dotted path fails at its first part; only that head is named, so "period.sec"
// reports 'period'.
std::string not_nested(std::string_view head) {
  return "Error(\"Field '" + std::string(head) + "' not found or not a nested type\")";
}
// Used when a path goes on below a plain value or a list; the text names what is left after that
// field, so "period.sec.x" reports 'x'.
std::string no_sub_field(std::string_view rest) {
  return "Error(\"Type has no nested field '" + std::string(rest) + "'\")";
}
constexpr const char* kBelowKind = "Error(\"Enum/Union types do not support field access\")";

// One path together with the text that describe must give for its access, be it a value or an
// error.
struct Row {
  std::string_view path;
  std::string expected;
};

// A path names a field unless its access answers one of the not-found texts or goes on below a
// kind; has-field must agree with the access on every row.
bool names_a_field(const std::string& answer) {
  // kBelowKind contains neither phrase, so it has to be compared as a whole. kUnsupported and
  // kOctets count as naming a field: the field is there, only its value is refused.
  return answer.find("not found") == std::string::npos &&
         answer.find("has no nested field") == std::string::npos && answer != kBelowKind;
}

// Runs each row through the value access and the has-field query of policy type P, which must
// offer sql_field_value, sql_has_field and type_name as static functions. The row list must not be
// empty, since the last check borrows the path of the first row.
template <class P>
void expect_fields(const P& policy, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(describe(P::sql_field_value(AnyValueRef(policy), row.path)), row.expected)
        << P::type_name() << " " << row.path;
    // The expected answer is derived from the row's text instead of being listed, so the two
    // queries cannot drift apart unnoticed.
    EXPECT_EQ(P::sql_has_field(row.path), names_a_field(row.expected))
        << P::type_name() << " " << row.path;
  }
  // Every policy refuses a value of another type, whatever the path.
  const std::string other;
  EXPECT_EQ(describe(P::sql_field_value(AnyValueRef(other), rows.begin()->path)), "BadParameter")
      << P::type_name();
}

TEST(QosPolicyFields, KindsAreRefusedAndUnknownNamesReported) {
  // Anything below a kind gets the same refusal, however deep the path. The empty path is an
  // ordinary unknown field with an empty name, while ".kind" has a dot and so fails as an empty
  // head of a nested path.
  expect_fields(DurabilityQosPolicy{DurabilityQosPolicyKind::TransientLocal},
                {{"kind", kUnsupported},
                 {"kind.x", kBelowKind},
                 {"kind.a.b", kBelowKind},
                 {"period", not_found("period")},
                 {"period.sec", not_nested("period")},
                 {"", not_found("")},
                 {".kind", not_nested("")}});
  expect_fields(OwnershipQosPolicy{OwnershipQosPolicyKind::Exclusive},
                {{"kind", kUnsupported}, {"kind.x", kBelowKind}, {"value", not_found("value")}});
  expect_fields(DestinationOrderQosPolicy{DestinationOrderQosPolicyKind::BySourceTimestamp},
                {{"kind", kUnsupported}, {"kind.0", kBelowKind}});
  // The partition names are a list of strings: refused as a whole, and its elements cannot be
  // reached by index either.
  expect_fields(PartitionQosPolicy{{"a", "b"}},
                {{"name", kUnsupported}, {"name.0", no_sub_field("0")}});
  expect_fields(DataRepresentationQosPolicy{},
                {{"value", kUnsupported}, {"values", not_found("values")}});
}

TEST(QosPolicyFields, DurationsAreReachedThroughTheirFields) {
  // Read normalised: 3 s + 1.5e9 ns is 4 s 500 ms.
  expect_fields(DeadlineQosPolicy{Duration{3, 1'500'000'000}},
                {{"period", kUnsupported},
                 {"period.sec", "4"},
                 {"period.nanosec", "500000000"},
                 {"period.x", not_found("x")},
                 {"period.sec.x", no_sub_field("x")},
                 {"duration.sec", not_nested("duration")}});
  // A policy of another type is refused before its path is looked at, even when it has a field
  // of that name.
  const DeadlineQosPolicy deadline;
  // The first two paths exist in the lifespan policy being asked, the third in the deadline value
  // being passed; neither kind of match gets past the type check.
  for (std::string_view path : {"duration", "duration.sec", "period.sec"}) {
    EXPECT_EQ(describe(LifespanQosPolicy::sql_field_value(AnyValueRef(deadline), path)),
              "BadParameter")
        << path;
  }
  expect_fields(LatencyBudgetQosPolicy{Duration{0, 7}},
                {{"duration.nanosec", "7"}, {"duration", kUnsupported}});
  // The default lifespan is infinite, and both parts read as 2147483647. That nanosecond part is
  // more than two seconds, yet it is not carried over into the seconds as the 1.5e9 ns above were.
  expect_fields(LifespanQosPolicy{},
                {{"duration.sec", "2147483647"}, {"duration.nanosec", "2147483647"}});
  // Negative seconds keep their sign.
  expect_fields(TimeBasedFilterQosPolicy{Duration{-2, 0}},
                {{"minimum_separation.sec", "-2"}, {"minimum_separation", kUnsupported}});
  // "sec" is valid below lease_duration but not below kind: the head decides which sub-fields
  // exist.
  expect_fields(LivelinessQosPolicy{LivelinessQosPolicyKind::ManualByTopic, Duration{9, 1}},
                {{"kind", kUnsupported},
                 {"kind.sec", kBelowKind},
                 {"lease_duration", kUnsupported},
                 {"lease_duration.sec", "9"},
                 {"lease_duration.nanosec", "1"}});
  // The default blocking time is 100 ms, read as 0 s and 100000000 ns. "maximum" starts like
  // max_blocking_time but is unknown, with or without a sub-field.
  expect_fields(ReliabilityQosPolicy{}, {{"kind", kUnsupported},
                                         {"max_blocking_time.nanosec", "100000000"},
                                         {"max_blocking_time.sec", "0"},
                                         {"kind.sec", kBelowKind},
                                         {"max_blocking_time", kUnsupported},
                                         {"maximum", not_found("maximum")},
                                         {"maximum.sec", not_nested("maximum")}});
}

TEST(QosPolicyFields, IntegersKeepTheirSignAndBooleansAreZeroOrOne) {
  DurabilityServiceQosPolicy service;
  service.service_cleanup_delay = Duration{5, 0};
  service.max_instances = 7;  // max_samples keeps its default -1
  // The history depth cannot be reached: it is neither a sub-field of history_kind, which is
  // refused as a kind, nor a field of its own.
  expect_fields(service, {{"max_samples", "-1"},
                          {"max_instances", "7"},
                          {"max_samples_per_instance", "-1"},
                          {"max_samples_per_instance.x", no_sub_field("x")},
                          {"history_kind", kUnsupported},
                          {"history_kind.depth", kBelowKind},
                          {"history_depth", not_found("history_depth")},
                          {"service_cleanup_delay", kUnsupported},
                          {"service_cleanup_delay.sec", "5"}});
  // The strength is signed, so -5 must not come back as a large positive number.
  expect_fields(OwnershipStrengthQosPolicy{-5}, {{"value", "-5"}, {"value.x", no_sub_field("x")}});
  expect_fields(DataFragQosPolicy{1300}, {{"max_size", "1300"}});
  // The two flags differ, so swapping them in the constructor or in the field access would show.
  expect_fields(PresentationQosPolicy{PresentationQosAccessScopeKind::Group, true, false},
                {{"access_scope", kUnsupported},
                 {"access_scope.x", kBelowKind},
                 {"coherent_access", "1"},
                 {"ordered_access", "0"},
                 {"ordered_access.x", no_sub_field("x")}});
  TypeConsistencyEnforcementQosPolicy consistency;
  // Differs from the default, so the last row shows the stored value and not a fixed answer.
  consistency.force_type_validation = true;
  // The other four flags are defaults: both bounds are ignored (1), while ignore_member_names and
  // prevent_type_widening are off (0).
  expect_fields(consistency, {{"kind", kUnsupported},
                              {"kind.x", kBelowKind},
                              {"ignore_sequence_bounds", "1"},
                              {"ignore_string_bounds", "1"},
                              {"ignore_member_names", "0"},
                              {"prevent_type_widening", "0"},
                              {"force_type_validation", "1"}});
}

TEST(QosPolicyFields, OctetListsHaveTheirOwnRefusal) {
  // The rows are shared by three policies with different contents. The empty topic data gets the
  // same refusal as the filled lists, so the answer depends on the field's type and not on its
  // bytes.
  const std::initializer_list<Row> rows = {
      {"value", kOctets}, {"value.x", no_sub_field("x")}, {"data", not_found("data")}};
  expect_fields(UserDataQosPolicy{{1, 2}}, rows);
  expect_fields(TopicDataQosPolicy{}, rows);
  expect_fields(GroupDataQosPolicy{{3}}, rows);
}

TEST(QosPolicyFields, WriterReliabilityExtension) {
  WriterReliabilityExtensionQosPolicy p;
  // The defaults of this switch and of nack_response_delay come from environment variables, so
  // both are set here to keep the rows independent of the environment.
  p.disable_piggyback_heartbeat = false;
  p.push_mode = true;
  p.nack_response_delay = Duration{0, 250};
  // heartbeat_period and initial_heartbeat_delay keep their defaults of 2 s and 10 ms, the latter
  // read as 10000000 ns. nack_frag_max_retries is a field of the reader's extension policy, so the
  // writer's does not know it.
  expect_fields(p, {{"push_mode", "1"},
                    {"disable_piggyback_heartbeat", "0"},
                    {"heartbeat_period", kUnsupported},
                    {"heartbeat_period.sec", "2"},
                    {"initial_heartbeat_delay.nanosec", "10000000"},
                    {"nack_suppression_duration.sec", "0"},
                    {"nack_response_delay.nanosec", "250"},
                    {"push_mode.x", no_sub_field("x")},
                    {"nack_frag_max_retries", not_found("nack_frag_max_retries")}});
}

// The conversion of fields without sub-fields, in the order the rule tries them.
TEST(SqlLeafValue, ConversionRule) {
  using infrastructure::CharValue;
  using infrastructure::sql_leaf_value;
  using infrastructure::SqlValue;
  // Dereferences the result, so it suits only types that convert; the refused ones below go
  // through describe instead.
  const auto value = [](const auto& v) { return *sql_leaf_value(v); };
  // The largest 64-bit unsigned value, 18446744073709551615, does not fit a signed 64-bit integer,
  // which is why integers are widened to 128 bits.
  EXPECT_EQ(value(std::numeric_limits<std::uint64_t>::max()),
            SqlValue(static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())));
  // The 8-bit integers must come out as numbers, although they are character types underneath on
  // common platforms.
  EXPECT_EQ(value(std::int8_t{-1}), SqlValue(static_cast<__int128>(-1)));
  EXPECT_EQ(value(std::uint8_t{255}), SqlValue(static_cast<__int128>(255)));
  EXPECT_EQ(value(true), SqlValue(static_cast<__int128>(1)));
  // 1.5 is exact in binary, so widening float to double leaves it equal.
  EXPECT_EQ(value(1.5f), SqlValue(1.5));
  // A plain char becomes a character value and not the number 120.
  EXPECT_EQ(value('x'), SqlValue(CharValue{U'x'}));
  EXPECT_EQ(value(std::string("abc")), SqlValue(std::string("abc")));
  // The octet list must be recognised before the general refusal applies; a list of 32-bit
  // integers gets the general text.
  EXPECT_EQ(describe(sql_leaf_value(std::vector<std::uint8_t>{1})), kOctets);
  EXPECT_EQ(describe(sql_leaf_value(std::vector<std::int32_t>{1})), kUnsupported);
  // An optional is refused even when it holds a number that would convert by itself.
  EXPECT_EQ(describe(sql_leaf_value(std::optional<std::uint32_t>(3))), kUnsupported);
  EXPECT_EQ(describe(sql_leaf_value(Duration{})), kUnsupported);
}

}  // namespace
}  // namespace zorvane::infrastructure::qos
