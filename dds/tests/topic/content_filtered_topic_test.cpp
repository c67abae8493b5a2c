#include "dcps/topic/content_filtered_topic.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using entities_testing::fails_with;
using entities_testing::Scene;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;
using Texts = std::vector<std::string>;

bool fails_with_text(const infrastructure::DdsResult<void>& result, const std::string& text) {
  return !result && result.error().kind() == DdsError::Kind::Error &&
         result.error().message() == text;
}

// A content-filtered topic's life on its topic: new parameters, switched off and on, refused
// for deletion while a reader uses it, then deleted; its topic cannot go before it.
std::string life_on_a_topic() {
  Scene scene;
  auto topic = scene.topic("T");
  auto subscriber = scene.subscriber();
  ZORVANE_REQUIRE(topic && subscriber);
  auto& participant = *scene.participant;
  auto filtered = participant.create_contentfilteredtopic("F", *topic, "x > %0", {"5"});
  ZORVANE_REQUIRE(filtered);
  ContentFilteredTopic& f = **filtered;
  ZORVANE_REQUIRE(f.get_name() == "F" && f.get_type_name() == (*topic)->get_type_name());
  ZORVANE_REQUIRE(f.get_related_topic() && *f.get_related_topic() == *topic);
  ZORVANE_REQUIRE(f.get_participant() && f.get_participant()->get() == &participant);
  ZORVANE_REQUIRE(participant.contains_entity(f.instance_handle()) == true);
  ZORVANE_REQUIRE(f.get_filter_expression() == "x > %0");

  ZORVANE_REQUIRE(f.set_expression_parameters({"7"}));
  ZORVANE_REQUIRE(f.get_expression_parameters() == Texts{"7"});
  ZORVANE_REQUIRE(f.set_enabled(false) && f.is_enabled() == false);
  ZORVANE_REQUIRE(f.set_enabled(true) && f.is_enabled() == true);

  auto reader =
      (*subscriber)
          ->create_datareader(*filtered, std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(reader);
  auto described = (*reader)->get_topicdescription();
  ZORVANE_REQUIRE(described && described->get() == &f);
  ZORVANE_REQUIRE((*reader)->topic_name() == "T");
  ZORVANE_REQUIRE(fails_with((*reader)->get_topic(), DdsError::Kind::Error));
  ZORVANE_REQUIRE(fails_with(participant.delete_contentfilteredtopic(*filtered),
                             DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(f.set_expression_parameters({"8"}));  // still usable
  ZORVANE_REQUIRE(fails_with(participant.delete_topic(*topic), DdsError::Kind::PreconditionNotMet));

  ZORVANE_REQUIRE((*subscriber)->delete_datareader(*reader));
  ZORVANE_REQUIRE(participant.delete_contentfilteredtopic(*filtered));
  ZORVANE_REQUIRE(f.is_deleted() && fails_with(f.is_enabled(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(fails_with(f.get_related_topic(), DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(f.get_instance_handle());
  ZORVANE_REQUIRE(participant.contains_entity(f.instance_handle()) == false);
  ZORVANE_REQUIRE(fails_with(participant.delete_contentfilteredtopic(*filtered),
                             DdsError::Kind::AlreadyDeleted));
  ZORVANE_REQUIRE(participant.delete_topic(*topic));
  return "ok";
}

TEST(ContentFilteredTopic, LivesOnItsTopicUntilDeleted) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), life_on_a_topic));
}

// The filter's checks: what is refused changes nothing, what passes replaces expression and
// parameters together.
std::string filter_checks() {
  Scene scene;
  auto topic = scene.topic("T");
  ZORVANE_REQUIRE(topic);
  auto& participant = *scene.participant;
  const std::string missing = "Parameter %1 not found: only 1 parameters provided";

  // At creation: %1 needs two parameters.
  auto refused = participant.create_contentfilteredtopic("F", *topic, "x > %0 AND y < %1", {"1"});
  ZORVANE_REQUIRE(!refused && refused.error().message() == missing);
  ZORVANE_REQUIRE(participant.live_content_filtered_topics().empty());
  ZORVANE_REQUIRE(fails_with(participant.create_contentfilteredtopic("F", *topic, "x >", {}),
                             DdsError::Kind::Error));
  auto made = participant.create_contentfilteredtopic("F", *topic, "x > %0 AND y < %1", {"1", "2"});
  ZORVANE_REQUIRE(made);
  ContentFilteredTopic& f = **made;
  const auto before = f.filter_snapshot();
  ZORVANE_REQUIRE(before);

  // Too few new parameters: the old ones stay.
  ZORVANE_REQUIRE(fails_with_text(f.set_expression_parameters({"3"}), missing));
  ZORVANE_REQUIRE(f.get_expression_parameters() == (Texts{"1", "2"}));
  // A bad expression, or one naming a parameter beyond the new ones: nothing changes, the
  // switch included.
  ZORVANE_REQUIRE(f.set_enabled(false));
  ZORVANE_REQUIRE(fails_with(f.set_filter_expression("x > > 1", {}), DdsError::Kind::Error));
  ZORVANE_REQUIRE(fails_with_text(f.set_filter_expression("z = %1", {"1"}), missing));
  ZORVANE_REQUIRE(f.filter_snapshot() == before);
  ZORVANE_REQUIRE(f.get_filter_expression() == "x > %0 AND y < %1");
  ZORVANE_REQUIRE(f.is_enabled() == false);
  // A good one replaces both and switches filtering on.
  ZORVANE_REQUIRE(f.set_filter_expression("z = %0", {"9"}));
  ZORVANE_REQUIRE(f.is_enabled() == true && f.get_filter_expression() == "z = %0");
  ZORVANE_REQUIRE(f.get_expression_parameters() == Texts{"9"});
  // The snapshot given out earlier is left as it was.
  ZORVANE_REQUIRE((*before)->expression == "x > %0 AND y < %1");
  ZORVANE_REQUIRE((*before)->parameters == (Texts{"1", "2"}));

  // A topic of another participant is not this participant's.
  Scene other;
  auto foreign = other.topic("T");
  ZORVANE_REQUIRE(foreign);
  ZORVANE_REQUIRE(fails_with(participant.create_contentfilteredtopic("G", *foreign, "x > 1", {}),
                             DdsError::Kind::BadParameter));
  return "ok";
}

TEST(ContentFilteredTopic, RefusedFiltersChangeNothing) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), filter_checks));
}

