// Resolving participant declarations: references followed all or nothing, QoS merged over the
// declared base and converted, defaults where nothing is declared.

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "config/json/qos_provider.hpp"
#include "config/types/read.hpp"

namespace zorvane::config::json {
namespace {

// A provider holding the QoS library "L", the domain library "DL" and the participant
// library "PL" whose one participant "P1" is `participant` (JSON members after its name).
QosProvider system_with(const std::string& participant) {
  // fmt turns each doubled brace into a single one. The only real placeholder is the {} after
  // "P1", and any brace added to this text has to be doubled.
  const std::string json = fmt::format(R"({{
    "L": {{"name": "L", "datawriter_qos": {{"history": {{"kind": "KEEP_LAST_HISTORY_QOS", "depth": 2}}}},
          "qos_profiles": [{{"name": "P",
              "datawriter_qos": {{"history": {{"kind": "KEEP_LAST_HISTORY_QOS", "depth": 5}},
                                 "reliability": {{"kind": "BEST_EFFORT_RELIABILITY_QOS"}}}}}}]}},
    "DL": {{"name": "DL", "domains": [
      {{"name": "D", "register_types": [{{"name": "R", "type_ref": "m::T"}}],
        "topics": [{{"name": "T", "register_type_ref": "R"}},
                   {{"name": "T", "register_type_ref": "Other"}},
                   {{"name": "Loose", "register_type_ref": "Missing"}}]}},
      {{"name": "E", "domain_id": 9}}]}},
    "PL": {{"name": "PL", "domain_participants": [{{"name": "P1", {}}}]}}}})",
                                       participant);
  QosProvider provider;
  // parse throws on malformed text, so a slip in a `participant` argument shows up as an exception
  // in the test that passed it.
  const nlohmann::json tree = nlohmann::json::parse(json);
  auto library = types::read_value_tree<types::QosLibrary>(tree["L"]);
  auto domains = types::read_value_tree<types::DomainLibrary>(tree["DL"]);
  auto participants = types::read_value_tree<types::ParticipantLibrary>(tree["PL"]);
  // As a function with a return value cannot use ASSERT, the failure is recorded here and the
  // records are used only if all three were read.
  EXPECT_TRUE(library && domains && participants) << json;
  if (library && domains && participants) {
    provider.add_library(std::move(*library));
    provider.add_domain_library("DL", std::move(*domains));
    provider.add_participant_library("PL", std::move(*participants));
  }
  return provider;
}

TEST(QosResolution, EveryReferenceMustBeFound) {
  struct Case {
    const char* participant;
    bool resolves;
  };
  // One broken reference is enough to lose the whole participant. In the second row writer W is
  // fine, but X names a topic that does not exist. "Loose" does exist, yet its register_type_ref
  // leads nowhere. A publisher without writers has nothing to follow and resolves.
  const Case cases[] = {
      {R"("domain_ref": "DL::D", "publishers": [{"name": "Pub",
          "data_writers": [{"name": "W", "topic_ref": "T"}]}])",
       true},
      {R"("domain_ref": "DL::D", "publishers": [{"name": "Pub", "data_writers": [
          {"name": "W", "topic_ref": "T"}, {"name": "X", "topic_ref": "Nowhere"}]}])",
       false},
      {R"("domain_ref": "DL::D", "subscribers": [{"name": "Sub",
          "data_readers": [{"name": "R", "topic_ref": "Loose"}]}])",
       false},
      {R"("domain_ref": "DL::Nowhere")", false},
      {R"("domain_ref": "XL::D")", false},
      {R"("domain_ref": "DL::D::C")", false},
      {R"("domain_ref": "DL::D", "publishers": [{"name": "Empty"}])", true},
  };
  for (const Case& c : cases) {
    const QosProvider provider = system_with(c.participant);
    EXPECT_EQ(provider.resolve_participant("PL::P1").has_value(), c.resolves) << c.participant;
  }
  const QosProvider provider = system_with(R"("domain_ref": "DL::D")");
  // A participant is named by exactly two parts, library and participant; an unknown name, one
  // part or three parts all give nothing.
  EXPECT_FALSE(provider.resolve_participant("PL::P2"));
  EXPECT_FALSE(provider.resolve_participant("PL"));
  EXPECT_FALSE(provider.resolve_participant("PL::P1::X"));
}

