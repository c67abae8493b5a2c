// Filter field access of the builtin topic samples: the fields each record names, which of them
// yield values, how dotted paths reach into the policies, GUID and keys, and the error texts.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "infrastructure/sql_value.hpp"

namespace zorvane::builtin::topic {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsResult;
using infrastructure::Duration;
using infrastructure::SqlValue;

// A result as comparable text: integers in decimal, strings quoted, errors in their diagnostic
// form.
std::string describe(const DdsResult<SqlValue>& r) {
  // The error case comes first because `*r` holds a value only on success. Its debug form is what
  // the constants below spell out: `Error("...")` with the message in quotes, or a bare
  // `BadParameter`.
  if (!r) return r.error().debug_string();
  // The quotes keep text and numbers apart: a string 1 becomes '1' and cannot pass for the integer
  // 1.
  if (const auto* s = std::get_if<std::string>(&*r)) return "'" + *s + "'";
  // Integers arrive as `__int128` and are narrowed for printing. The rows stay well inside `long
  // long`; the largest expected value is 2147483647.
  if (const auto* i = std::get_if<__int128>(&*r))
    return fmt::format("{}", static_cast<long long>(*i));
  // No row expects this text, so a result of another kind fails its comparison instead of slipping
  // through.
  return "unexpected variant";
}

// Answer for a path that does name a field, but one with no comparable value: a whole policy, an
// enum kind, a GUID or a key. Such a path still counts as known to has-field.
constexpr const char* kUnsupported = "Error(\"Unsupported field type for SQL queries\")";
// Octet lists have a refusal of their own, so `user_data.value` and `user_data` differ in their
// answers.
constexpr const char* kOctets = "Error(\"Vec<u8> field type not supported in SQL queries\")";
// Expected when the last part of a path is unknown. Just that part is quoted: `deadline.period.x`
// answers with 'x', not with the whole path.
std::string not_found(std::string_view name) {
  return "Error(\"Field '" + std::string(name) + "' not found\")";
}
// Expected when the unknown name is followed by more path. The head is quoted and the rest
// dropped: `nosuch.sec` answers with 'nosuch'.
std::string not_nested(std::string_view head) {
  return "Error(\"Field '" + std::string(head) + "' not found or not a nested type\")";
}
// Expected when a known field has nothing below it. The whole remainder is quoted, dots included:
// `type_name.a.b` answers with 'a.b'.
std::string no_sub_field(std::string_view rest) {
  return "Error(\"Type has no nested field '" + std::string(rest) + "'\")";
}

// One path and the exact text that `describe` must give for it. `path` is a view, so a row needs a
// name that outlives it; the tables use literals.
struct Row {
  std::string_view path;
  std::string expected;
};

// This text quotes no part of the path, so `durability.kind.x` and `liveliness.kind.sec` get the
// same answer.
constexpr const char* kBelowKind = "Error(\"Enum/Union types do not support field access\")";

// Derives the has-field answer from the error text. "not found" covers the texts of both
// `not_found` and `not_nested`, the second search covers `no_sub_field`, and the enum text is
// compared whole. Values and the two refusals `kUnsupported` and `kOctets` match none of these, so
// `deadline` names a field although it yields no value. A new kind of unknown-name text must be
// added here, or its rows would demand a true has-field.
bool names_a_field(const std::string& answer) {
  return answer.find("not found") == std::string::npos &&
         answer.find("has no nested field") == std::string::npos && answer != kBelowKind;
}

// Checks each row's answer, and that has-field is true for exactly the rows that name a field.
template <class R>
void expect_fields(const R& record, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // The path is streamed into the failure message, since all rows share this one line.
    EXPECT_EQ(describe(R::sql_field_value(AnyValueRef(record), row.path)), row.expected)
        << row.path;
    // The flag comes from the expected text and not from the actual answer, so a wrong answer
    // cannot drag this check along with it.
    EXPECT_EQ(R::sql_has_field(row.path), names_a_field(row.expected)) << row.path;
  }
}

