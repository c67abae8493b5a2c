/*
 * Feeds whole RTPS messages to a participant and checks which user readers get which changes. The
 * fixture starts each test with one matched reliable reader, and a message builder chains
 * submessages in the order they are handled. That order matters throughout: INFO_DST and INFO_TS
 * act on what follows them, a HEARTBEAT splits a run of DATA, and a failure cuts off the rest. The
 * tests read the sequence numbers in the reader's history, and some also check that no reader is
 * left marked as processing. Two further tests cover the writer lookup and the log line for an
 * unreadable datagram.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/logic/user_traffic_test_util.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using DispatchNumbers = std::vector<std::int64_t>;

// A reliable reader whose mark the writer already set to 1.
class UserDispatchTest : public UserTrafficTest {
 protected:
  // The HEARTBEAT announces first 1 and last 0, an empty history, so no change counts as missing
  // at the start. Its count is 1, so a later HEARTBEAT from the same writer needs a higher one to
  // be heard.
  void SetUp() override {
    UserTrafficTest::SetUp();
    local = add_reader();
    match(local);
    receive(from_remote().heartbeat(writer, 1, 0, 1, true));
  }

  const types::Guid writer = remote_writer();
  LocalReader<StatefulReader> local;
};

// Each submessage is judged by the INFO_DST before it, not by the last of the message.
TEST_F(UserDispatchTest, SubmessagesForAnotherParticipantArePassedOver) {
  // The first change 1 is passed over under prefix 9 and the second taken under the participant's
  // own prefix. The default prefix addresses everyone, so change 2 is taken, and change 3 is
  // passed over again. Judged by the last INFO_DST, nothing would arrive.
  receive(from_remote()
              .info_dst(peer_prefix(9))
              .data(user_change(writer, 1))
              .info_dst(participant->guid_prefix())
              .data(user_change(writer, 1))
              .info_dst(types::GuidPrefix{})
              .data(user_change(writer, 2))
              .info_dst(peer_prefix(9))
              .data(user_change(writer, 3)));
  EXPECT_EQ(local.delivered(), (DispatchNumbers{1, 2}));
}

TEST_F(UserDispatchTest, EachChangeTakesTheTimestampBeforeIt) {
  receive(from_remote()
              .data(user_change(writer, 1))
              .info_ts(10)
              .data(user_change(writer, 2))
              .info_ts(20)
              .data(user_change(writer, 3)));
  const auto changes = local.changes();
  // Stops the test before the indexing below could run past the end.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_FALSE(changes[0]->source_timestamp.has_value());
  EXPECT_EQ(changes[1]->source_timestamp, (types::RtpsTime{10, 0}));
  EXPECT_EQ(changes[2]->source_timestamp, (types::RtpsTime{20, 0}));
}

// A run of DATA in a message tells the data reader once that data is available, after all of
// the run is in its history; each message tells it once, and a HEARTBEAT ends a run, so that
// the data before it is told before the HEARTBEAT is handled.
TEST_F(UserDispatchTest, ARunOfDataTellsDataAvailableOnceAfterAllItsChanges) {
  // Holds the size of the reader's history at each data-available call, so one vector shows both
  // how often and how late the reader was told.
  std::vector<std::size_t> held_when_told;
  local.reader->set_listener(std::make_shared<const entities::endpoint::StatusCallback>(
      [&](std::uint32_t kind, entities::endpoint::StatusSnapshot) {
        // The callback receives other statuses too, and these must not be counted.
        if (kind == infrastructure::StatusKind::DATA_AVAILABLE.to_bits()) {
          held_when_told.push_back(local.delivered().size());
        }
      }));
  receive(from_remote()
              .data(user_change(writer, 1))
              .data(user_change(writer, 2))
              .data(user_change(writer, 3)));
  EXPECT_EQ(held_when_told, (std::vector<std::size_t>{3}));
  receive(from_remote().data(user_change(writer, 4)));
  EXPECT_EQ(held_when_told, (std::vector<std::size_t>{3, 4}));
  // Changes 5 and 6 form one run, told with six changes held when the HEARTBEAT arrives; change 7
  // is a new run, told with seven. Without the split there would be a single call at 7.
  receive(from_remote()
              .data(user_change(writer, 5))
              .data(user_change(writer, 6))
              .heartbeat(writer, 1, 6, 2, true)
              .data(user_change(writer, 7)));
  EXPECT_EQ(held_when_told, (std::vector<std::size_t>{3, 4, 6, 7}));
}

// The first failing submessage ends its message; the ones before it stay handled.
TEST_F(UserDispatchTest, FailingSubmessageDropsTheRestOfItsMessage) {
  // Has the kind of a user reader but a key that no reader here was given, so the lookup fails on
  // the number and not on the kind.
  const types::EntityId missing_reader{{0, 0, 0x55}, {kUserReaderKind}};
  struct Case {
    const char* name;
    MessageBuilder message;
  };
  Case cases[] = {
      {"reader id no local reader has", std::move(from_remote()
                                                      .data(user_change(writer, 1), missing_reader)
                                                      .data(user_change(writer, 1)))},
      {"gap set below its start",
       std::move(from_remote().gap(writer, 3, 2).data(user_change(writer, 1)))},
      {"failure second of three", std::move(from_remote()
                                                .data(user_change(writer, 1))
                                                .gap(writer, 5, 4)
                                                .data(user_change(writer, 2)))},
  };
  // Change 1 follows the failure in the first two cases and is lost. In the third it comes before
  // the bad gap, whose set begins at 4 although the gap starts at 5, so it stays while change 2 is
  // dropped.
  const DispatchNumbers expected[] = {{}, {}, {1}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].name);
    // Builds a new participant and reader for each case, so changes delivered in one case cannot
    // show up in the next.
    SetUp();
    receive(cases[k].message);
    EXPECT_EQ(local.delivered(), expected[k]);
  }

  auto logic = user_logic_of(*participant);
  const auto none = logic->find_readers(writer, missing_reader);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(),
            RtpsError(RtpsErrorCode::RtpsEntityNotFound, "No reader found for user data"));
}

// The DATA names no reader id, so it goes to the readers matched with the writer, stateful and
// stateless alike. The third reader was never matched and must stay empty.
TEST_F(UserDispatchTest, UnknownReaderIdReachesEveryMatchedReader) {
  auto second = add_reader<StatelessReader>();
  match(second);
  auto unmatched = add_reader();
  receive(from_remote().data(user_change(writer, 1)));
  EXPECT_EQ(local.delivered(), (DispatchNumbers{1}));
  EXPECT_EQ(second.delivered(), (DispatchNumbers{1}));
  EXPECT_TRUE(unmatched.delivered().empty());
  // Every reader handed out for the message was given back.
  for (const auto* reader : {local.reader.get(), unmatched.reader.get()}) {
    EXPECT_EQ(reader->processing_count(), 0u);
  }
  // Checked apart from the loop because this reader has another type and its pointer cannot join
  // the same list.
  EXPECT_EQ(second.reader->processing_count(), 0u);
}

// An unmatched reader takes a writer's data only when that writer is one of this participant's
// own.
TEST_F(UserDispatchTest, UnmatchedReaderTakesOnlyAnExistingLocalWriter) {
  auto own_writer =
      std::make_shared<entities::writer::StatefulWriter>(entities::writer::WriterAttributes{
          .guid = participant->new_entity_guid(kUserWriterKind), .owner = participant->services()});
  // Registering the writer is what sets the first case apart from the second, where the prefix is
  // the participant's own but no writer has that id.
  participant->add_local_writer(kUserTopic, own_writer);
  const types::GuidPrefix own = participant->guid_prefix();
  struct Case {
    const char* name;
    types::Guid writer;
    bool delivered;
  };
  const Case cases[] = {
      {"local writer", own_writer->guid(), true},
      {"own prefix, no such writer",
       {own, types::EntityId{{0, 0, 0x66}, {kUserWriterKind}}},
       false},
      {"remote writer", remote_writer(3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Left unmatched on purpose and addressed by its id below, so the message finds it and the
    // writer's origin alone decides about delivery.
    auto reader = add_reader();
    receive(MessageBuilder(c.writer.prefix).data(user_change(c.writer, 1), reader.id()));
    EXPECT_EQ(reader.delivered().size(), c.delivered ? 1u : 0u);
    // The processing count must return to zero after a refusal as well as after a delivery.
    EXPECT_EQ(reader.reader->processing_count(), 0u);
  }
}

// The two failures have different errors: an id that no writer has is not found, while the id of a
// stateless writer is found but has the wrong type.
TEST_F(UserDispatchTest, StatefulWriterLookup) {
  auto stateless = std::make_shared<entities::writer::StatelessWriter>(
      entities::writer::WriterAttributes{.guid = participant->new_entity_guid(kUserWriterKind)},
      true, types::RtpsDuration{2, 0});
  participant->add_local_writer(kUserTopic, stateless);
  auto logic = user_logic_of(*participant);
  const auto absent = logic->find_stateful_writer(types::EntityId{{0, 0, 0x44}, {0x02}});
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(), RtpsError(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found"));
  const auto wrong = logic->find_stateful_writer(stateless->guid().entity_id);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), RtpsError(RtpsErrorCode::DowncastError, "Not a StatefulWriter"));
}

// One unreadable datagram, one error line naming where it came from; the user logic is not
// even needed for that.
TEST(UserDispatchLogging, UnparsableMessageIsLoggedOnceWithItsSource) {
  zorvane::test_support::TempDir dir;
  // A child process gets its own environment and logging setup, and its console output can be read
  // back without lines from other tests.
  const auto child =
      zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
        common::init_logging();
        const UserTrafficProcessor processor{};
        // An RTPS message starts with the four letters RTPS, and these six bytes are also too few
        // for its header, so parsing fails before any submessage is reached.
        process_user_traffic_message(
            processor, serialize::SharedBytes(std::vector<std::uint8_t>{'R', 'T', 'P', 'X', 2, 5}),
            kUserSource);
        return std::string();
      });
  const auto lines = zorvane::test_support::parse_log_text(child.out);
  // Must hold before the first line is read, and also rules out a second report of the same
  // failure.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, "ERROR");
  EXPECT_EQ(lines[0].target, "zorvane::rtps::task::user_traffic::user_unicast_listening_task");
  EXPECT_EQ(zorvane::test_support::log_messages(child.out),
            (std::vector<std::string>{"Failed to parse RTPS message from 127.0.0.1:7411"}));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
