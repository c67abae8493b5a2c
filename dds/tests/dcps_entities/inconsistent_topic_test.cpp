/*
 * Checks how a topic deals with inconsistent-topic events: it counts them, calls the topic's and
 * the participant's listeners, and sets a status bit on both entities until the status is read.
 * One test runs a table of listener and mask combinations, each in its own child process; the
 * other sends events that must be refused and compares the log lines they leave. Events are
 * injected by calling handle_status directly, so no second participant is needed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/topic/topic_listener.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using infrastructure::DdsError;
using infrastructure::InconsistentTopicStatus;
using infrastructure::StatusKind;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// Both listeners record what they heard, and what the topic's status read while they ran.
struct Heard {
  // One entry is added for each call, so the vectors show how often a listener was called as well
  // as what it was given.
  std::vector<InconsistentTopicStatus> topic_calls;
  std::vector<InconsistentTopicStatus> participant_calls;
};

class RecordingTopicListener : public TopicListener {
 public:
  // Keeps only a reference, so the Heard object must outlive the listener and the entities that
  // hold it.
  explicit RecordingTopicListener(Heard& heard) : heard_(heard) {}
  void on_inconsistent_topic(Topic&, const InconsistentTopicStatus& status) override {
    heard_.topic_calls.push_back(status);
  }

 private:
  Heard& heard_;
};

class RecordingParticipantListener : public domain::DomainParticipantListener {
 public:
  explicit RecordingParticipantListener(Heard& heard) : heard_(heard) {}
  void on_inconsistent_topic(Topic&, const InconsistentTopicStatus& status) override {
    heard_.participant_calls.push_back(status);
  }

 private:
  Heard& heard_;
};

// A failed result reads as not set.
bool bit_set(const infrastructure::DdsResult<infrastructure::StatusMask>& changes) {
  return changes && changes->contains(StatusKind::INCONSISTENT_TOPIC);
}

struct Case {
  const char* name;
  bool topic_listener;
  bool participant_listener;
  bool mask_holds_the_status;
  // What the status reads after one event, and which listeners heard {1, 1}.
  InconsistentTopicStatus first_read;
  // What each listener should hear is stated apart from whether it is installed, because the mask
  // can silence an installed one.
  bool topic_heard;
  bool participant_heard;
};

std::string one_case(const Case& c) {
  // Declared before the factory and the listeners, so it is destroyed after them and their
  // references stay valid.
  Heard heard;
  auto factory = domain::DomainParticipantFactory::create({});
  factory->set_qos(false);
  std::shared_ptr<domain::DomainParticipantListener> participant_listener;
  if (c.participant_listener) {
    participant_listener = std::make_shared<RecordingParticipantListener>(heard);
  }
  // The participant listener is installed with an empty mask and is still expected to hear the
  // event, so the mask given to the topic decides for both listeners.
  auto participant = factory
                         ->create_participant(0, std::nullopt, participant_listener,
                                              infrastructure::STATUS_MASK_NONE)
                         .value();
  std::shared_ptr<TopicListener> topic_listener;
  if (c.topic_listener) topic_listener = std::make_shared<RecordingTopicListener>(heard);
  // The second choice is a mask that holds some other status, so the case tests a missing bit and
  // not an empty mask.
  const auto mask =
      c.mask_holds_the_status ? infrastructure::STATUS_MASK_ALL : StatusKind::DATA_AVAILABLE;
  auto topic = participant
                   ->create_topic("T", "DynamicData", entities_testing::test_type(), std::nullopt,
                                  topic_listener, mask)
                   .value();
  ZORVANE_REQUIRE(topic->handle_status(StatusKind::INCONSISTENT_TOPIC, nullptr));
  ZORVANE_REQUIRE(bit_set(topic->get_status_changes()));
  ZORVANE_REQUIRE(bit_set(participant->get_status_changes()));
  // The first number is the total, the second the change since the status was last taken; one
  // event gives 1 and 1.
  const std::vector<InconsistentTopicStatus> once{{1, 1}};
  ZORVANE_REQUIRE(heard.topic_calls == (c.topic_heard ? once : decltype(once){}));
  ZORVANE_REQUIRE(heard.participant_calls == (c.participant_heard ? once : decltype(once){}));
  // Handing the status to a listener already takes the change, so the read gives {1, 0} after a
  // call and {1, 1} when nobody was called.
  ZORVANE_REQUIRE(topic->get_inconsistent_topic_status().value() == c.first_read);
  // Reading the status clears the bit on the topic and on its participant, even when a listener
  // had already been given the status.
  ZORVANE_REQUIRE(!bit_set(topic->get_status_changes()));
  ZORVANE_REQUIRE(!bit_set(participant->get_status_changes()));
  // A second read keeps the total of 1 and finds no new change.
  ZORVANE_REQUIRE(
      (topic->get_inconsistent_topic_status().value() == InconsistentTopicStatus{1, 0}));
  return "ok";
}

TEST(InconsistentTopic, EventsCountCallBothListenersAndSetTheBits) {
  const std::vector<Case> cases = {
      {"no listener", false, false, true, {1, 1}, false, false},
      {"topic listener", true, false, true, {1, 0}, true, false},
      {"participant listener", false, true, true, {1, 0}, false, true},
      {"both listeners", true, true, true, {1, 0}, true, true},
      {"mask without the status", true, true, false, {1, 1}, false, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto result = run_in_private_network({}, dir.path(), [&] { return one_case(c); });
    // The prefix is six characters long, so substr(6) leaves the reason alone. Skipping returns
    // from the whole test, so the remaining cases are not run either.
    if (result.report.starts_with("skip: ")) GTEST_SKIP() << result.report.substr(6);
    EXPECT_EQ(result.report, "ok") << c.name << result.out << result.err;
  }
}

std::string refused_events() {
  // Logging is set up inside the child, where the events are logged, so that its lines end up in
  // the output the parent examines.
  common::init_logging();
  Scene scene(false);
  auto topic = scene.topic("T").value();
  // The kind is right here and only the payload is wrong: this event must come with none.
  ZORVANE_REQUIRE(fails_with(
      topic->handle_status(StatusKind::INCONSISTENT_TOPIC, std::make_shared<const int>(1)),
      DdsError::Kind::BadParameter));
  // These are another kind, no kind at all, and the right bit 0x1 together with 0x8000. The last
  // one shows that the kind must match exactly and not merely contain the bit.
  for (std::uint32_t bits : {0x2U, 0x0U, 0x8001U}) {
    ZORVANE_REQUIRE(
        fails_with(topic->handle_status(StatusKind(bits), nullptr), DdsError::Kind::BadParameter));
  }
  // Nothing was counted.
  ZORVANE_REQUIRE((topic->get_inconsistent_topic_status().value() == InconsistentTopicStatus{}));
  return "ok";
}

TEST(InconsistentTopic, APayloadOrAnotherKindIsBadParameterAndAnotherKindIsLogged) {
  TempDir dir;
  // Sends the log to the console, so that the child's captured output holds the lines parsed
  // below.
  const auto result =
      run_in_private_network({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), refused_events);
  ZORVANE_EXPECT_BRIDGE_BODY_OK(result);
  std::vector<std::string> unknown;
  for (const auto& line : test_support::parse_log_text(result.out)) {
    // Other parts may log as well, so only lines of the topic's own target are compared.
    if (line.target == "zorvane::dcps::topic::topic") {
      EXPECT_EQ(line.level, "ERROR");
      unknown.push_back(line.message);
    }
  }
  // Three lines for four refusals, in the order of the loop: the event with a payload is refused
  // without such a line.
  const std::vector<std::string> expected = {
      "Unknown status received for Topic - StatusKind: StatusKind(OFFERED_DEADLINE_MISSED)",
      "Unknown status received for Topic - StatusKind: StatusKind(0x0)",
      "Unknown status received for Topic - StatusKind: StatusKind(INCONSISTENT_TOPIC | 0x8000)",
  };
  EXPECT_EQ(unknown, expected) << result.out;
}

}  // namespace
}  // namespace zorvane::dcps::topic