// The entity kind 0x02 is what the row `endpoint_guid.entity_id.entity_kind.0` reads as "2"; the
// prefix and entity key are refused as a whole.
types::Guid writer_guid() {
  types::Guid g;
  g.prefix = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  g.entity_id.entity_key = {0, 0, 1};
  g.entity_id.entity_kind.value = 0x02;
  return g;
}

// The record behind `endpoint_rows`, whose expected texts repeat the values set here: the period
// {1, 2} gives sec "1" and nanosec "2", and `coherent_access` gives "1". Rows such as
// `presentation.ordered_access` and `liveliness.lease_duration.sec` read members left at their
// defaults. Change a value here and its row must follow.
PublicationBuiltinTopicData publication() {
  PublicationBuiltinTopicData p;
  p.endpoint_guid = writer_guid();
  p.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(p.endpoint_guid);
  p.topic_name = "Square";
  p.type_name = "ShapeType";
  p.deadline.period = Duration{1, 2};
  // A negative strength shows that the sign survives the way through `__int128` to "-3".
  p.ownership_strength.value = -3;
  p.presentation.coherent_access = true;
  p.user_data.value = {1, 2};
  // Engages the optional, so the `key_hash` row is refused with a value present.
  // `EachRecordKnowsExactlyItsFieldNames` asks for the same name on a record where it is empty.
  p.key_hash.emplace();
  // Even with a number inside, this optional is expected to be refused, unlike the plain integer
  // `data_frag.max_size` next to it.
  p.type_max_size_serialized = 64;
  p.data_frag.max_size = 1024;
  return p;
}

// Rows that both endpoint kinds answer alike.
std::vector<Row> endpoint_rows() {
  // The rows assume a record filled by `publication()`, so a test that uses them must start from
  // it. They go through each way a path can end: at a value, at a refused field, below a field
  // without parts, at an unknown last name, and at an unknown head. The last row shows that names
  // are matched with their case.
  return {
      {"topic_name", "'Square'"},
      {"type_name", "'ShapeType'"},
      {"topic_name.x", no_sub_field("x")},
      {"type_name.a.b", no_sub_field("a.b")},
      {"key", kUnsupported},
      {"key.value", kUnsupported},
      {"key.value.x", no_sub_field("x")},
      {"key.other", not_found("other")},
      {"participant_key.value", kUnsupported},
      {"endpoint_guid", kUnsupported},
      {"endpoint_guid.prefix", kUnsupported},
      {"endpoint_guid.entity_id.entity_kind.0", "2"},
      {"endpoint_guid.entity_id.entity_key.x", no_sub_field("x")},
      {"deadline", kUnsupported},
      {"deadline.period.sec", "1"},
      {"deadline.period.nanosec", "2"},
      {"deadline.period", kUnsupported},
      {"deadline.period.x", not_found("x")},
      {"durability.kind", kUnsupported},
      {"durability.kind.x", kBelowKind},
      {"liveliness.kind.sec", kBelowKind},
      {"liveliness.lease_duration.sec", "2147483647"},
      {"presentation.coherent_access", "1"},
      {"presentation.ordered_access", "0"},
      {"user_data", kUnsupported},
      {"user_data.value", kOctets},
      {"topic_data.value", kOctets},
      {"group_data.value", kOctets},
      {"partition.name", kUnsupported},
      {"data_representation.value", kUnsupported},
      {"type_identifier", kUnsupported},
      {"type_object.x", no_sub_field("x")},
      {"type_information.x", no_sub_field("x")},
      {"unicast_locator_list", kUnsupported},
      {"multicast_locator_list.0", no_sub_field("0")},
      {"nosuch", not_found("nosuch")},
      {"nosuch.sec", not_nested("nosuch")},
      {"Topic_name", not_found("Topic_name")},
  };
}

