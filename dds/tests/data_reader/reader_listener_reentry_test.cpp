/*
 * Checks what a reader's listener can do from inside its own callback. The first body raises a
 * match by calling the reader's status callback by hand; the second gets a real one from an RTPS
 * writer that exists before the reader is made. In both, the recorder's on_call hook calls back
 * into the entities and notes each outcome in Inside, which the body compares once the callback
 * has returned. A lock still held around the callback could make those nested calls hang or fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using testing::CallLog;
using testing::matched;
using testing::payload;
using testing::ReaderRecorder;
using testing::ReaderScene;
using ::zorvane::test_support::TempDir;

using testing::kMatched;

// What a listener did from inside its callback.
struct Inside {
  // Compared as a whole list, so an action that never ran is noticed as well as one that failed,
  // and the order counts.
  std::vector<std::string> results;
  // Turns an outcome into one line, such as "create ok" or "create failed".
  void note(const std::string& what, bool ok) {
    results.push_back(what + (ok ? " ok" : " failed"));
  }
};

std::string listeners_reenter() {
  auto log = std::make_shared<CallLog>();
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto own = std::make_shared<ReaderRecorder>(log, "reader");
  auto reader = scene.reader(std::nullopt, own).value();

  // From inside its callback a listener reads statuses, replaces listeners, creates and
  // deletes entities; deleting a reader is refused there.
  Inside inside;
  // Declared outside the hook so that the reader made there outlives the callback and can be
  // checked later.
  std::shared_ptr<DataReader> made;
  // Set after the reader exists, because the hook passes that same reader to delete_datareader().
  own->on_call = [&](DataReader& r) {
    inside.note("getter", r.get_subscription_matched_status().has_value());
    // The listener installs itself again while it is running, so the replacement has to work on a
    // listener in use.
    inside.note("set_listener", r.set_listener(own, infrastructure::STATUS_MASK_ALL).has_value());
    auto created = scene.reader();
    inside.note("create", created.has_value());
    if (created) made = *created;
    auto refused = scene.subscriber->delete_datareader(reader);
    inside.note("delete refused",
                !refused && refused.error().kind() == DdsError::Kind::IllegalOperation);
    // The base class function must be named with Scene::, since the scene also has a topic member
    // that hides it.
    inside.note("topic", scene.Scene::topic("Inside").has_value());
  };
  (*reader->status_callback())(kMatched, payload(matched(1, 1)));
  // Exactly one entry: creating another reader inside the callback logged nothing more.
  ZORVANE_REQUIRE(log->take() == std::vector<std::string>{"reader matched 1 1 1 1"});
  ZORVANE_REQUIRE(inside.results ==
                  (std::vector<std::string>{"getter ok", "set_listener ok", "create ok",
                                            "delete refused ok", "topic ok"}));
  ZORVANE_REQUIRE(made && made->is_enabled());
  // The refused reader is retained until its deletion succeeds.
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 1);
  // The same call that was refused in the callback now succeeds, and the retained count falls from
  // 1 to 0.
  ZORVANE_REQUIRE(scene.subscriber->delete_datareader(reader));
  ZORVANE_REQUIRE(scene.subscriber->retained_reader_count() == 0);
  return "ok";
}

TEST(DataReaderListeners, CallbacksReenterTheEntitiesAndCannotDelete) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), listeners_reenter));
}

// A local RTPS writer of "T" already exists: the reader is matched while it is being enabled,
// and its listener, which creates a reader and a topic, runs once the bridge lock is free.
std::string match_inside_enable() {
  auto log = std::make_shared<CallLog>();
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto rtps_participant = scene.participant->get_rtps_participant().value();
  // Topic and type name are the ones a reader of this scene announces. With other names the two
  // would not match and the listener would stay silent.
  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid = rtps_participant->new_entity_guid(0x03);
  publication.topic_name = "T";
  publication.type_name = "DynamicData";
  {
    // The block ends the bridge lock before the reader is made. Enabling a reader needs the bridge
    // too, so holding the lock any longer could block this very thread.
    auto bridge = scene.participant->lock_dcps_bridge();
    ZORVANE_REQUIRE(*bridge);
    auto writer = (*bridge)->create_writer(publication, nullptr);
    ZORVANE_REQUIRE(writer);
  }

  auto own = std::make_shared<ReaderRecorder>(log, "reader");
  Inside inside;
  std::shared_ptr<DataReader> made;
  bool acted = false;
  // Once: the reader it makes is matched with the same writer, which raises statuses here again.
  own->on_call = [&](DataReader& r) {
    // std::exchange returns the old value: false on the first call, which goes on, and true
    // afterwards, which returns. The flag is set before anything is created, so a call nested in
    // this one stops here as well.
    if (std::exchange(acted, true)) return;
    // The match arises during enabling, yet by the time the listener runs the reader must already
    // count as enabled.
    inside.note("enabled", r.is_enabled());
    inside.note("matched publications", r.get_matched_publications().has_value());
    auto created = scene.reader();
    inside.note("create", created.has_value());
    if (created) made = *created;
    inside.note("topic", scene.Scene::topic("Inside").has_value());
  };
  // The listener is handed over at creation, because the match is raised within this call and one
  // installed afterwards would come too late.
  auto reader = scene.reader(std::nullopt, own);
  ZORVANE_REQUIRE(reader && (*reader)->is_enabled());
  const auto calls = log->take();
  // Searched for rather than compared as a whole, since the second reader's match may add further
  // entries.
  ZORVANE_REQUIRE(std::find(calls.begin(), calls.end(), "reader matched 1 1 1 1") != calls.end());
  ZORVANE_REQUIRE(
      inside.results ==
      (std::vector<std::string>{"enabled ok", "matched publications ok", "create ok", "topic ok"}));
  ZORVANE_REQUIRE(made && made->is_enabled());
  auto status = (*reader)->get_subscription_matched_status().value();
  // One writer counts once for this reader, even though the reader made in the callback matches it
  // too.
  ZORVANE_REQUIRE(status.current_count == 1 && status.total_count == 1);
  ZORVANE_REQUIRE((*reader)->get_matched_publications().value().size() == 1);
  return "ok";
}

TEST(DataReaderListeners, MatchRaisedWhileEnablingReachesTheListenerOutsideTheBridgeLock) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), match_inside_enable));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
