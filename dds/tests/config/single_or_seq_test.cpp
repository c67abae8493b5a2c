// The entity QoS members of profiles: absent, one unnamed record or a list of named records,
// the same for the six kinds, and one message for whatever fails inside.

#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/three_sources.hpp"
#include "config/types/named_qos.hpp"

namespace zorvane::config::types::test {
namespace {

// expect_refused compares the whole message, so the wording of an inner failure must not show
// through in any source.
constexpr std::string_view kSingleOrSeq =
    "data did not match any variant of untagged enum SingleOrSeq";

// One policy of each kind written two ways, and the record that sets it.
template <class Named>
struct EntityKind;

// The primary template has no definition, so a kind added to the type list without a
// specialization fails to compile.
template <>
struct EntityKind<DomainParticipantQosNamed> {
  // Tells whether a named entry of this kind has a topic_filter;
  // TopicFiltersBelongToTopicWriterAndReaderEntries picks its branch by it.
  static constexpr bool kFiltered = false;
  // A bare member without outer braces, so that the tests can splice it into a single record as
  // well as into a named entry.
  static constexpr const char* kPolicy =
      R"("entity_factory": {"autoenable_created_entities": false})";
  static constexpr const char* kBadPolicy = R"("entity_factory": 5)";
  // A participant holds no kind, so none can be written {"X": {}}.
  static constexpr const char* kEmptyMapKind = nullptr;
  // Must build exactly what kPolicy reads as, since the tests compare the two; change them
  // together.
  static void set(DomainParticipantQos& q) { q.entity_factory = EntityFactoryQosPolicy{false}; }
};

// Publisher and subscriber share these cases, which works because set takes the GroupQos that both
// records can be passed as.
struct GroupKind {
  static constexpr bool kFiltered = false;
  static constexpr const char* kPolicy =
      R"("presentation": {"access_scope": "GROUP_PRESENTATION_QOS"})";
  static constexpr const char* kBadPolicy = R"("presentation": 5)";
  // The same kind written as an object whose one key is the kind's name and whose value is an
  // empty map.
  static constexpr const char* kEmptyMapKind =
      R"("presentation": {"access_scope": {"GROUP_PRESENTATION_QOS": {}}})";
  // The two false values are what the members that kPolicy leaves out read as.
  static void set(GroupQos& q) {
    q.presentation = PresentationQosPolicy{PresentationQosAccessScopeKind::Group, false, false};
  }
};
template <>
struct EntityKind<PublisherQosNamed> : GroupKind {};
template <>
struct EntityKind<SubscriberQosNamed> : GroupKind {};

struct EndpointKind {
  static constexpr bool kFiltered = true;
  static constexpr const char* kPolicy = R"("durability": {"kind": "TRANSIENT_DURABILITY_QOS"})";
  // The key is right but the kind is not: the full spelling carries the _DURABILITY_QOS ending, as
  // in kPolicy.
  static constexpr const char* kBadPolicy = R"("durability": {"kind": "VOLATILE"})";
  static constexpr const char* kEmptyMapKind =
      R"("durability": {"kind": {"TRANSIENT_DURABILITY_QOS": {}}})";
  // A template, because topic, writer and reader have their own record types and need only a
  // durability member in common.
  template <class Record>
  static void set(Record& q) {
    q.durability = DurabilityQosPolicy{DurabilityQosPolicyKind::Transient};
  }
};
template <>
struct EntityKind<TopicQosNamed> : EndpointKind {};
template <>
struct EntityKind<DataWriterQosNamed> : EndpointKind {};
template <>
struct EntityKind<DataReaderQosNamed> : EndpointKind {};

// Runs the same cases for each entity kind. Named is the list entry, Record the QoS it carries,
// and K supplies the JSON fragments with the record they stand for.
template <class Named>
class ConfigSingleOrSeq : public ::testing::Test {
 protected:
  using Value = SingleOrSeq<Named>;
  using Record = typename Value::Record;
  using K = EntityKind<Named>;

