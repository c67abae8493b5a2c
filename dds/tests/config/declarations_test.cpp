// The declaration records: their two forms, the domain id in its spellings, and the errors
// that name what is missing or wrong.

#include <string>

#include "config/three_sources.hpp"
#include "config/types/declarations.hpp"

namespace zorvane::config::types::test {
namespace {

// Expected for domain ids that are neither an integer within 32 bits nor a string. The view covers
// a whole literal, so data() is null-terminated and can stand in the const char* error column
// below.
constexpr std::string_view kNoIdVariant =
    "data did not match any variant of untagged enum IntOrString";

// A domain id has two shapes, and the shape picks the error. Text goes through a decimal parse
// that names its own failure, while a value of another shape gets the general message. So
// "2147483648" in quotes is too large for the target type, but the bare number 2147483648 matches
// no variant.
TEST(DeclarationDomainId, NumbersAndDecimalTextReadOthersAreRefused) {
  struct Case {
    const char* json;
    // Compared only for rows that read; refused rows carry nullopt as a filler.
    std::optional<std::int32_t> id;
    const char* error;  // null when it reads
  };
  // A null id and a missing one both read as nullopt, and a sign is accepted in text, so "+7"
  // gives 7. Blanks are not trimmed: " 7" fails on its first character.
  const Case cases[] = {
      {R"({"name": "D", "domain_id": 7})", 7, nullptr},
      {R"({"name": "D", "domain_id": "7"})", 7, nullptr},
      {R"({"name": "D", "domain_id": "+7"})", 7, nullptr},
      {R"({"name": "D", "domain_id": -1})", -1, nullptr},
      {R"({"name": "D", "domain_id": null})", std::nullopt, nullptr},
      {R"({"name": "D"})", std::nullopt, nullptr},
      {R"({"name": "D", "domain_id": "7a"})", std::nullopt, "invalid digit found in string"},
      {R"({"name": "D", "domain_id": " 7"})", std::nullopt, "invalid digit found in string"},
      {R"({"name": "D", "domain_id": ""})", std::nullopt, "cannot parse integer from empty string"},
      {R"({"name": "D", "domain_id": "2147483648"})", std::nullopt,
       "number too large to fit in target type"},
      {R"({"name": "D", "domain_id": "-2147483649"})", std::nullopt,
       "number too small to fit in target type"},
      {R"({"name": "D", "domain_id": 7.5})", std::nullopt, kNoIdVariant.data()},
      {R"({"name": "D", "domain_id": true})", std::nullopt, kNoIdVariant.data()},
      {R"({"name": "D", "domain_id": 2147483648})", std::nullopt, kNoIdVariant.data()},
      {R"({"name": "D", "domain_id": [7]})", std::nullopt, kNoIdVariant.data()},
  };
  for (const Case& c : cases) {
    const auto read = read_from_three<Domain>(c.json);
    if (c.error == nullptr) {
      // The assertion has to come before the dereference below, since a failed read holds no
      // record. It also ends the whole test, so rows after a failing one are not tried.
      ASSERT_TRUE(read) << c.json << ": " << read.error().text();
      EXPECT_EQ(read->domain_id, c.id) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().message, c.error) << c.json;
    }
  }
}

// In the array form members go by position. Trailing places such as the domain id may be left out,
// but the null for a writer's third member has to be written: ["W", "T", null] reads and ["W",
// "T"] is refused.
TEST(DeclarationArrayForm, ShortestArraysReadShorterOnesNameTheirRecord) {
  expect_reads<Domain>(R"(["D"])", Domain{.name = "D"});
  expect_reads<Domain>(R"(["D", 3])", Domain{.name = "D", .domain_id = 3});
  expect_reads<DataWriterDecl>(R"(["W", "T", null])",
                               DataWriterDecl{.name = "W", .topic_ref = "T"});
  expect_reads<ParticipantDecl>(R"(["P", "Lib::Dom", null])",
                                ParticipantDecl{.name = "P", .domain_ref = "Lib::Dom"});
  expect_reads<PublisherDecl>(R"(["Pub", null])", PublisherDecl{.name = "Pub"});
  expect_reads<RegisterType>(R"(["R", "T"])", RegisterType{"R", "T"});

  struct Case {
    const char* json;
    const char* message;
  };
  // The record argument is there only for its type, which decltype turns into the template
  // argument of expect_refused. Its value is never used, so callers pass a default-constructed
  // one.
  auto refused = [](auto record, const Case& c) {
    using Record = decltype(record);
    expect_refused<Record>(c.json, ReadErrorKind::InvalidLength, c.message);
  };
  refused(DataWriterDecl{},
          {R"(["W", "T"])", "invalid length 2, expected struct DataWriterDecl with 3 elements"});
  refused(DataReaderDecl{},
          {R"(["R"])", "invalid length 1, expected struct DataReaderDecl with 3 elements"});
  refused(TopicDecl{},
          {R"(["T", "R"])", "invalid length 2, expected struct TopicDecl with 3 elements"});
  refused(SubscriberDecl{},
          {R"(["S"])", "invalid length 1, expected struct SubscriberDecl with 3 elements"});
  // The message counts the members of the full form, not the fewest that will do: it says 5,
  // although three elements are enough in the participant that reads above.
  refused(ParticipantDecl{}, {R"(["P", "L::D"])",
                              "invalid length 2, expected struct ParticipantDecl with 5 elements"});
  refused(RegisterType{},
          {R"(["R"])", "invalid length 1, expected struct RegisterType with 2 elements"});
  // An empty array is a length error too, with length 0, and not a missing field as it would be in
  // the object form.
  refused(DomainLibrary{},
          {R"([])", "invalid length 0, expected struct DomainLibrary with 2 elements"});
}

// Members are found by name here, so the errors name a field instead of a length. The cases go
// from missing and repeated members to values of the wrong type, then to what is tolerated, and
// last to an error deep inside a nested record.
TEST(DeclarationObjectForm, MissingRepeatedUnknownAndWrongMembers) {
  expect_refused<DataWriterDecl>(R"({"name": "W"})", ReadErrorKind::MissingField,
                                 "missing field `topic_ref`");
  // Both required members are missing and the first one, name, is reported. The unknown comment
  // member neither counts as one of them nor raises an error of its own.
  expect_refused<DataWriterDecl>(R"({"comment": 1})", ReadErrorKind::MissingField,
                                 "missing field `name`");
  // The second name is an error even though it could simply have replaced the first. This case
  // names its sources explicitly, where the other calls keep the default set.
  expect_refused<DataWriterDecl>(R"({"name": "W", "name": "X", "topic_ref": "T"})",
                                 ReadErrorKind::DuplicateField, "duplicate field `name`",
                                 Sources::TextAndBuffered);
  // A bare string is not taken as a one-element array: it fails on its type, before lengths or
  // fields come into play.
  expect_refused<RegisterType>(R"("R")", ReadErrorKind::InvalidType,
                               "invalid type: string \"R\", expected struct RegisterType");
  // A single domain where a list belongs fails the library.
  expect_refused<DomainLibrary>(R"({"name": "L", "domains": {"name": "D"}})",
                                ReadErrorKind::InvalidType,
                                "invalid type: map, expected a sequence");
  // Null and absent QoS are both none; unknown members anywhere are skipped.
  expect_reads<PublisherDecl>(R"({"name": "P", "publisher_qos": null, "comment": {"x": [1]}})",
                              PublisherDecl{.name = "P"});
  // An error inside a nested QoS fails the whole declaration.
  const auto bad = read_from_three<ParticipantLibrary>(
      R"({"name": "PL", "domain_participants": [{"name": "P", "domain_ref": "L::D",
          "publishers": [{"name": "Pub", "data_writers": [{"name": "W", "topic_ref": "T",
          "datawriter_qos": {"reliability": {"kind": "SOMETIMES"}}}]}]}]})");
  // Reading stops at the bad kind, so no participant library with that one QoS left out comes
  // back.
  ASSERT_FALSE(bad);
  // The kind of the innermost error survives the way up through reliability, writer, publisher and
  // participant. A wrapper that replaced it with a general error would break this check.
  EXPECT_EQ(bad.error().kind, ReadErrorKind::UnknownVariant);
}

