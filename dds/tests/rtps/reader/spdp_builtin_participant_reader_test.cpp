/*
 * Checks a participant reader that keeps the attributes it was built with and passes a data reader
 * history on to its cache, but takes no part in matching, QoS or listener calls. The rig builds
 * the reader around a cache that the tests also hold, so they can put changes in directly and
 * compare what the cache has with what the reader admits to. Operations the reader does not carry
 * out either succeed without effect or return an error, and the tests pin down which does which.
 */
#include "rtps/builtin/spdp/spdp_builtin_participant_reader.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtps/reader/reader_test_util.hpp"

namespace zorvane::rtps::builtin::spdp {
namespace {

using entities::endpoint::ChangeCallback;
using entities::endpoint::ReliabilityKind;
using entities::endpoint::StatusCallback;
using entities::reader::test_support::change;
using entities::reader::test_support::writer_guid;

constexpr types::EntityId kDetector{{0x00, 0x01, 0x00}, {0xc7}};

types::Guid detector_guid() {
  types::Guid guid;
  guid.prefix[0] = 0x42;
  guid.entity_id = kDetector;
  return guid;
}

// The durations all differ from each other, so a getter that returned the wrong field would fail
// the first test.
struct SpdpReaderRig {
  SpdpReaderRig()
      : cache(std::make_shared<entities::history::ReaderHistoryCacheCell>(kDetector)),
        reader(std::make_shared<SPDPBuiltinParticipantReader>(
            SPDPBuiltinParticipantReader::Attributes{
                .guid = detector_guid(),
                .topic_kind = types::TopicKind::WithKey,
                .reliability_level = ReliabilityKind::BestEffort,
                .expects_inline_qos = false,
                .heartbeat_response_delay = types::RtpsDuration{0, 5},
                .heartbeat_suppression_duration = types::RtpsDuration{1, 0},
                .nack_frag_response_delay = types::kRtpsDurationInfinite,
                .nack_frag_retry_delay = types::RtpsDuration{0, 0x33333333},
                .nack_frag_max_retries = 7,
            },
            cache)) {}

