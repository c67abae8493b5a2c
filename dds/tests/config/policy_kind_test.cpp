// The ten kinds: every spelling in both of its shapes, and what each wrong shape gives.

#include <cstddef>
#include <string>
#include <vector>

#include "config/three_sources.hpp"
#include "config/types/kind_policies.hpp"
#include "config/types/multi_field_policies.hpp"
#include "config/types/value_policies.hpp"

namespace zorvane::config::types::test {
namespace {

// Checks how kinds are read from JSON, either as a plain string or as an object whose single key
// is the spelling and whose value is null. check_kind walks the spelling table of a kind, takes
// each index as the enum value, and builds the expected error text from the same table. The later
// tests don't rely on that builder: they write messages out in full, and cover named records,
// kinds inside policies and conversion to runtime kinds. This helper lowers ASCII letters only, to
// make a spelling that differs from a known one just in case.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

// Needs at least two spellings, enum values that count up from 0 in table order, and a first
// spelling containing a capital letter, since its lower-case form must be unknown.
template <class Kind>
void check_kind() {
  const auto& spellings = KindSpellings<Kind>::value;
  std::string expected;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    const std::string spelling(spellings[i]);
    // Ties the table to the enum: reordering one without the other makes the reads below return
    // the wrong kind.
    const Kind kind = static_cast<Kind>(i);
    expect_reads<Kind>('"' + spelling + '"', kind);
    expect_reads<Kind>(R"({")" + spelling + R"(": null})", kind);
    // The key alone isn't enough; its value must be null. An empty object is refused as well,
    // since no named record is open here.
    expect_refused<Kind>(R"({")" + spelling + R"(": 1})", ReadErrorKind::InvalidType,
                         "invalid type: integer `1`, expected null");
    expect_refused<Kind>(R"({")" + spelling + R"(": {}})", ReadErrorKind::InvalidType,
                         "invalid type: map, expected null");
    // Two spellings are joined as `A` or `B`, while longer tables use commas and get "one of" in
    // front after the loop, giving one of `A`, `B`, `C`.
    if (i > 0) expected += spellings.size() == 2 ? " or " : ", ";
    expected += "`" + spelling + "`";
  }
  if (spellings.size() > 2) expected = "one of " + expected;
  const std::string first(spellings[0]);
  expect_refused<Kind>('"' + lower(first) + '"', ReadErrorKind::UnknownVariant,
                       "unknown variant `" + lower(first) + "`, expected " + expected);
  // The space after the opening quote is part of the key, so this checks that spellings aren't
  // trimmed.
  expect_refused<Kind>(R"({" )" + first + R"(": null})", ReadErrorKind::UnknownVariant,
                       "unknown variant ` " + first + "`, expected " + expected);
  // No key and two keys give the same error. With two, both spellings are valid, so the count
  // alone is the reason.
  expect_refused<Kind>("{}", ReadErrorKind::InvalidValue,
                       "invalid value: map, expected map with a single key");
  expect_refused<Kind>(
      R"({")" + first + R"(": null, ")" + std::string(spellings[1]) + R"(": null})",
      ReadErrorKind::InvalidValue, "invalid value: map, expected map with a single key");
  // The number 0 is refused although it is the value of the first enumerator: kinds are read by
  // spelling, not by number.
  const std::vector<std::pair<std::string, std::string>> not_kinds = {
      {"0", "integer `0`"}, {"null", "null"}, {"true", "boolean `true`"}, {"[]", "sequence"}};
  for (const auto& [json, found] : not_kinds) {
    expect_refused<Kind>(json, ReadErrorKind::InvalidType,
                         "invalid type: " + found + ", expected string or map");
  }
}

// A new kind needs a line here, as the helper knows only the type it is called with.
TEST(ConfigKind, EverySpellingOfEveryKindAndEachWrongShape) {
  check_kind<HistoryQosPolicyKind>();
  check_kind<OwnershipQosPolicyKind>();
  check_kind<PresentationQosAccessScopeKind>();
  check_kind<ReliabilityQosPolicyKind>();
  check_kind<LivelinessQosPolicyKind>();
  check_kind<DurabilityQosPolicyKind>();
  check_kind<DestinationOrderQosPolicyKind>();
  check_kind<LifespanReferenceQosPolicyKind>();
  check_kind<DataRepresentationId>();
  check_kind<TypeConsistencyKind>();
}

// The literal texts catch a changed table, which check_kind can't, because it takes its
// expectations from that table. Shortened forms such as KEEP_LAST are not accepted.
TEST(ConfigKind, UnknownSpellingsListEveryKnownOne) {
  expect_refused<HistoryQosPolicyKind>(
      R"("KEEP_LAST")", ReadErrorKind::UnknownVariant,
      "unknown variant `KEEP_LAST`, expected `KEEP_LAST_HISTORY_QOS` or `KEEP_ALL_HISTORY_QOS`");
  expect_refused<DurabilityQosPolicyKind>(
      R"("VOLATILE")", ReadErrorKind::UnknownVariant,
      "unknown variant `VOLATILE`, expected one of `VOLATILE_DURABILITY_QOS`, "
      "`TRANSIENT_LOCAL_DURABILITY_QOS`, `TRANSIENT_DURABILITY_QOS`, "
      "`PERSISTENT_DURABILITY_QOS`");
  // The two source-and-reception kinds share no spelling.
  expect_refused<DestinationOrderQosPolicyKind>(
      R"("BY_SOURCE")", ReadErrorKind::UnknownVariant,
      "unknown variant `BY_SOURCE`, expected `BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS` or "
      "`BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS`");
  expect_refused<LifespanReferenceQosPolicyKind>(
      R"("BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS")", ReadErrorKind::UnknownVariant,
      "unknown variant `BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS`, expected `BY_SOURCE` or "
      "`BY_RECEPTION`");
  // Escapes are decoded before the comparison.
  expect_reads<ReliabilityQosPolicyKind>(R"("\u0052ELIABLE_RELIABILITY_QOS")",
                                         ReliabilityQosPolicyKind::Reliable);
}

// {"X": {}} is a kind only inside a named entity QoS record.
TEST(ConfigKind, EmptyMapStandsForNullOnlyInANamedRecord) {
  const std::string json = R"({"kind": {"TRANSIENT_DURABILITY_QOS": {}}})";
  // The tree and the buffer are made once, outside the loop, so they outlive the sources built on
  // them.
  const nlohmann::json tree = nlohmann::json::parse(json);
  const auto buffered = buffer_json_text(json);
  ASSERT_TRUE(buffered.has_value());
  for (const bool named : {false, true}) {
    // New sources for each pass, so nothing left behind by the unnamed reads can affect the named
    // ones.
    JsonTextSource text(json);
    ValueTreeSource from_tree(tree);
    BufferedSource from_buffer(*buffered);
    for (ValueSource* source :
         std::initializer_list<ValueSource*>{&text, &from_tree, &from_buffer}) {
      // The scope has to stay alive during the read. Being an optional inside the loop body, it
      // opens only in the named pass and closes before the next source is used.
      std::optional<ValueSource::NamedRecordScope> scope;
      if (named) scope.emplace(*source);
      const auto read = deserialize<DurabilityQosPolicy>(*source);
      if (named) {
        ASSERT_TRUE(read.has_value()) << read.error().text();
        EXPECT_EQ(read->kind, DurabilityQosPolicyKind::Transient);
      } else {
        // The same text must fail here, which shows that the scope makes the difference and not
        // the source.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message, "invalid type: map, expected null");
      }
    }
  }
}

TEST(ConfigKind, KindMembersOfRecords) {
  expect_reads<OwnershipQosPolicy>(R"(["EXCLUSIVE_OWNERSHIP_QOS"])",
                                   {OwnershipQosPolicyKind::Exclusive});
  // The misspelt key is skipped, so the policy keeps its default kind instead of failing.
  expect_reads<OwnershipQosPolicy>(R"({"kinds": "EXCLUSIVE_OWNERSHIP_QOS"})", {});
  // Null doesn't mean "left out" for this member, unlike the optional kind of a reliability
  // policy.
  expect_refused<HistoryQosPolicy>(R"({"kind": null})", ReadErrorKind::InvalidType,
                                   "invalid type: null, expected string or map");
  expect_refused<DurabilityQosPolicy>(
      R"({"kind": "VOLATILE_DURABILITY_QOS", "kind": "PERSISTENT_DURABILITY_QOS"})",
      ReadErrorKind::DuplicateField, "duplicate field `kind`", Sources::TextAndBuffered);
  expect_refused<LifespanReferenceQosPolicy>(R"(["BY_SOURCE", "BY_RECEPTION"])",
                                             ReadErrorKind::InvalidLength,
                                             "invalid length 2, expected fewer elements in array");
  using Id = DataRepresentationId;
  // The list keeps its written order, with XCDR2 first although it comes last in the spelling
  // table.
  expect_reads<DataRepresentationQosPolicy>(
      R"({"value": ["XCDR2_DATA_REPRESENTATION", "XCDR_DATA_REPRESENTATION"]})",
      {{Id::Xcdr2DataRepresentation, Id::XcdrDataRepresentation}});
  // One unknown entry refuses the whole list; the valid one before it isn't returned.
  expect_refused<DataRepresentationQosPolicy>(
      R"({"value": ["XCDR_DATA_REPRESENTATION", "XCDR2"]})", ReadErrorKind::UnknownVariant,
      "unknown variant `XCDR2`, expected one of `XCDR_DATA_REPRESENTATION`, "
      "`XML_DATA_REPRESENTATION`, `XCDR2_DATA_REPRESENTATION`");
}

// History conversion also takes a depth, because the runtime's keep-last kind carries it: KeepLast
// with 7 becomes keep_last(7), while KeepAll with 7 is still keep-all.
TEST(ConfigKind, RuntimeKindIsTheOneAtTheSamePosition) {
  namespace rt = infrastructure::qos;
  EXPECT_EQ(to_runtime(ReliabilityQosPolicyKind::BestEffort),
            rt::ReliabilityQosPolicyKind::BestEffort);
  EXPECT_EQ(to_runtime(ReliabilityQosPolicyKind::Reliable), rt::ReliabilityQosPolicyKind::Reliable);
  EXPECT_EQ(to_runtime(LifespanReferenceQosPolicyKind::ByReceptionTimestamp),
            rt::LifespanReferenceQosPolicyKind::ByReceptionTimestamp);
  EXPECT_EQ(to_runtime(HistoryQosPolicyKind::KeepLast, 7), rt::HistoryQosPolicyKind::keep_last(7));
  EXPECT_TRUE(to_runtime(HistoryQosPolicyKind::KeepAll, 7).is_keep_all());
}

}  // namespace
}  // namespace zorvane::config::types::test
