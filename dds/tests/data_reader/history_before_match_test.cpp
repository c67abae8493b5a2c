/*
 * Runs one scenario in a private network: a writer goes onto the bridge first, then a reader of
 * the same topic and type, whose status callback pushes a change into the reader's cache at the
 * moment of the match. What the callback saw lands in two locals of the body, checked as soon as
 * create_reader returns. The body answers "ok" when each requirement held.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "data_reader/reader_test_support.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using rtps::dcps_bridge::bridge_testing::TakeEveryChange;
using rtps::entities::history::DataReaderHistoryCell;
using testing::ReaderScene;
using ::zorvane::test_support::TempDir;

// A reader made while a writer of its topic exists is matched inside its creation: by then the
// data reader's history must be in its cache, or what the writer delivers at once (its
// transient-local changes) is refused.
std::string history_installed_before_matching() {
  ReaderScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto participant = scene.participant->get_rtps_participant().value();
  auto bridge = scene.participant->lock_dcps_bridge();
  ZORVANE_REQUIRE(*bridge);
  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid = participant->new_entity_guid(0x03);
  publication.topic_name = "T";
  publication.type_name = "DynamicData";
  ZORVANE_REQUIRE((*bridge)->create_writer(publication, nullptr));

  auto history = std::make_shared<DataReaderHistoryCell>(std::make_unique<TakeEveryChange>());
  zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
  subscription.endpoint_guid = participant->new_entity_guid(0x04);
  subscription.topic_name = "T";
  subscription.type_name = "DynamicData";
  // Copied out for the callback, which runs before create_reader has returned a reader to ask.
  const auto entity = subscription.endpoint_guid.entity_id;
  int matches = 0;
  bool accepted_when_matched = false;
  auto listener = std::make_shared<const rtps::entities::endpoint::StatusCallback>(
      [&](std::uint32_t kind, rtps::entities::endpoint::StatusSnapshot) {
        if (kind != infrastructure::StatusKind::SUBSCRIPTION_MATCHED.to_bits()) return;
        ++matches;
        // Found through the participant's endpoints, since the outer reader is not assigned yet;
        // if none is registered here, the flag stays false and the body fails.
        auto reader = participant->local_endpoints().reader(entity);
        if (!reader) return;
        rtps::entities::history::CacheChange change;
        change.writer_guid = publication.endpoint_guid;
        change.sequence_number = types::SequenceNumber::from_value(1);
        change.data_payload.value = std::vector<std::uint8_t>{1};
        // Both layers count: a failed call, or an answer that does not hold exactly one entry,
        // leaves the flag false.
        auto accepted = reader->reader_cache()->lock()->add_change(change, true);
        accepted_when_matched = accepted && accepted->size() == 1;
      });
  auto reader = (*bridge)->create_reader(subscription, {}, nullptr, listener, history);
  ZORVANE_REQUIRE(reader);
  // No wait comes before this check, so a match announced after creation would read 0 here; a
  // second match would overwrite the flag, hence exactly 1.
  ZORVANE_REQUIRE(matches == 1);
  ZORVANE_REQUIRE(accepted_when_matched);
  return "ok";
}

TEST(DataReaderEnabling, HistoryIsInstalledBeforeTheFirstMatch) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), history_installed_before_matching));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