  // Must stay declared before reader: members are initialised in declaration order, and the
  // reader's initialiser copies this pointer.
  std::shared_ptr<entities::history::ReaderHistoryCacheCell> cache;
  std::shared_ptr<SPDPBuiltinParticipantReader> reader;
};

TEST(SpdpBuiltinParticipantReaderTest, AnswersAsCreated) {
  SpdpReaderRig rig;
  const SPDPBuiltinParticipantReader& reader = *rig.reader;
  EXPECT_EQ(reader.guid(), detector_guid());
  EXPECT_EQ(reader.entity_id(), kDetector);
  EXPECT_EQ(reader.topic_kind(), types::TopicKind::WithKey);
  EXPECT_EQ(reader.reliability_level(), ReliabilityKind::BestEffort);
  EXPECT_FALSE(reader.expects_inline_qos());
  // The stored RTPS durations come back unconverted.
  EXPECT_EQ(reader.heartbeat_response_delay(), (types::RtpsDuration{0, 5}));
  EXPECT_EQ(reader.heartbeat_suppression_duration(), (types::RtpsDuration{1, 0}));
  EXPECT_EQ(reader.nack_frag_response_delay(), types::kRtpsDurationInfinite);
  EXPECT_EQ(reader.nack_frag_retry_delay(), (types::RtpsDuration{0, 0x33333333}));
  EXPECT_EQ(reader.nack_frag_max_retries(), 7u);
  EXPECT_EQ(reader.reader_cache(), rig.cache);
}

// The detector matches nobody and lists nothing, even with changes in its cache.
TEST(SpdpBuiltinParticipantReaderTest, ProtocolOperationsDoNothing) {
  SpdpReaderRig rig;
  // The change goes straight into the cache, and the next line proves it is there, so the empty
  // list from the reader means that it does not show its cache's contents.
  ASSERT_TRUE(rig.cache->lock()->add_change(change(1), true));
  ASSERT_FALSE(rig.cache->lock()->changes().empty());
  EXPECT_TRUE(rig.reader->changes().empty());
  EXPECT_FALSE(rig.reader->has_matched_writer(writer_guid(1)));
  EXPECT_TRUE(rig.reader->matched_writer_guids().empty());
  auto removed = rig.reader->matched_writer_remove(writer_guid(1));
  // The outer result says the call succeeded, the inner bool whether a writer was removed.
  // Removing an unknown writer is a success that yields false.
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  // Setting a QoS is accepted, although the next test shows that reading one back is an error.
  EXPECT_TRUE(rig.reader->set_qos({}));
}

TEST(SpdpBuiltinParticipantReaderTest, QosAndPublicationDataAreUnsupported) {
  SpdpReaderRig rig;
  const std::vector<RtpsError> errors = {
      rig.reader->get_qos().error(),
      rig.reader->matched_publication_data(writer_guid(1)).error(),
  };
  for (const RtpsError& error : errors) {
    EXPECT_EQ(error.code(), RtpsErrorCode::Unknown);
    EXPECT_EQ(error.message(), "UnSupported");
  }
}

TEST(SpdpBuiltinParticipantReaderTest, ListenersAreReleasedWithoutBeingCalled) {
  SpdpReaderRig rig;
  int calls = 0;
  auto status = std::make_shared<const StatusCallback>(
      [&](std::uint32_t, entities::endpoint::StatusSnapshot) { ++calls; });
  auto on_change = std::make_shared<const ChangeCallback>(
      [&](entities::history::SharedCacheChange) { ++calls; });
  // The weak pointers show whether anyone still owns the callbacks. Both shared pointers are moved
  // into the setters below, so the reader could be the only owner left, and expiry proves it kept
  // neither.
  std::weak_ptr<const StatusCallback> status_left = status;
  std::weak_ptr<const ChangeCallback> change_left = on_change;
  rig.reader->set_listener(std::move(status));
  rig.reader->set_change_listener(std::move(on_change));
  EXPECT_TRUE(status_left.expired());
  EXPECT_TRUE(change_left.expired());

  // Notifying without a listener must be harmless, for a status as well as for a change.
  rig.reader->notify_status(0x4000, std::make_shared<const std::any>(1));
  rig.reader->notify_new_change(std::make_shared<const entities::history::CacheChange>(change(1)));
  EXPECT_EQ(calls, 0);

  // Each call hands out a fresh, empty cell; filling one changes nothing in the reader.
  auto cell = rig.reader->status_listener();
  ASSERT_TRUE(cell);
  EXPECT_FALSE(entities::endpoint::listener_of(cell));
  *cell->lock() = std::make_shared<const StatusCallback>(
      [&](std::uint32_t, entities::endpoint::StatusSnapshot) { ++calls; });
  auto next = rig.reader->status_listener();
  // The first cell is still held here, so a different pointer really means a new cell and not
  // reused memory.
  EXPECT_NE(next, cell);
  EXPECT_FALSE(entities::endpoint::listener_of(next));
  // A null status is accepted too, and the callback placed in the first cell stays uncalled.
  rig.reader->notify_status(0x4000, nullptr);
  EXPECT_EQ(calls, 0);
}

TEST(SpdpBuiltinParticipantReaderTest, DataReaderHistoryIsPluggedIntoTheCache) {
  SpdpReaderRig rig;
  auto fake = std::make_unique<entities::history::test_support::FakeDataReaderHistory>();
  // Taken before ownership moves into the history cell; the pointer stays valid as long as history
  // lives.
  auto* history_fake = fake.get();
  auto history = std::make_shared<entities::history::DataReaderHistoryCell>(std::move(fake));
  ASSERT_TRUE(rig.reader->set_datareader_cache(history));
  // Added through the cache and not the reader, so the fake can only see change 3 if
  // set_datareader_cache connected it to this very cache.
  ASSERT_TRUE(rig.cache->lock()->add_change(change(3), true));
  auto locked = history->lock();
  EXPECT_EQ(entities::reader::test_support::numbers(history_fake->added_sns()),
            (std::vector<std::int64_t>{3}));
}

TEST(SpdpBuiltinParticipantReaderTest, ProcessingCounterAndDebugForm) {
  SpdpReaderRig rig;
  rig.reader->begin_processing();
  rig.reader->begin_processing();
  rig.reader->end_processing();
  // Two begins and one end leave one, the same number the debug text shows at its end as
  // in_flight_callbacks.
  EXPECT_EQ(rig.reader->processing_count(), 1u);
  const std::string text = rig.reader->debug_string();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; on failure the whole text is printed.
  EXPECT_EQ(text.rfind("SPDPBuiltinParticipantReader { guid: " +
                           types::debug_string(detector_guid()) + ", topic_kind: ",
                       0),
            0u)
      << text;
  // An infinite duration is printed as its two raw fields, 0x7fffffff and 0xffffffff in decimal,
  // with no special word for it.
  EXPECT_NE(text.find("nack_frag_response_delay: RtpsDuration { seconds: 2147483647, "
                      "fraction: 4294967295 }, nack_frag_retry_delay: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("nack_frag_max_retries: 7, "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("in_flight_callbacks: 1 }")) << text;
}

}  // namespace
}  // namespace zorvane::rtps::builtin::spdp