TEST(QosResolution, TopicsWritersAndReadersWithTheirQos) {
  const QosProvider provider = system_with(R"("domain_ref": "DL::D",
      "domain_participant_qos": {"entity_factory": {"autoenable_created_entities": false}},
      "publishers": [{"name": "Pub", "publisher_qos": {"partition": {"name": {"element": ["A"]}}},
        "data_writers": [
          {"name": "Profile", "topic_ref": "T", "datawriter_qos": {"base_name": "L::P",
              "reliability": {"kind": "RELIABLE_RELIABILITY_QOS"}}},
          {"name": "Library", "topic_ref": "T", "datawriter_qos": {"base_name": "L"}},
          {"name": "Missing", "topic_ref": "T", "datawriter_qos": {"base_name": "L::Gone",
              "history": {"kind": "KEEP_LAST_HISTORY_QOS", "depth": 8}}},
          {"name": "Plain", "topic_ref": "T"}]}],
      "subscribers": [{"name": "Sub", "data_readers": [{"name": "R1", "topic_ref": "T"}]}])");
  const auto resolved = provider.resolve_participant("PL::P1");
  ASSERT_TRUE(resolved);
  // Domain D declares no domain_id and gets 0; domain E at the end of this test declares 9.
  EXPECT_EQ(resolved->domain_id, 0);
  EXPECT_FALSE(resolved->qos.entity_factory.autoenable_created_entities);
  ASSERT_EQ(resolved->publishers.size(), 1u);
  const ResolvedPublisher& publisher = resolved->publishers[0];
  EXPECT_EQ(publisher.qos.partition.name, std::vector<std::string>{"A"});
  ASSERT_EQ(publisher.writers.size(), 4u);

  // "T" is declared twice in domain D, and the second declaration points at a type that is not
  // registered. Taking the first gives type name "R", and the registration of "R" gives the
  // type_ref "m::T".
  const ResolvedWriter& from_profile = publisher.writers[0];
  EXPECT_EQ(from_profile.topic.name, "T");
  EXPECT_EQ(from_profile.topic.type_name, "R");  // the first topic "T" in document order
  EXPECT_EQ(from_profile.topic.type_ref, "m::T");
  // The writer sets only reliability, so the depth 5 comes from profile P, while its own RELIABLE
  // replaces the profile's BEST_EFFORT.
  EXPECT_EQ(from_profile.qos.history.kind.depth, 5);
  EXPECT_EQ(from_profile.qos.reliability.kind,
            infrastructure::qos::ReliabilityQosPolicyKind::Reliable);
  // The base "L" is the library's own writer QoS with depth 2, not that of its profile.
  EXPECT_EQ(publisher.writers[1].qos.history.kind.depth, 2);
  // A base that finds nothing does not fail the participant, unlike a broken topic or domain
  // reference: the writer is left with what it declares itself, here depth 8.
  EXPECT_EQ(publisher.writers[2].qos.history.kind.depth, 8);
  // Without a datawriter_qos the result is the plain default. The writer QoS of library "L" does
  // not apply by itself; it has to be named as a base.
  EXPECT_EQ(publisher.writers[3].qos, infrastructure::qos::DataWriterQos{});
  EXPECT_EQ(publisher.writers[3].topic.qos, infrastructure::qos::TopicQos{});

  ASSERT_EQ(resolved->subscribers.size(), 1u);
  // at() throws on an empty list, so a missing reader fails the test instead of reading out of
  // bounds.
  EXPECT_EQ(resolved->subscribers[0].readers.at(0).name, "R1");
  EXPECT_EQ(resolved->subscribers[0].readers.at(0).qos, infrastructure::qos::DataReaderQos{});

  const auto on_e = system_with(R"("domain_ref": "DL::E")").resolve_participant("PL::P1");
  ASSERT_TRUE(on_e);
  EXPECT_EQ(on_e->domain_id, 9);
}

// The body of the child process in the test below. The text it returns comes back there as
// result.report.
std::string missing_base_is_logged() {
  // Logging has to be up before the participant is resolved, since that is the step that writes
  // the warning.
  common::init_logging();
  const QosProvider provider = system_with(R"("domain_ref": "DL::D", "publishers": [{"name": "Pub",
      "data_writers": [{"name": "W", "topic_ref": "T", "datawriter_qos": {"base_name": "L::Gone"}}]}])");
  return provider.resolve_participant("PL::P1") ? "ok" : "not resolved";
}

TEST(QosResolution, ADeclaredBaseThatFindsNothingIsLoggedAtWarn) {
  test_support::TempDir dir;
  // A process of its own lets the environment variable and the logger's setup take effect without
  // touching the other tests, and lets the output be captured.
  const auto result = test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(),
                                                 missing_base_is_logged);
  ASSERT_EQ(result.report, "ok") << result.err;
  // Both streams are searched together, so the test does not depend on which of them the console
  // log uses.
  const std::string all = result.out + result.err;
  // Level with module and message text are looked for separately; whatever the log format puts
  // around or between them does not matter.
  EXPECT_NE(all.find("[WARN][zorvane::config::json::qos_resolution]"), std::string::npos) << all;
  EXPECT_NE(all.find("The declared base QoS 'L::Gone' names no DataWriterQos"), std::string::npos)
      << all;
}

}  // namespace
}  // namespace zorvane::config::json
