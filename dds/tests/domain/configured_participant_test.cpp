/*
 * Tests participants built from a resolved declaration or from a QoS profile, including how they
 * are looked up, how they fail and how they are torn down. Most bodies run in a private network
 * and return "ok" or the text of the first failure. They share one type registered in code and one
 * declaration with two publishers and a subscriber. Handle counts run through the checks: a lookup
 * adds a handle that the body must give back, and a configured participant keeps one of its own
 * until release(). After a release the tests look for an empty domain 0, and two of them also for
 * the thread count they started from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/scoped_env_override.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "domain/participant_test_support.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_fixtures.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::dcps::domain {
namespace {

using config::json::ResolvedParticipant;
using config::json::ResolvedPublisher;
using config::json::ResolvedReader;
using config::json::ResolvedSubscriber;
using config::json::ResolvedTopic;
using config::json::ResolvedWriter;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::baseline_thread_count;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using rtps::dcps_bridge::bridge_testing::thread_count;
using test_support::TempDir;
namespace qos = infrastructure::qos;

// The name under which the type is registered and which a topic's `type_ref` must match; the
// created topic reports it as its type name.
constexpr const char* kType = "cfg::Msg";

// Registers `cfg::Msg { long id; string text; }` as a type built in code.
bool register_msg(DomainParticipantFactory& factory) {
  using xtypes::test::prim;
  using Kind = xtypes::TypeIdentifier::Kind;
  // The members carry the ids 1 and 2; the sample is later filled and read by their names.
  auto object = xtypes::test::struct_type(
      kType, {{1, "id", prim(Kind::Int32)}, {2, "text", prim(Kind::String8)}});
  // The registry's lock is a temporary, held until the end of this statement and free again before
  // a participant is created.
  return factory.xml_type_registry()
      .lock()
      ->register_type_object(kType, xtypes::CompleteTypeObject(std::move(object)))
      .has_value();
}

// `type_name` is "Msg" and differs from `type_ref` on purpose: the type is found through the
// latter. Passing an unregistered `type_ref` makes the creation fail at this topic.
ResolvedTopic topic_of(std::string name, std::string type_ref = kType) {
  return {.name = std::move(name), .type_name = "Msg", .type_ref = std::move(type_ref), .qos = {}};
}

// The strength has no influence on delivery here; it is a mark that tells two writers with the
// same key apart.
qos::DataWriterQos reliable_writer(std::int32_t strength = 0) {
  qos::DataWriterQos q;
  q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  q.ownership_strength.value = strength;
  return q;
}

// Reliable to fit the writers, and keep-all so that no sample is pushed out before it is taken.
qos::DataReaderQos reliable_reader() {
  qos::DataReaderQos q;
  q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  q.history.kind = qos::HistoryQosPolicyKind::keep_all();
  return q;
}

ResolvedWriter writer(std::string name, ResolvedTopic topic, std::int32_t strength = 0) {
  return {.name = std::move(name), .topic = std::move(topic), .qos = reliable_writer(strength)};
}

// Pub (W1 and W2 on T), Pub2 (W1 on T), Sub (R on T).
ResolvedParticipant pubs_and_sub() {
  ResolvedParticipant d;
  // "W1" appears under both publishers. The keys "Pub::W1" and "Pub2::W1" stay distinct while the
  // bare name is ambiguous, which the lookup checks depend on.
  d.publishers.push_back({.name = "Pub",
                          .qos = {},
                          .writers = {writer("W1", topic_of("T")), writer("W2", topic_of("T"))}});
  d.publishers.push_back({.name = "Pub2", .qos = {}, .writers = {writer("W1", topic_of("T"))}});
  d.subscribers.push_back(
      {.name = "Sub",
       .qos = {},
       .readers = {{.name = "R", .topic = topic_of("T"), .qos = reliable_reader()}}});
  return d;
}

// Topics of the application (not builtin) alive in the participant.
std::size_t user_topics(const DomainParticipant& participant) {
  // Builtin topics live in the same list and are left out, so that the count can be compared with
  // the declaration.
  const auto topics = participant.live_topics();
  return static_cast<std::size_t>(
      std::count_if(topics.begin(), topics.end(), [](const auto& t) { return !t->is_builtin(); }));
}

// Whether a lookup found `expected` (any entity when `any`); the handle it counted is given back.
template <class Entity>
bool yields(const std::shared_ptr<Entity>& found,
            const std::type_identity_t<std::shared_ptr<Entity>>& expected, bool any = false) {
  // A lookup that found nothing counted no handle, so there is none to give back.
  if (!found) return false;
  found->release_handle();
  // `expected` takes no part in template deduction, so a caller that has no handle to compare can
  // pass nullptr and set `any`.
  return any || found == expected;
}

// One handle means that the configured participant alone holds the entity; a null entity fails
// too.
template <class Entity>
bool owns_one_handle(const std::shared_ptr<Entity>& entity) {
  return entity && entity->application_handles() == 1;
}

// "ok" when the process has as many threads as `before`.
std::string threads_back_to(std::size_t before) {
  // An exact comparison: a thread too few fails like a thread too many. The count is read once,
  // without a retry, so the release must have ended its threads before it returned.
  if (const auto threads = thread_count(); threads != before) {
    return std::to_string(threads) + " threads after the release, " + std::to_string(before) +
           " before";
  }
  return "ok";
}

// Waits up to 15 s for the writer and the reader to match each other.
bool matched(const publication::DataWriter& w, const subscription::DataReader& r) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // Both sides are polled because each learns of the other by itself, and one may be ahead. A
  // failed query is read as an empty list and tried again until the time is up.
  while (w.get_matched_subscriptions().value_or(std::vector<types::InstanceHandle>{}).empty() ||
         r.get_matched_publications().value_or(std::vector<types::InstanceHandle>{}).empty()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The `id` of the first sample taken within 5 s; -1 when none came.
std::int32_t take_id(subscription::DataReader& reader) {
  const std::vector<std::uint32_t> any{0xffff};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    auto taken =
        reader.take_filtered(-1, types::HANDLE_NIL, any, any, any, nullptr, false, false, true);
    // A failed take, an empty one and a sample without valid data are treated alike: wait 5 ms and
    // take again.
    if (taken && !taken->empty() && taken->front().info.valid_data) {
      // From here there is no second try, since the sample has been taken. A failed decode, a
      // missing `id` or a value of another kind passes down as null and ends in -1, which the
      // caller tells from the 42 it wrote.
      auto value = taken->front().decode<xtypes::DynamicData>();
      const auto* id = value ? value->get_value("id") : nullptr;
      const auto* raw = id ? id->get_if<xtypes::DynamicValueKind::Int32>() : nullptr;
      return raw ? *raw : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string declared_entities_and_a_sample() {
  auto factory = DomainParticipantFactory::create({});
  ZORVANE_REQUIRE(register_msg(*factory));
  // The path "Lib::P" need not exist in a library, as the declaration itself is passed in.
  auto made = factory->create_participant_from_declaration("Lib::P", pubs_and_sub());
  if (!made) return made.error().to_string();
  ConfiguredParticipant configured = std::move(*made);

  // Three writers and a reader share the one topic, listed once.
  ZORVANE_REQUIRE(configured.topics().size() == 1);
  ZORVANE_REQUIRE(configured.topics()[0]->get_name() == "T");
  // The registered name, not the declaration's "Msg".
  ZORVANE_REQUIRE(configured.topics()[0]->get_type_name() == kType);
  ZORVANE_REQUIRE(user_topics(*configured.participant()) == 1);
  ZORVANE_REQUIRE(configured.publishers().size() == 2 && configured.subscribers().size() == 1);
  ZORVANE_REQUIRE(configured.writer_count() == 3 && configured.reader_count() == 1);
  ZORVANE_REQUIRE(owns_one_handle(configured.participant()));
  ZORVANE_REQUIRE(owns_one_handle(configured.topics()[0]));
  ZORVANE_REQUIRE(owns_one_handle(configured.publishers()[1]));
  // The lookup counts one more handle on the same participant, so it is given back below;
  // otherwise release() would not hold the last one.
  auto found = factory->lookup_participant(0);
  ZORVANE_REQUIRE(found == configured.participant());
  found->release_handle();

  auto w1 = configured.get_datawriter("Pub::W1");
  auto other_w1 = configured.get_datawriter("Pub2::W1");
  auto reader = configured.get_datareader("Sub::R");
  ZORVANE_REQUIRE(w1 && other_w1 && reader && w1 != other_w1);
  // One handle belongs to the configured participant and one to the lookup just made.
  ZORVANE_REQUIRE(w1->application_handles() == 2);
  ZORVANE_REQUIRE(yields(configured.get_datawriter("Pub::W2"), nullptr, true));
  // Keys only, exactly; the bare names are for the lookups by either.
  ZORVANE_REQUIRE(!configured.get_datawriter("W1") && !configured.get_datawriter("pub::W1"));
  ZORVANE_REQUIRE(!configured.get_datareader("R") && !configured.get_datareader("Pub::W1"));
  // find_datawriter takes a key or a bare name and settles an ambiguous name: "W1" gives the
  // writer of Pub, the publisher declared first. only_datawriter refuses the same name below.
  ZORVANE_REQUIRE(yields(configured.find_datawriter("W1"), w1));
  ZORVANE_REQUIRE(yields(configured.find_datawriter("Pub2::W1"), other_w1));
  ZORVANE_REQUIRE(yields(configured.find_datareader("R"), reader));
  ZORVANE_REQUIRE(!configured.find_datawriter("W3"));
  // The only candidate by key or name: "W1" names two writers, its keys one each.
  ZORVANE_REQUIRE(!configured.only_datawriter("W1") && !configured.only_datawriter("W3"));
  // The full key is unique, so it works where the bare name did not.
  ZORVANE_REQUIRE(yields(configured.only_datawriter("Pub2::W1"), other_w1));
  ZORVANE_REQUIRE(yields(configured.only_datawriter("W2"), nullptr, true));
  ZORVANE_REQUIRE(yields(configured.only_datareader("R"), reader));
  ZORVANE_REQUIRE(yields(configured.only_datareader("Sub::R"), reader));
  other_w1->release_handle();

  // The sample is written only after both sides have matched, so the reader is known to the writer
  // when it goes out.
  ZORVANE_REQUIRE(matched(*w1, *reader));
  auto support = factory->get_dynamic_type_support(kType);
  ZORVANE_REQUIRE(support);
  // The sample is built from the registered type at run time; no generated type is involved.
  xtypes::DynamicData sample(**support);
  (void)sample.set_value("id", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(42));
  (void)sample.set_value("text",
                         xtypes::DynamicValue::make<xtypes::DynamicValueKind::String>("hi"));
  if (auto written = w1->write(sample, types::HANDLE_NIL); !written) {
    return "write: " + written.error().to_string();
  }
  // 42 has passed through encoding, the topic and decoding again.
  ZORVANE_REQUIRE(take_id(*reader) == 42);
  // The handles from the lookups go back first, so that the release below gives up the last ones
  // and nothing has to be retained.
  reader->release_handle();
  w1->release_handle();

  configured.release();
  // The object outlives its contents: after release() it answers with a null participant and empty
  // lists.
  ZORVANE_REQUIRE(!configured.participant() && configured.topics().empty());
  ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr);
  // No deleted participant is kept alive for a forgotten handle.
  ZORVANE_REQUIRE(factory->retained_count() == 0);
  return "ok";
}

TEST(ConfiguredParticipant, DeclaredEntitiesByKeyOneSharedTopicAndASampleAcross) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), declared_entities_and_a_sample));
}

std::string duplicates_and_failures() {
  auto factory = DomainParticipantFactory::create({});
  ZORVANE_REQUIRE(register_msg(*factory));

  {
    // The same key twice: the map keeps the later writer, the publisher both.
    ResolvedParticipant twice;
    // The strengths 1 and 2 mark which of the two writers was declared later.
    twice.publishers.push_back(
        {.name = "Pub",
         .qos = {},
         .writers = {writer("W", topic_of("T"), 1), writer("W", topic_of("T"), 2)}});
    auto made = factory->create_participant_from_declaration("Lib::Twice", twice);
    if (!made) return made.error().to_string();
    // One key gives one map entry, although two writers were created.
    ZORVANE_REQUIRE(made->writer_count() == 1);
    auto kept = made->get_datawriter("Pub::W");
    // Strength 2 shows that the later writer replaced the earlier one in the map.
    ZORVANE_REQUIRE(kept && kept->get_qos()->ownership_strength.value == 2);
    kept->release_handle();
    auto all = made->publishers()[0]->get_all_datawriters();
    ZORVANE_REQUIRE(all && all->size() == 2);
    // The earlier writer's only handle went with its map entry: its publisher retains it.
    ZORVANE_REQUIRE(made->publishers()[0]->retained_writer_count() == 1);
    // The release has to remove the earlier writer too, which the map no longer reaches; otherwise
    // the participant would not be gone from domain 0 afterwards.
    made->release();
    ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr);
  }

  // A type the registry lacks, after the participant and a first writer exist.
  ResolvedParticipant missing;
  // The order matters: W1 is built with a known type before W2 asks for the missing one, so the
  // failure comes when there is already something to leave behind.
  missing.publishers.push_back(
      {.name = "Pub",
       .qos = {},
       .writers = {writer("W1", topic_of("T")), writer("W2", topic_of("U", "cfg::Gone"))}});
  const auto failed = factory->create_participant_from_declaration("Lib::Missing", missing);
  ZORVANE_REQUIRE(!failed);
  ZORVANE_REQUIRE(failed.error() == DdsError::error("XML types: type 'cfg::Gone' not found"));
  auto left = factory->lookup_participant(0);
  // The caller got an error and no object, yet the participant is still registered; this lookup is
  // the way to reach it.
  ZORVANE_REQUIRE(left && !left->is_deleted());
  // No handle was handed out, so the factory itself keeps the participant alive and counts it.
  ZORVANE_REQUIRE(factory->retained_count() == 1);
  // What was made before the failure stays, retained where it lives.
  ZORVANE_REQUIRE(user_topics(*left) == 1 && left->live_publishers().size() == 1);
  // W1 is there and W2 is not: the failing writer added nothing.
  ZORVANE_REQUIRE(left->live_publishers()[0]->get_all_datawriters()->size() == 1);
  // The contents go before the participant, because a participant that still contains entities
  // cannot be deleted.
  ZORVANE_REQUIRE(left->delete_contained_entities());
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, left));
  ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr && factory->retained_count() == 0);
  return "ok";
}

TEST(ConfiguredParticipant, ALaterDuplicateKeyWinsAndAFailurePartWayLeavesTheParticipantRunning) {
  TempDir dir;
  // The log goes to the console so that the warning can be searched for in the captured output.
  const auto result = run_in_private_network({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    return duplicates_and_failures();
  });
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
  // The participant left on the wire is named with the declaration and the error.
  const std::string all = result.out + result.err;
  EXPECT_NE(all.find("[WARN]"), std::string::npos) << all;
  EXPECT_NE(all.find("Participant declaration 'Lib::Missing' failed part-way: Error: XML types: "
                     "type 'cfg::Gone' not found; its participant stays registered and running "
                     "in domain 0"),
            std::string::npos)
      << all;
  // The declaration with the duplicate key succeeded, so the log must not name it: a replaced key
  // gives no warning.
  EXPECT_EQ(all.find("Lib::Twice"), std::string::npos) << all;
}

std::string release_leaves_no_thread() {
  // Taken before the factory exists, so that threads started by the factory count as well.
  const auto threads_before = baseline_thread_count();
  auto factory = DomainParticipantFactory::create({});
  ZORVANE_REQUIRE(register_msg(*factory));
  {
    auto made = factory->create_participant_from_declaration("Lib::P", pubs_and_sub());
    if (!made) return made.error().to_string();
    // A weak pointer observes the participant without keeping it alive; a shared one would itself
    // stop it from being destroyed.
    auto weak = std::weak_ptr<DomainParticipant>(made->participant());
    made->release();
    // Releasing again, or dropping it, does nothing more.
    made->release();
    // The factory is still alive here, so this also shows that it kept no reference to the
    // participant.
    ZORVANE_REQUIRE(weak.expired());
  }
  ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr);
  // Evaluated while the factory still exists: the threads must have ended with the release and not
  // with the factory.
  return threads_back_to(threads_before);
}

TEST(ConfiguredParticipant, ReleaseDeletesTheEntitiesAndTheParticipantAndLeavesNoThread) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), release_leaves_no_thread));
}

// Two configured participants made at once while a third thread keeps taking QoS from
// profiles and resolving declarations: no lock is held across the others (TSan build).
std::string concurrent_creation() {
  const auto threads_before = baseline_thread_count();
  auto factory = DomainParticipantFactory::create({});
  ZORVANE_REQUIRE(register_msg(*factory));
  config::types::QosProfile profile;
  profile.name = "P";
  // The default mark lets the empty path used by the lookup thread find this profile.
  profile.is_default_profile = true;
  profile.datawriter_qos.value = config::types::DataWriterQos{};
  factory->qos_provider().lock()->add_library({.name = "Lib", .qos_profiles = {profile}});

  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  // Loops until told to stop. The second call names a declaration that is not there; it runs only
  // to exercise the resolving, so its result is dropped.
  std::thread profiles([&] {
    while (!done.load()) {
      if (factory->get_datawriter_qos_from_profile("")) lookups.fetch_add(1);
      (void)factory->create_participant_from_config("Lib::None");
    }
  });
  // The creations start once the lookups run, so that the two overlap on a loaded machine too.
  for (int i = 0; i < 10000 && lookups.load() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ZORVANE_REQUIRE(lookups.load() > 0);
  // Each creator writes to its own slot, so the texts need no lock; `made` is a vector that both
  // threads extend and needs one.
  std::vector<std::string> failures(2);
  std::vector<ConfiguredParticipant> made;
  std::mutex made_lock;
  std::vector<std::thread> creators;
  for (std::size_t i = 0; i < failures.size(); ++i) {
    // `i` is captured by value because the loop changes it while the thread runs; the rest is
    // shared by reference and outlives the joins below.
    creators.emplace_back([&, i] {
      auto created = factory->create_participant_from_declaration("Lib::P", pubs_and_sub());
      if (!created) {
        failures[i] = created.error().to_string();
        return;
      }
      // Locked only after the creation has returned, so that the test's own mutex does not force
      // the two creations into sequence.
      std::lock_guard guard(made_lock);
      made.push_back(std::move(*created));
    });
  }
  // The creators are joined before the lookups are stopped, so the lookups run beside the
  // creations to the end.
  for (auto& creator : creators) creator.join();
  done.store(true);
  profiles.join();
  for (const auto& failure : failures) {
    if (!failure.empty()) return "a creation failed: " + failure;
  }
  ZORVANE_REQUIRE(made.size() == 2);
  // Both came from the same declaration and live in domain 0; each is released by itself, and the
  // lookup below must then find neither.
  for (auto& configured : made) configured.release();
  made.clear();
  ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr);
  return threads_back_to(threads_before);
}

TEST(ConfiguredParticipant, TwoCreatedAtOnceBesideProfileLookupsFinish) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), concurrent_creation));
}

std::string participant_from_profile() {
  auto factory = DomainParticipantFactory::create({});
  config::types::DomainParticipantQos held;
  // Turns off the automatic enabling of entities made by the participant, an effect the test can
  // observe on a publisher.
  held.entity_factory = config::types::EntityFactoryQosPolicy{false};
  config::types::QosProfile profile;
  profile.name = "P";
  profile.domain_participant_qos.value = held;
  factory->qos_provider().lock()->add_library({.name = "L", .qos_profiles = {profile}});

  auto participant =
      factory->create_participant_with_profile(0, "L::P", nullptr, infrastructure::STATUS_MASK_ALL);
  if (!participant) return participant.error().to_string();
  // The policy applies to the participant's children and not to itself, so the participant is
  // enabled all the same.
  ZORVANE_REQUIRE((*participant)->is_enabled());
  auto publisher =
      (*participant)->create_publisher(std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  // A publisher that is not enabled proves that the QoS of the profile reached the participant.
  ZORVANE_REQUIRE(publisher && !(*publisher)->is_enabled());
  ZORVANE_REQUIRE((*participant)->delete_publisher(*publisher));
  (*publisher)->release_handle();

  // No default profile, and a profile that no library holds; nothing is registered.
  const auto none =
      factory->create_participant_with_profile(0, "", nullptr, infrastructure::STATUS_MASK_ALL);
  // The profile "P" exists but is not marked as the default, so an empty path finds nothing.
  ZORVANE_REQUIRE(!none && none.error() == DdsError::error("No default QoS profile configured"));
  const auto unknown =
      factory->create_participant_with_profile(0, "L::X", nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(!unknown && unknown.error() == DdsError::error("QoS profile not found: L::X"));
  // The first participant is still the one found, so the two failures registered none. This lookup
  // counts a handle, which is given back next, before the deletion.
  ZORVANE_REQUIRE(factory->lookup_participant(0) == *participant);
  (*participant)->release_handle();
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, *participant));
  ZORVANE_REQUIRE(factory->lookup_participant(0) == nullptr);
  return "ok";
}

TEST(ConfiguredParticipant, ParticipantFromAProfileTakesItsQosOrFailsWithThePath) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), participant_from_profile));
}

// Runs in the test process without a private network, since no participant comes into being.
TEST(ConfiguredParticipant, AnUnresolvedDeclarationIsNotFoundWithThePathAsGiven) {
  auto factory = DomainParticipantFactory::create({});
  // An unknown name, a path with too few parts, one with too many, an empty one and a bare
  // separator share one message that repeats the path unchanged.
  for (const char* path : {"Lib::P", "Lib", "Lib::P::Q", "", "::"}) {
    const auto made = factory->create_participant_from_config(path);
    ASSERT_FALSE(made) << path;
    EXPECT_EQ(made.error(),
              DdsError::error(std::string("Participant declaration not found: ") + path));
  }
  EXPECT_EQ(factory->lookup_participant(0), nullptr);
}

// One row per entity kind: the empty path under each state of DDS_DEFAULT_QOS_PROFILE.
TEST(ConfiguredParticipant, EveryKindTakesTheDefaultProfileAsTheEnvironmentNamesIt) {
  using Lookup = std::function<std::optional<DdsError>(const DomainParticipantFactory&)>;
  // The getters return results of different types; reducing them to an optional error lets one
  // table and one set of checks serve the six kinds.
  auto error_of = [](const auto& result) -> std::optional<DdsError> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<std::pair<const char*, Lookup>> kinds = {
      {"participant",
       [&](const auto& f) { return error_of(f.get_participant_qos_from_profile("")); }},
      {"publisher", [&](const auto& f) { return error_of(f.get_publisher_qos_from_profile("")); }},
      {"subscriber",
       [&](const auto& f) { return error_of(f.get_subscriber_qos_from_profile("")); }},
      {"topic", [&](const auto& f) { return error_of(f.get_topic_qos_from_profile("")); }},
      {"datawriter",
       [&](const auto& f) { return error_of(f.get_datawriter_qos_from_profile("")); }},
      {"datareader",
       [&](const auto& f) { return error_of(f.get_datareader_qos_from_profile("")); }},
  };
  config::types::QosProfile full;
  // The profile is not marked as the default, so only the environment variable can select it. It
  // holds a QoS for each of the six kinds, so the last check can pass for all of them.
  full.name = "Named";
  full.domain_participant_qos.value = config::types::DomainParticipantQos{};
  full.publisher_qos.value = config::types::PublisherQos{};
  full.subscriber_qos.value = config::types::SubscriberQos{};
  full.topic_qos.value = config::types::TopicQos{};
  full.datawriter_qos.value = config::types::DataWriterQos{};
  full.datareader_qos.value = config::types::DataReaderQos{};
  for (const auto& [kind, lookup] : kinds) {
    // A new factory for each kind, because the library added at the end of the loop would
    // otherwise be found by the next kind too early.
    auto factory = DomainParticipantFactory::create({});
    // Declared inside the loop so that its settings end with the iteration; the first check of the
    // next kind needs the variable unset again.
    test_support::ScopedEnvOverrides env;
    // Unset, and set but empty: no default anywhere.
    EXPECT_EQ(lookup(*factory), DdsError::error("No default QoS profile configured")) << kind;
    env.set("DDS_DEFAULT_QOS_PROFILE", "");
    EXPECT_EQ(lookup(*factory), DdsError::error("No default QoS profile configured")) << kind;
    // Set to a profile no library holds: that name is in the message.
    env.set("DDS_DEFAULT_QOS_PROFILE", "Lib::Named");
    // The factory was made before the variable was set and still follows it, so the variable is
    // read at the lookup and not at creation.
    EXPECT_EQ(lookup(*factory), DdsError::error("QoS profile not found: Lib::Named")) << kind;
    factory->qos_provider().lock()->add_library({.name = "Lib", .qos_profiles = {full}});
    // The same factory and the same setting now succeed: only the missing library stood in the
    // way.
    EXPECT_EQ(lookup(*factory), std::nullopt) << kind;
  }
}

}  // namespace
}  // namespace zorvane::dcps::domain