TEST(PublicationFields, PathsAndAnswers) {
  std::vector<Row> rows = endpoint_rows();
  // Writer-only fields, then two reader-only names, which must be unknown here. Asked alone such a
  // name gives the `not_found` text, followed by more path the `not_nested` one. The lifespan,
  // blocking time, sample limit and heartbeat values are defaults, as `publication()` does not set
  // them.
  rows.insert(rows.end(), {
                              {"ownership_strength", kUnsupported},
                              {"ownership_strength.value", "-3"},
                              {"lifespan.duration.sec", "2147483647"},
                              {"reliability.max_blocking_time.nanosec", "100000000"},
                              {"durability_service.max_samples", "-1"},
                              {"durability_service.history_kind", kUnsupported},
                              {"durability_service.history_kind.depth", kBelowKind},
                              {"key_hash", kUnsupported},
                              {"key_hash.x", no_sub_field("x")},
                              {"type_max_size_serialized", kUnsupported},
                              {"type_max_size_serialized.x", no_sub_field("x")},
                              {"data_frag.max_size", "1024"},
                              {"writer_reliability_extension", kUnsupported},
                              {"writer_reliability_extension.push_mode", "1"},
                              {"writer_reliability_extension.heartbeat_period.sec", "2"},
                              {"time_based_filter", not_found("time_based_filter")},
                              {"reader_reliability_extension.nack_frag_max_retries",
                               not_nested("reader_reliability_extension")},
                          });
  expect_fields(publication(), rows);
}

TEST(SubscriptionFields, PathsAndAnswers) {
  SubscriptionBuiltinTopicData s;
  // Assigning through the base reference copies just the endpoint part shared by both kinds. The
  // shared rows therefore hold for this record too, while the writer-only values of the
  // publication are left behind and the reader's own members are set below.
  static_cast<EndpointBuiltinTopicData&>(s) = publication();
  s.time_based_filter.minimum_separation = Duration{0, 9};
  s.reader_reliability_extension.nack_frag_max_retries = 4;
  s.type_consistency_enforcement.prevent_type_widening = true;
  std::vector<Row> rows = endpoint_rows();
  // The reader's own fields, followed by the mirror image of the publication test: names that just
  // a writer's sample has.
  rows.insert(rows.end(),
              {
                  {"time_based_filter.minimum_separation.nanosec", "9"},
                  {"reliability.kind", kUnsupported},
                  {"reliability.max_blocking_time.nanosec", "100000000"},
                  {"reader_reliability_extension.nack_frag_max_retries", "4"},
                  {"reader_reliability_extension.heartbeat_response_delay.nanosec", "80000000"},
                  {"type_consistency_enforcement.prevent_type_widening", "1"},
                  {"type_consistency_enforcement.kind", kUnsupported},
                  // Writer-only names are unknown on a reader's sample.
                  {"lifespan", not_found("lifespan")},
                  {"lifespan.duration.sec", not_nested("lifespan")},
                  {"ownership_strength.value", not_nested("ownership_strength")},
                  {"durability_service", not_found("durability_service")},
                  {"key_hash", not_found("key_hash")},
                  {"data_frag.max_size", not_nested("data_frag")},
                  {"writer_reliability_extension", not_found("writer_reliability_extension")},
              });
  expect_fields(s, rows);
}