  static Record with_policy() {
    Record record;
    K::set(record);
    return record;
  }
  // JSON writes the name beside the policies, but the entry keeps the policies in a record of
  // their own under qos.
  static Named entry(std::string name, Record record) {
    Named out;
    out.name = std::move(name);
    out.qos = std::move(record);
    return out;
  }
  static void reads_single(const std::string& json, const Record& record) {
    expect_reads<Value>(json, Value{record});
  }
  // Cases with repeated keys pass Sources::TextAndBuffered, because a value tree would already
  // have dropped one of the two.
  static void reads_list(const std::string& json, const std::vector<Named>& entries,
                         Sources sources = Sources::All) {
    expect_reads<Value>(json, Value{entries}, sources);
  }
  static void refused(const std::string& json, Sources sources = Sources::All) {
    expect_refused<Value>(json, ReadErrorKind::NoVariantMatched, kSingleOrSeq, sources);
  }
};

using Kinds = ::testing::Types<DomainParticipantQosNamed, TopicQosNamed, PublisherQosNamed,
                               SubscriberQosNamed, DataWriterQosNamed, DataReaderQosNamed>;
TYPED_TEST_SUITE(ConfigSingleOrSeq, Kinds);

// Null, the empty record and a list are three different values. An array is tried as one record
// before it is tried as a list, which decides the short cases below.
TYPED_TEST(ConfigSingleOrSeq, NullIsAbsentAndAnythingElseOneRecordFirst) {
  using Record = typename TestFixture::Record;
  using K = typename TestFixture::K;
  const auto absent = read_from_three<typename TestFixture::Value>("null");
  ASSERT_TRUE(absent.has_value());
  EXPECT_TRUE(absent->is_absent());

  TestFixture::reads_single("{}", Record{});
  // An empty array is one record that sets nothing, never an empty list.
  TestFixture::reads_single("[]", Record{});
  Record based;
  based.base_name = "Base";
  // By position the first member of a record is base_name, so this is one record based on "Base"
  // and not a list of names.
  TestFixture::reads_single(R"(["Base"])", based);
  // An object is one unnamed record: its "name" and "topic_filter" are skipped and lost.
  TestFixture::reads_single(fmt::format(R"({{"name": "A", "topic_filter": "x", {}}})", K::kPolicy),
                            TestFixture::with_policy());
}

// An object cannot be the base_name string that a record's array starts with, so these arrays fail
// as one record and are then read as lists.
TYPED_TEST(ConfigSingleOrSeq, ArraysOfObjectsAreNamedRecordsInOrder) {
  using Record = typename TestFixture::Record;
  using K = typename TestFixture::K;
  // Reading does not resolve the base: entry B keeps only the name "A" and gets none of A's
  // policies.
  Record derived;
  derived.base_name = "A";
  TestFixture::reads_list(
      fmt::format(R"([{{"name": "A", {}}}, {{"base_name": "A", "name": "B"}}])", K::kPolicy),
      {TestFixture::entry("A", TestFixture::with_policy()), TestFixture::entry("B", derived)});
  // Repeated names are all kept.
  TestFixture::reads_list(
      R"([{"name": "A"}, {"name": "A", "base_name": "A"}, {"name": "A"}])",
      {TestFixture::entry("A", {}), TestFixture::entry("A", derived), TestFixture::entry("A", {})});
  // Keys of neither the entry nor the record are ignored, whatever they hold.
  TestFixture::reads_list(R"([{"name": "A", "comment": {"x": [1, 2]}, "Name": 5}])",
                          {TestFixture::entry("A", {})});
}

TYPED_TEST(ConfigSingleOrSeq, EveryInnerFailureHasTheOneMessage) {
  using K = typename TestFixture::K;
  // The cases cover scalars, entries whose name is missing or no string, entries that are no
  // objects, and a base_name of the wrong type. One bad entry refuses the whole list, as in
  // [{"name": "A"}, 5]. An entry cannot be written as an array either, although a single record
  // can.
  for (const char* json : {
           R"(5)",
           R"("A")",
           R"(true)",
           R"([{"base_name": "A"}])",
           R"([{"name": null}])",
           R"([{"name": 5}])",
           R"([{"name": "A"}, 5])",
           R"([{"name": "A"}, ["B"]])",
           R"({"base_name": 5})",
           R"([{"name": "A", "base_name": 5}])",
           R"([{"topic_filter": "x"}])",
           R"([[], {"name": "A"}])",
       }) {
    TestFixture::refused(json);
  }
  // A policy its reader refuses, in the single record and in an entry.
  TestFixture::refused(fmt::format("{{{}}}", K::kBadPolicy));
  // Doubled braces are fmt's escape for literal ones; for a participant this gives [{"name": "A",
  // "entity_factory": 5}].
  TestFixture::refused(fmt::format(R"([{{"name": "A", {}}}])", K::kBadPolicy));
  // Repeated keys in an entry, which only text and buffered copies can hold.
  TestFixture::refused(R"([{"name": "A", "name": "B"}])", Sources::TextAndBuffered);
  // The repeated key belongs to the record inside the entry this time, not to the entry itself,
  // and is refused all the same.
  TestFixture::refused(R"([{"name": "A", "base_name": "A", "base_name": "B"}])",
                       Sources::TextAndBuffered);
}

TYPED_TEST(ConfigSingleOrSeq, TopicFiltersBelongToTopicWriterAndReaderEntries) {
  using K = typename TestFixture::K;
  using Named = TypeParam;
  // The branch must be chosen at compile time: it assigns topic_filter, which the unfiltered entry
  // types do not have.
  if constexpr (K::kFiltered) {
    Named filtered = TestFixture::entry("A", {});
    filtered.topic_filter = "Square*";
    TestFixture::reads_list(R"([{"topic_filter": "Square*", "name": "A"}])", {filtered});
    // A null filter counts as absent, unlike a null name, which is refused.
    TestFixture::reads_list(R"([{"name": "A", "topic_filter": null}])",
                            {TestFixture::entry("A", {})});
    TestFixture::refused(R"([{"name": "A", "topic_filter": 5}])");
    TestFixture::refused(R"([{"name": "A", "topic_filter": "x", "topic_filter": "y"}])",
                         Sources::TextAndBuffered);
  } else {
    // Here it is one more key that the entry does not know.
    TestFixture::reads_list(R"([{"name": "A", "topic_filter": {"any": 5}}])",
                            {TestFixture::entry("A", {})});
  }
}

// The same fragment is accepted in a list entry and refused in a single record, so the two paths
// must not be merged without keeping this difference.
TYPED_TEST(ConfigSingleOrSeq, KindsMayBeEmptyMapsInNamedEntriesOnly) {
  using K = typename TestFixture::K;
  // The participant has a null fragment, so for that kind the test checks nothing.
  if constexpr (K::kEmptyMapKind != nullptr) {
    TestFixture::reads_list(fmt::format(R"([{{"name": "A", {}}}])", K::kEmptyMapKind),
                            {TestFixture::entry("A", TestFixture::with_policy())});
    TestFixture::refused(fmt::format("{{{}}}", K::kEmptyMapKind));
  }
}

TEST(ConfigSingleOrSeqText, SyntaxErrorsKeepTheirOwnMessage) {
  // Read from text alone: read_from_three would also hand this to nlohmann's parse, which throws
  // on malformed JSON.
  const auto read = read_json_text<SingleOrSeq<DataWriterQosNamed>>(R"([{"name": "A",}])");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, ReadErrorKind::Syntax);
  // Columns count from one and point at the brace after the comma: the comma is character 14 of
  // the text, the brace character 15.
  EXPECT_EQ(read.error().text(), "trailing comma at line 1 column 15");
}

}  // namespace
}  // namespace zorvane::config::types::test