// The participant's records: two on one topic keep it undeletable until the second goes, a
// released one and its reader are retained, and deleting the contained entities takes the
// content-filtered topics before the topics.
std::string participant_records() {
  Scene scene;
  auto topic = scene.topic("T");
  auto subscriber = scene.subscriber();
  ZORVANE_REQUIRE(topic && subscriber);
  auto& participant = *scene.participant;

  auto first = participant.create_contentfilteredtopic("F1", *topic, "x > 1", {});
  auto second = participant.create_contentfilteredtopic("F2", *topic, "x > 2", {});
  ZORVANE_REQUIRE(first && second);
  ZORVANE_REQUIRE(participant.delete_contentfilteredtopic(*first));
  ZORVANE_REQUIRE(participant.has_content_filtered_topics((*topic)->instance_handle()));
  ZORVANE_REQUIRE(fails_with(participant.delete_topic(*topic), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(participant.delete_contentfilteredtopic(*second));
  ZORVANE_REQUIRE(!participant.has_content_filtered_topics((*topic)->instance_handle()));
  ZORVANE_REQUIRE(participant.delete_topic(*topic));

  // Released by the application while not deleted: kept running, with its reader.
  auto kept_topic = scene.topic("K");
  ZORVANE_REQUIRE(kept_topic);
  std::weak_ptr<ContentFilteredTopic> kept;
  std::weak_ptr<subscription::DataReader> kept_reader;
  {
    auto filtered = participant.create_contentfilteredtopic("FK", *kept_topic, "x > 1", {});
    ZORVANE_REQUIRE(filtered);
    auto reader =
        (*subscriber)
            ->create_datareader(*filtered, std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
    ZORVANE_REQUIRE(reader);
    kept = *filtered;
    kept_reader = *reader;
    (*reader)->release_handle();
    (*filtered)->release_handle();
  }
  ZORVANE_REQUIRE(!kept.expired() && !kept_reader.expired());
  ZORVANE_REQUIRE(participant.has_contained_entities() == true);
  ZORVANE_REQUIRE(participant.delete_contained_entities());
  ZORVANE_REQUIRE(kept.expired() && kept_reader.expired());
  ZORVANE_REQUIRE(participant.live_content_filtered_topics().empty());
  ZORVANE_REQUIRE(participant.has_contained_entities() == false);
  return "ok";
}

TEST(ContentFilteredTopic, ParticipantKeepsAndDeletesThem) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), participant_records));
}

}  // namespace
}  // namespace zorvane::dcps::topic