// Every field of each endpoint record is known by name (refused or not, never "not found"), and
// the other kind's fields are not.
TEST(EndpointFields, EachRecordKnowsExactlyItsFieldNames) {
  // One field name and, for each of the two records, whether that record knows it.
  struct Name {
    std::string_view name;
    bool publication;
    bool subscription;
  };
  // A name marked false on one side is marked true on the other, so each one-sided row also checks
  // that the other record rejects it. A field added to a record needs a row here to be covered.
  const Name names[] = {
      {"key", true, true},
      {"participant_key", true, true},
      {"endpoint_guid", true, true},
      {"topic_name", true, true},
      {"type_name", true, true},
      {"durability", true, true},
      {"durability_service", true, false},
      {"deadline", true, true},
      {"latency_budget", true, true},
      {"liveliness", true, true},
      {"reliability", true, true},
      {"lifespan", true, false},
      {"user_data", true, true},
      {"ownership", true, true},
      {"ownership_strength", true, false},
      {"destination_order", true, true},
      {"time_based_filter", false, true},
      {"presentation", true, true},
      {"partition", true, true},
      {"topic_data", true, true},
      {"group_data", true, true},
      {"key_hash", true, false},
      {"type_max_size_serialized", true, false},
      {"data_representation", true, true},
      {"type_identifier", true, true},
      {"type_object", true, true},
      {"type_information", true, true},
      {"unicast_locator_list", true, true},
      {"multicast_locator_list", true, true},
      {"writer_reliability_extension", true, false},
      {"reader_reliability_extension", false, true},
      {"type_consistency_enforcement", false, true},
      {"data_frag", true, false},
  };
  // Default records are enough, because whether a name is known must not depend on the values. The
  // optional fields are empty here and must still be known.
  const PublicationBuiltinTopicData p;
  const SubscriptionBuiltinTopicData s;
  for (const Name& n : names) {
    EXPECT_EQ(PublicationBuiltinTopicData::sql_has_field(n.name), n.publication) << n.name;
    EXPECT_EQ(SubscriptionBuiltinTopicData::sql_has_field(n.name), n.subscription) << n.name;
    const std::string on_p =
        describe(PublicationBuiltinTopicData::sql_field_value(AnyValueRef(p), n.name));
    const std::string on_s =
        describe(SubscriptionBuiltinTopicData::sql_field_value(AnyValueRef(s), n.name));
    // Both entry points are held to the same table: has-field above, and here the text that the
    // value lookup really gave.
    EXPECT_EQ(names_a_field(on_p), n.publication) << n.name << ": " << on_p;
    EXPECT_EQ(names_a_field(on_s), n.subscription) << n.name << ": " << on_s;
  }
  // Has-field takes whole paths as well. `durability.kind` is known although its value is refused,
  // while `type_name.x` reaches below a field that has no parts.
  EXPECT_TRUE(PublicationBuiltinTopicData::sql_has_field("durability.kind"));
  EXPECT_TRUE(SubscriptionBuiltinTopicData::sql_has_field("durability.kind"));
  EXPECT_FALSE(PublicationBuiltinTopicData::sql_has_field("type_name.x"));
}

TEST(ParticipantFields, PathsAndAnswers) {
  ParticipantBuiltinTopicData p;
  // The members are filled, yet every row below expects an error text: neither the key nor the
  // octets can be used as a value, whatever they hold.
  p.key.value = {1, 2, 3};
  p.user_data.value = {9};
  expect_fields(p, {
                       {"key", kUnsupported},
                       {"key.value", kUnsupported},
                       {"key.value.x", no_sub_field("x")},
                       {"key.other", not_found("other")},
                       {"user_data", kUnsupported},
                       {"user_data.value", kOctets},
                       {"user_data.value.x", no_sub_field("x")},
                       {"topic_name", not_found("topic_name")},
                       {"participant_key.value", not_nested("participant_key")},
                   });
}

TEST(BuiltinFields, ASampleOfAnotherTypeIsABadParameter) {
  const SubscriptionBuiltinTopicData s;
  const PublicationBuiltinTopicData p;
  const ParticipantBuiltinTopicData participant;
  // Both records have a `topic_name`, so the error can come from the type of the sample alone.
  EXPECT_EQ(describe(PublicationBuiltinTopicData::sql_field_value(AnyValueRef(s), "topic_name")),
            "BadParameter");
  EXPECT_EQ(describe(SubscriptionBuiltinTopicData::sql_field_value(AnyValueRef(p), "topic_name")),
            "BadParameter");
  EXPECT_EQ(describe(ParticipantBuiltinTopicData::sql_field_value(AnyValueRef(p), "key")),
            "BadParameter");
  // A base-class view of a publication is not a publication sample.
  const EndpointBuiltinTopicData& base = p;
  // The object behind `base` is a full publication, but the lookup goes by the type that the
  // reference was made from.
  EXPECT_EQ(describe(PublicationBuiltinTopicData::sql_field_value(AnyValueRef(base), "topic_name")),
            "BadParameter");
  // The participant has no field `value`, yet the answer is not the "not found" text: the sample's
  // type is checked before the name.
  EXPECT_EQ(
      describe(ParticipantBuiltinTopicData::sql_field_value(AnyValueRef(participant.key), "value")),
      "BadParameter");
}

}  // namespace
}  // namespace zorvane::builtin::topic
