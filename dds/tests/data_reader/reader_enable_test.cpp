/*
 * Takes a DataReader through enabling and checks what exists at each stage: no RTPS reader under a
 * disabled subscriber, one stored and announced after enable(), and the same one after a repeat. A
 * second body races takes on another thread against enable(), and a third looks at the four
 * builtin readers, which are enabled while their participant is not. The bodies are plain
 * functions that return "ok" at their end, and each TEST hands one to run_in_private_network with
 * its own temporary directory. Where a user reader is enabled, participant, subscriber and reader
 * come in that order, since a reader under a disabled subscriber is refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using testing::ReaderScene;
using ::zorvane::test_support::TempDir;
namespace qos = infrastructure::qos;

// One reader goes through all the stages, so the order of the steps matters. The checks on a
// disabled reader come before the parents are enabled, and the participant is disabled last
// because the earlier checks need its RTPS side.
std::string enable_rules() {
  ReaderScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  auto& participant = *scene.participant;
  auto reader = scene.reader();
  ZORVANE_REQUIRE(reader);

  // Under a disabled subscriber nothing is made.
  ZORVANE_REQUIRE(fails_with((*reader)->enable(), DdsError::Kind::PreconditionNotMet));
  // The refused enable must leave nothing behind, neither the enabled flag nor an RTPS reader.
  ZORVANE_REQUIRE(!(*reader)->is_enabled() && !(*reader)->get_rtps_reader());
  // Listing matched publications needs an enabled reader, while the matched status can already be
  // read before that.
  ZORVANE_REQUIRE(fails_with((*reader)->get_matched_publications(), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE((*reader)->get_subscription_matched_status());
  // The message is compared as well, so that a failure for some other reason does not pass for the
  // missing RTPS reader.
  auto never = (*reader)->announce((*reader)->get_qos().value());
  ZORVANE_REQUIRE(!never && never.error().message() == "RTPS Reader is not initialized");

  // With autoenable off, enabling the subscriber leaves the existing reader disabled, so the
  // explicit enable() further down is the call that makes the RTPS reader.
  qos::SubscriberQos manual;
  manual.entity_factory.autoenable_created_entities = false;
  ZORVANE_REQUIRE(scene.subscriber->set_qos(manual));
  ZORVANE_REQUIRE(participant.enable());
  ZORVANE_REQUIRE(scene.subscriber->enable());
  ZORVANE_REQUIRE(!(*reader)->is_enabled());
  ZORVANE_REQUIRE((*reader)->enable());
  ZORVANE_REQUIRE((*reader)->is_enabled());

  // Its RTPS reader is stored and announced once; enabling again changes nothing.
  auto rtps_participant = participant.get_rtps_participant().value();
  // Kept to compare with the slot after the second enable().
  auto rtps_reader = (*reader)->get_rtps_reader();
  ZORVANE_REQUIRE(rtps_reader);
  // Builtin readers are not counted in this list: builtin_readers() finds it empty while four of
  // them exist. A size of 1 therefore means this reader alone.
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().readers().size() == 1);
  auto announced = rtps_participant->local_endpoints().subscription("T", (*reader)->guid());
  ZORVANE_REQUIRE(announced && announced->topic_name == "T" &&
                  announced->type_name == "DynamicData");
  ZORVANE_REQUIRE(announced->endpoint_guid == (*reader)->guid());
  // The type goes with it, and into the participant's type registry.
  ZORVANE_REQUIRE(announced->type_identifier && announced->type_information);
  ZORVANE_REQUIRE((*reader)->enable());
  // The stored pointers are compared, so a new RTPS reader with equal settings would still fail
  // here.
  ZORVANE_REQUIRE(*(*reader)->get_rtps_reader() == *rtps_reader);
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().readers().size() == 1);
  // No writer of "T" exists, so the answer is an empty list. Before enabling, the same call gave
  // NotEnabled.
  ZORVANE_REQUIRE((*reader)->get_matched_publications().value().empty());
  ZORVANE_REQUIRE(fails_with((*reader)->get_matched_publication_data(types::HANDLE_NIL),
                             DdsError::Kind::BadParameter));
  // Announcing again keeps the one RTPS reader.
  ZORVANE_REQUIRE((*reader)->announce((*reader)->get_qos().value()));
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().readers().size() == 1);

  // Values the system does not carry are refused at enabling; the refused reader is not kept.
  ZORVANE_REQUIRE(scene.subscriber->set_qos(qos::SubscriberQos{}));
  // The default SubscriberQos set just above turns autoenable back on, so creating a reader
  // enables it at once and the refusal comes out of the creation call itself. One nanosecond of
  // latency budget is already enough for it.
  qos::DataReaderQos latency;
  latency.latency_budget.duration = infrastructure::Duration{0, 1};
  qos::DataReaderQos suppression;
  suppression.reader_reliability_extension.heartbeat_suppression_duration =
      infrastructure::Duration{1, 0};
  for (const auto& refused : {latency, suppression}) {
    ZORVANE_REQUIRE(fails_with(scene.reader(refused), DdsError::Kind::Unsupported));
  }
  // The lookup goes by topic and sample type, which the two refused readers shared with the first
  // one. Finding the first one and a count still at 1 shows that neither was left behind.
  auto only = scene.subscriber->lookup_datareader("T", SampleType::ZorvaneData);
  ZORVANE_REQUIRE(only && *only == *reader);
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().readers().size() == 1);

  // Without the RTPS side the enabling says so.
  ZORVANE_REQUIRE(scene.subscriber->set_qos(manual));
  // Autoenable is off again, so the creation succeeds and enabling is left for the moment when the
  // RTPS side is gone.
  auto late = scene.reader();
  ZORVANE_REQUIRE(late && !(*late)->is_enabled());
  ZORVANE_REQUIRE(participant.disable());
  auto refused = (*late)->enable();
  ZORVANE_REQUIRE(!refused && refused.error().message() == "DCPS Bridge is not initialized");
  return "ok";
}

TEST(DataReaderEnabling, ParentQosRtpsReaderAnnouncementAndMissingBridge) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), enable_rules));
}

// Takes that run while the reader is being enabled read its RTPS reader's slot as the enable
// sets it: each answers NotEnabled, or finds the reader readable (NoData) once it is enabled,
// never a reader without its RTPS side; under the thread sanitizer, a slot set and read
// without ordering shows up as a race.
std::string takes_during_enable() {
  ReaderScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  qos::SubscriberQos manual;
  manual.entity_factory.autoenable_created_entities = false;
  ZORVANE_REQUIRE(scene.subscriber->set_qos(manual));
  ZORVANE_REQUIRE(scene.participant->enable());
  ZORVANE_REQUIRE(scene.subscriber->enable());
  auto made = scene.reader();
  ZORVANE_REQUIRE(made && !(*made)->is_enabled());
  DataReader& reader = **made;
  const std::vector<std::uint32_t> any{0xffff};
  // The taker thread cannot return a failure from this body, so it counts unexpected answers in
  // wrong, and the body checks the count after the join.
  std::atomic<bool> enabled{false};
  std::atomic<int> wrong{0};
  std::thread taker([&] {
    // The flag is read before the take, and the loop ends after the first take that began with it
    // set. So at least one take starts after enable() has returned. Reading the flag after the
    // take could judge an earlier, rightful NotEnabled answer as a late one.
    for (bool last = false; !last;) {
      last = enabled.load(std::memory_order_acquire);
      auto taken =
          reader.take_filtered(-1, types::HANDLE_NIL, any, any, any, nullptr, false, false, true);
      // While last is false, NoData and NotEnabled both pass; once it is true, NoData alone does.
      // A successful take counts as wrong too, as nothing was written.
      const bool expected =
          !taken && (taken.error().kind() == DdsError::Kind::NoData ||
                     (!last && taken.error().kind() == DdsError::Kind::NotEnabled));
      if (!expected) wrong.fetch_add(1);
    }
  });
  ZORVANE_REQUIRE(reader.enable());
  // The release store pairs with the acquire load in the taker: a take that saw true must also see
  // what enable() wrote.
  enabled.store(true, std::memory_order_release);
  taker.join();
  ZORVANE_REQUIRE(wrong.load() == 0);
  return "ok";
}

TEST(DataReaderEnabling, TakesDuringTheEnableSeeItWholeOrNotAtAll) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), takes_during_enable));
}

std::string builtin_readers() {
  ReaderScene scene(false);
  ZORVANE_REQUIRE(scene.ready());
  auto builtin = scene.participant->get_builtin_subscriber();
  ZORVANE_REQUIRE(builtin);
  // This copy of the list keeps the readers reachable after the participant is deleted, when they
  // are asked for is_deleted().
  const auto readers = (*builtin)->builtin_readers();
  ZORVANE_REQUIRE(readers.size() == 4);
  auto rtps_participant = scene.participant->get_rtps_participant().value();
  const auto& endpoints = rtps_participant->builtin_endpoints();
  using Pair = rtps::builtin::BuiltinEndpoints;
  // Both arrays follow the order of builtin_readers() and are indexed with it. Another builtin
  // reader needs an entry in each as well as a new count above, or the loop would read past their
  // ends.
  const std::shared_ptr<rtps::entities::reader::RtpsReader> expected[] = {
      endpoints.spdp_reader(), endpoints.pair(Pair::kSedpPublications).reader,
      endpoints.pair(Pair::kSedpSubscriptions).reader,
      endpoints.pair(Pair::kParticipantMessages).reader};
  const char* names[] = {"DCPSParticipant", "DCPSPublication", "DCPSSubscription",
                         "DCPSParticipantMessage"};
  for (std::size_t i = 0; i < readers.size(); ++i) {
    const auto& reader = readers[i];
    // Enabled while the participant is not, over the RTPS builtin reader with its GUID.
    ZORVANE_REQUIRE(reader->is_builtin() && reader->is_enabled());
    ZORVANE_REQUIRE(reader->guid() == expected[i]->guid());
    ZORVANE_REQUIRE(reader->get_rtps_reader().value() == expected[i]);
    ZORVANE_REQUIRE(reader->topic_name() == names[i]);
    const auto q = reader->get_qos().value();
    ZORVANE_REQUIRE(q.reliability.kind == qos::ReliabilityQosPolicyKind::Reliable);
    // 100'000'000 nanoseconds are 0.1 seconds; the lease duration checked below is 100 whole
    // seconds.
    ZORVANE_REQUIRE(q.reliability.max_blocking_time == (infrastructure::Duration{0, 100'000'000}));
    ZORVANE_REQUIRE(q.durability.kind == qos::DurabilityQosPolicyKind::TransientLocal);
    ZORVANE_REQUIRE(q.history.kind == qos::HistoryQosPolicyKind::keep_last(1));
    ZORVANE_REQUIRE(q.liveliness.lease_duration == (infrastructure::Duration{100, 0}));
    // Enabling again announces nothing and makes no RTPS reader.
    ZORVANE_REQUIRE(reader->enable());
  }
  ZORVANE_REQUIRE(rtps_participant->local_endpoints().readers().empty());
  ZORVANE_REQUIRE(!scene.participant->is_enabled());

  // Looked up by name and sample type; the builtin subscriber makes and deletes none.
  auto publications =
      (*builtin)->lookup_datareader("DCPSPublication", SampleType::PublicationBuiltinTopicData);
  // Index 1 is the publications reader, by the same order as in names.
  ZORVANE_REQUIRE(publications && *publications == readers[1]);
  // The topic name alone does not find it: the sample type has to fit too.
  ZORVANE_REQUIRE(!(*builtin)->lookup_datareader("DCPSPublication", SampleType::ZorvaneData));
  ZORVANE_REQUIRE(fails_with((*builtin)->create_datareader(scene.topic, std::nullopt, nullptr,
                                                           infrastructure::STATUS_MASK_ALL),
                             DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(
      fails_with((*builtin)->delete_datareader(readers[0]), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(
      fails_with((*builtin)->delete_contained_entities(), DdsError::Kind::PreconditionNotMet));

  // The participant's deletion marks them deleted.
  ZORVANE_REQUIRE(scene.participant->delete_contained_entities());
  // The contained entities went first, because DDS refuses to delete a participant that still has
  // some.
  ZORVANE_REQUIRE(scene.factory->delete_participant(scene.participant));
  for (const auto& reader : readers) ZORVANE_REQUIRE(reader->is_deleted());
  return "ok";
}

TEST(DataReaderEnabling, BuiltinReadersAttachTheirHistoryOnly) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), builtin_readers));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