// Two domains share the name D on purpose. Reading neither merges nor refuses them; each keeps its
// own place in the list, so code that looks a domain up by name has to allow for more than one
// match.
TEST(DeclarationObjectForm, AWholeSystemKeepsDocumentOrderAndRepeatedNames) {
  const auto library = record_of<DomainLibrary>(R"({"name": "DL", "domains": [
      {"name": "D", "domain_id": 3, "register_types": [{"name": "R", "type_ref": "m::T"}],
       "topics": [{"name": "T", "register_type_ref": "R",
                   "topic_qos": {"base_name": "L::P", "history": {"kind": "KEEP_ALL_HISTORY_QOS"}}}]},
      {"name": "D"}]})");
  // A fatal check, because the lines below index into the list and would run past its end if an
  // entry had been lost.
  ASSERT_EQ(library.domains.size(), 2u);
  EXPECT_EQ(library.domains[0].domain_id, 3);
  EXPECT_EQ(library.domains[0].register_types[0].type_ref, "m::T");
  // The topic QoS is optional, so its presence is asserted before the arrow operators below go
  // through it.
  ASSERT_TRUE(library.domains[0].topics[0].topic_qos);
  EXPECT_EQ(library.domains[0].topics[0].topic_qos->base_name, "L::P");
  // Checks that the history policy is present, not what it holds.
  EXPECT_TRUE(library.domains[0].topics[0].topic_qos->history);
  // The whole record is compared, so the second domain must have taken nothing from the first of
  // the same name: no id of 3, no registered type and no topic.
  EXPECT_EQ(library.domains[1], Domain{.name = "D"});

  const auto participants = record_of<ParticipantLibrary>(R"({"name": "PL", "domain_participants": [
      {"name": "P1", "domain_ref": "DL::D",
       "publishers": [{"name": "Pub", "data_writers": [{"name": "W1", "topic_ref": "T"},
                                                       {"name": "W2", "topic_ref": "T"}]}],
       "subscribers": [{"name": "Sub", "data_readers": [{"name": "R1", "topic_ref": "T",
                                                        "datareader_qos": {}}]}]}]})");
  ASSERT_EQ(participants.domain_participants.size(), 1u);
  const ParticipantDecl& p = participants.domain_participants[0];
  // Both writers name the topic T, which is allowed; the check on index 1 then shows that they
  // stay in document order.
  ASSERT_EQ(p.publishers[0].data_writers.size(), 2u);
  EXPECT_EQ(p.publishers[0].data_writers[1].name, "W2");
  // An empty object gives a QoS that is present with nothing set, which differs from a reader
  // without the member.
  EXPECT_EQ(p.subscribers[0].data_readers[0].datareader_qos, DataReaderQos{});
}

}  // namespace
}  // namespace zorvane::config::types::test
