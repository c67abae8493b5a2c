/*
 * Covers participant creation through the factory: which domain and QoS a new participant gets,
 * which entities it has from the start, and what happens when profile files fail to load. Bodies
 * that create participants are plain functions returning "ok" or a failure text; the TEST runs
 * them with their own environment and temporary directory and judges only that text. Those bodies
 * call set_qos(false) on the factory first, so their participants stay disabled. Profile lookups
 * need no participant and run directly in the test.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/scoped_env_override.hpp"
#include "dcps/domain/domain_id.hpp"
#include "dcps/topic/topic.hpp"
#include "domain/participant_test_support.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::dcps::domain {
namespace {

using infrastructure::DdsError;
using infrastructure::qos::DomainParticipantQos;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// The participant's handles: the GUID prefix, then the entity number big-endian and 0x01.
std::array<std::uint8_t, 4> handle_tail(const types::InstanceHandle& handle) {
  // The prefix fills bytes 0 to 11, so these four are what sets apart two entities of one
  // participant. Entity number 5 gives {0, 0, 5, 1}.
  return {handle.value[12], handle.value[13], handle.value[14], handle.value[15]};
}

// Only the prefix is compared. The rest of the participant's GUID is its own entity id, which its
// topics do not share.
bool has_prefix_of(const types::InstanceHandle& handle, const types::Guid& guid) {
  return std::equal(guid.prefix.begin(), guid.prefix.end(), handle.value.begin());
}

std::string defaults_and_builtin_entities() {
  auto factory = DomainParticipantFactory::create({});
  // Has to come before the creation: the checks for a disabled participant and for NotEnabled
  // further down depend on it.
  factory->set_qos(false);
  // The constant is resolved to the 7 that the TEST puts into DDS_DOMAIN_ID; get_domain_id() and
  // the debug string must both show that number, not the constant.
  auto participant = testing::make_participant(*factory, kDomainIdFromEnvironment);
  ZORVANE_REQUIRE(participant);
  ZORVANE_REQUIRE(participant->get_domain_id() == 7);
  ZORVANE_REQUIRE(!participant->is_enabled());
  const auto qos = participant->get_qos();
  ZORVANE_REQUIRE(qos && qos->user_data.value.empty());
  ZORVANE_REQUIRE(qos->entity_factory.autoenable_created_entities);
  ZORVANE_REQUIRE(qos->property.value.empty() && qos->property.binary_value.empty());

  const auto topics = participant->builtin_topics();
  ZORVANE_REQUIRE(topics.size() == 4);
  // The index is both the position in kBuiltinTopics and the entity number in the handle: i = 2
  // must give the tail {0, 0, 2, 1}. Reordering that table therefore changes the handles of the
  // builtin topics.
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const auto handle = topics[i]->get_instance_handle();
    ZORVANE_REQUIRE(handle && handle->is_defined && has_prefix_of(*handle, participant->guid()));
    ZORVANE_REQUIRE((handle_tail(*handle) ==
                     std::array<std::uint8_t, 4>{0, 0, static_cast<std::uint8_t>(i), 1}));
    ZORVANE_REQUIRE(topics[i]->is_builtin());
    ZORVANE_REQUIRE(topics[i]->get_name() == DomainParticipant::kBuiltinTopics[i].topic_name);
    ZORVANE_REQUIRE(topics[i]->get_type_name() == DomainParticipant::kBuiltinTopics[i].type_name);
    ZORVANE_REQUIRE(topics[i]->get_qos() == infrastructure::qos::TopicQos{});
    ZORVANE_REQUIRE(participant->contains_entity(*handle) == true);
  }
  using Use = topic::TypeSupportRegistry::Use;
  // The whole vector is compared, so the order of the names counts as well as the single use of
  // each.
  const std::vector<Use> builtin_names{{"BuiltinParticipantMessageReader", 1},
                                       {"DiscoveredReaderData", 1},
                                       {"DiscoveredWriterData", 1},
                                       {"SPDPdiscoveredParticipantData", 1}};
  ZORVANE_REQUIRE(participant->type_supports().uses() == builtin_names);

  // Number 4 stays the builtin subscriber's.
  const auto first = participant->new_entity_handle();
  // Asking for a handle already uses up its number: this one gets 6 although no entity was created
  // with 5.
  const auto second = participant->new_entity_handle();
  ZORVANE_REQUIRE(first && (handle_tail(*first) == std::array<std::uint8_t, 4>{0, 0, 5, 1}));
  ZORVANE_REQUIRE(second && (handle_tail(*second) == std::array<std::uint8_t, 4>{0, 0, 6, 1}));
  ZORVANE_REQUIRE(has_prefix_of(*first, participant->guid()));

  // The participant's own handle comes from its full GUID, not from the entity counter, and the
  // participant does not count as an entity contained in itself.
  const auto own = participant->get_instance_handle();
  ZORVANE_REQUIRE(own && *own == types::InstanceHandle::from_guid(participant->guid()));
  ZORVANE_REQUIRE(participant->contains_entity(*own) == false);
  ZORVANE_REQUIRE(participant->debug_string() ==
                  fmt::format("DomainParticipant {{ domain_id: 7, guid: Ok({}) }}",
                              types::debug_string(participant->guid())));

  // What can be asked before anything was discovered.
  ZORVANE_REQUIRE(participant->get_discovered_participants()->empty());
  // The participant's own handle is valid but was not discovered, which is reported as
  // PreconditionNotMet instead of as empty data.
  const auto own_data = participant->get_discovered_participant_data(*own);
  ZORVANE_REQUIRE(!own_data && own_data.error().kind() == DdsError::Kind::PreconditionNotMet);
  const auto type = participant->get_discovered_type_object("Nowhere");
  ZORVANE_REQUIRE(!type &&
                  type.error() ==
                      DdsError::error("No discovered type advertised for topic 'Nowhere'"));
  // Fails because the participant was never enabled; no liveliness can be asserted before that.
  const auto asserted = participant->assert_liveliness();
  ZORVANE_REQUIRE(!asserted && asserted.error().kind() == DdsError::Kind::NotEnabled);

  ZORVANE_REQUIRE(testing::delete_and_release(*factory, participant));
  return "ok";
}

TEST(ParticipantCreation, DefaultQosBuiltinTopicsTypeSupportsAndEntityHandles) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({{"DDS_DOMAIN_ID", "7"}}, dir.path(), defaults_and_builtin_entities));
}

// A participant QoS told apart by one property.
DomainParticipantQos marked(const std::string& marker) {
  DomainParticipantQos qos;
  // Must stay the same as the property written by profile(), since a profile's participant QoS is
  // compared with marked() as a whole.
  qos.property.add_property("test.marker", marker, false);
  return qos;
}

// A profile setting the participant QoS `marker` names.
config::types::QosProfile profile(std::string name, bool is_default, const std::string& marker) {
  config::types::QosProfile made;
  made.name = std::move(name);
  made.is_default_profile = is_default;
  config::types::DomainParticipantQos qos;
  qos.property = config::types::PropertyQosPolicy{{{{"test.marker", marker, false}}}};
  made.domain_participant_qos.value = std::move(qos);
  return made;
}

config::types::QosLibrary library(std::vector<config::types::QosProfile> profiles) {
  // The library name is fixed, so a profile called "Named" is reached by the path "Lib::Named".
  return {.name = "Lib", .qos_profiles = std::move(profiles)};
}

// Tells from the first property which source the QoS came from. A QoS without properties can only
// be the built-in one here, because the other sources all carry a marker.
std::string marker_of(const DomainParticipant& participant) {
  const auto qos = participant.get_qos();
  if (!qos) return "(deleted)";
  if (qos->property.value.empty()) return "builtin";
  return qos->property.value.front().value;
}

// One row: the QoS sources that are present, and the marker of the one that must win.
struct QosOrderCase {
  bool given;
  bool stored;
  bool provider_default;                       // the library's profile is marked default
  // None leaves the variable unset, which is kept apart from setting it to an empty string.
  std::optional<std::string> default_profile;  // DDS_DEFAULT_QOS_PROFILE
  std::string expected;
};

std::string qos_choice_order() {
  // A given QoS beats the stored default, which beats the profiles. Among the profiles a non-empty
  // DDS_DEFAULT_QOS_PROFILE replaces the marked default altogether: the last row names
  // Lib::Missing and ends at the built-in QoS although "Default" is marked. An empty value leaves
  // the mark in force, as rows 5 and 6 show.
  const QosOrderCase cases[] = {
      {true, true, true, std::nullopt, "given"},
      {false, true, true, std::nullopt, "stored"},
      {false, false, true, std::nullopt, "profile"},
      {false, false, false, std::nullopt, "builtin"},
      {false, false, false, "", "builtin"},
      {false, false, true, "", "profile"},
      {false, false, false, "Lib::Named", "named"},
      {false, true, false, "Lib::Named", "stored"},
      {false, false, true, "Lib::Missing", "builtin"},
  };
  // Counted from 1 and put into the failure text, since the body can report only a string.
  int row = 0;
  for (const auto& c : cases) {
    ++row;
    test_support::ScopedEnvOverrides env;
    if (c.default_profile) env.set("DDS_DEFAULT_QOS_PROFILE", *c.default_profile);
    // A new factory for each row, so that no stored default or library is carried over from the
    // row before.
    auto factory = DomainParticipantFactory::create({});
    factory->set_qos(false);
    factory->qos_provider().lock()->add_library(library(
        {profile("Default", c.provider_default, "profile"), profile("Named", false, "named")}));
    if (c.stored) factory->set_default_participant_qos(marked("stored"));
    auto created =
        factory->create_participant(0, c.given ? std::optional(marked("given")) : std::nullopt,
                                    nullptr, infrastructure::STATUS_MASK_ALL);
    if (!created) return "row " + std::to_string(row) + ": " + created.error().to_string();
    // Read before the deletion: afterwards get_qos() fails and marker_of would give "(deleted)".
    const std::string got = marker_of(**created);
    testing::delete_and_release(*factory, *created);
    if (got != c.expected) return "row " + std::to_string(row) + ": " + got;
  }

  // Clearing the stored default brings the profile back.
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  factory->qos_provider().lock()->add_library(library({profile("Default", true, "profile")}));
  factory->set_default_participant_qos(marked("stored"));
  auto stored = testing::make_participant(*factory);
  ZORVANE_REQUIRE(stored && marker_of(*stored) == "stored");
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, stored));
  // Passing none removes the stored default. The getter then reports the built-in QoS, not the
  // profile's, while the next participant created without a QoS does get the profile's: the
  // profile is consulted at creation and is not shown by the getter.
  factory->set_default_participant_qos(std::nullopt);
  ZORVANE_REQUIRE(factory->get_default_participant_qos() == DomainParticipantQos{});
  auto participant = testing::make_participant(*factory);
  ZORVANE_REQUIRE(participant && marker_of(*participant) == "profile");
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, participant));
  return "ok";
}

TEST(ParticipantCreation, QosIsGivenThenStoredDefaultThenDefaultProfileThenBuiltIn) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), qos_choice_order));
}

std::string domains_out_of_port_range() {
  auto factory = DomainParticipantFactory::create({});
  factory->set_qos(false);
  // One id just past the upper bound and one negative id that is not the environment constant.
  for (std::int32_t domain : {233, -5}) {
    const auto created =
        factory->create_participant(domain, std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
    ZORVANE_REQUIRE(!created && created.error().kind() == DdsError::Kind::BadParameter);
  }
  // -3 from the environment is no valid domain either.
  const auto from_env = factory->create_participant(kDomainIdFromEnvironment, std::nullopt, nullptr,
                                                    infrastructure::STATUS_MASK_ALL);
  // "-3" is read as a number, so it is the range check that refuses it. Text that cannot be read
  // would have resolved to 0, a valid domain.
  ZORVANE_REQUIRE(!from_env && from_env.error().kind() == DdsError::Kind::BadParameter);
  // The refused creation must leave nothing registered under the resolved number.
  ZORVANE_REQUIRE(factory->lookup_participant(-3) == nullptr);
  // The upper bound is inclusive: the largest id still yields a working participant.
  auto last = testing::make_participant(*factory, kMaxDomainId);
  ZORVANE_REQUIRE(last && last->domain_id() == kMaxDomainId);
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, last));
  return "ok";
}

TEST(ParticipantCreation, DomainWhosePortsLeaveTheRangeIsBadParameter) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({{"DDS_DOMAIN_ID", "-3"}}, dir.path(), domains_out_of_port_range));
}

TEST(ParticipantProfiles, LookupsNameTheDefaultProfileOrFailWithItsPath) {
  auto factory = DomainParticipantFactory::create({});
  {
    // An empty path asks for the default profile. None is marked yet, and the check counts on
    // DDS_DEFAULT_QOS_PROFILE not being set around the test.
    const auto none = factory->get_datawriter_qos_from_profile("");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), DdsError::error("No default QoS profile configured"));
    EXPECT_EQ(factory->resolve_qos_profile(""),
              tl::unexpected(std::string("No default QoS profile configured")));
  }
  auto p = profile("P", true, "p");
  // A writer QoS with nothing filled in still counts as set: the writer lookup succeeds, while the
  // reader lookup on the same profile fails below.
  p.datawriter_qos.value = config::types::DataWriterQos{};
  factory->qos_provider().lock()->add_library(library({p}));
  EXPECT_EQ(factory->resolve_qos_profile(""), "Lib::P");
  // Resolving does not check that the path exists. A missing profile is noticed only by the calls
  // that fetch a QoS.
  EXPECT_EQ(factory->resolve_qos_profile("Other::Q"), "Other::Q");
  EXPECT_TRUE(factory->get_datawriter_qos_from_profile(""));
  EXPECT_EQ(factory->get_participant_qos_from_profile("Lib::P").value(), marked("p"));
  // A profile that does not set the kind, a path naming nothing, and path forms not read.
  for (const char* path : {"Lib::P", "Lib::Q", "Lib", "Lib::P::Qos", "Other::P"}) {
    const auto reader = factory->get_datareader_qos_from_profile(path);
    ASSERT_FALSE(reader) << path;
    EXPECT_EQ(reader.error(), DdsError::error(std::string("QoS profile not found: ") + path));
  }
  test_support::ScopedEnvOverrides env;
  // The factory already exists, so this works only because the variable is read at each lookup. It
  // takes precedence over the marked profile, and the error names the path it supplied, not the
  // empty path that was asked for.
  env.set("DDS_DEFAULT_QOS_PROFILE", "Gone::Profile");
  EXPECT_EQ(factory->get_topic_qos_from_profile("").error(),
            DdsError::error("QoS profile not found: Gone::Profile"));
  // Set but empty counts as unset, so the marked profile is the default again.
  env.set("DDS_DEFAULT_QOS_PROFILE", "");
  EXPECT_EQ(factory->default_qos_profile(), "Lib::P");
}

std::string profile_file_failures_are_logged() {
  // Logging has to be up before the factories are created, because a file that fails does not make
  // create() fail: the log is the only trace.
  common::init_logging();
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the factory could read it.
  std::ofstream("second.xml") << "<dds/>";
  auto factory = DomainParticipantFactory::create({"missing.json", "second.xml"});
  // Valid JSON that is no library: this reaches the parse failure, where the missing file above
  // reaches the read failure.
  std::ofstream("first.json") << "{}";
  auto again = DomainParticipantFactory::create({"first.json", "second.XML"});
  // Says only that the body ran to its end; the TEST judges the log output.
  return "ok";
}

TEST(ParticipantFactoryStartUp, AProfileFileThatFailsIsLoggedWithItsPathAndCause) {
  TempDir dir;
  const auto result = test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(),
                                                 profile_file_failures_are_logged);
  ASSERT_EQ(result.report, "ok") << result.err;
  // Both streams are joined, so the checks do not depend on which one the logger writes to.
  const std::string all = result.out + result.err;
  // The first file that fails ends loading: no XML types are read after it.
  EXPECT_NE(all.find("[WARN][zorvane::dcps::domain::domain_participant_factory]"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Failed to load QoS profile file 'missing.json': Error: Failed to read QoS "
                     "file: No such file or directory"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Failed to load QoS profile file 'first.json': Error: Failed to parse QoS "
                     "JSON: expected QosLibrary or { libraries: {...} }"),
            std::string::npos)
      << all;
  // The reader's own reasons are logged beside it.
  EXPECT_NE(all.find("[WARN][zorvane::config::json::qos_provider]"), std::string::npos) << all;
  // Column 2 is the closing brace of the two-character file "{}", where the object ends without
  // the field.
  EXPECT_NE(all.find("missing field `libraries` at line 1 column 2"), std::string::npos) << all;
  EXPECT_EQ(all.find("XML types"), std::string::npos) << all;
}

}  // namespace
}  // namespace zorvane::dcps::domain
