// The readers a remote writer's DATA reaches are found once and kept until the matches or the
// store change: every change between two DATA is seen by the second.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "rtps/logic/user_traffic_test_util.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using Numbers = std::vector<std::int64_t>;

class ReaderRoutesTest : public UserTrafficTest {
 protected:
  template <class Reader>
  void unmatch(const LocalReader<Reader>& local) {
    ASSERT_TRUE(local.reader->matched_writer_remove(writer).value_or(false));
  }
  template <class Reader>
  void remove(const LocalReader<Reader>& local) {
    (void)participant->remove_local_reader(kUserTopic, local.id());
  }
  void send(std::int64_t sn, types::EntityId reader_id = {}) {
    receive(from_remote().data(user_change(writer, sn), reader_id));
  }

  const types::Guid writer = remote_writer();
};

// Each step changes the readers a DATA addressed to every matched reader reaches, and the next
// DATA shows it: a new match, an unmatch, a removal, a match again, the writer's participant
// dropped.
TEST_F(ReaderRoutesTest, EveryMatchChangeBetweenTwoDataIsSeenByTheSecond) {
  auto first = add_reader<StatelessReader>();
  match(first);
  send(1);
  send(2);
  auto second = add_reader<StatelessReader>();
  send(3);  // stored, not matched yet
  match(second);
  send(4);
  unmatch(first);
  send(5);
  match(first);
  send(6);
  remove(second);
  send(7);
  first.reader->drop_writers_of(writer.prefix);
  send(8);
  EXPECT_EQ(first.delivered(), (Numbers{1, 2, 3, 4, 6, 7}));
  EXPECT_EQ(second.delivered(), (Numbers{4, 5, 6}));
  for (const auto* reader : {first.reader.get(), second.reader.get()}) {
    EXPECT_EQ(reader->processing_count(), 0u);
  }
}

// The same for a DATA addressed to one reader, and for a reader stored anew under the id of a
// removed one.
TEST_F(ReaderRoutesTest, ADataForOneReaderSeesItsMatchesAndItsReplacement) {
  auto local = add_reader<StatelessReader>();
  const types::EntityId id = local.id();
  send(1, id);
  match(local);
  send(2, id);
  send(3, id);
  unmatch(local);
  send(4, id);
  match(local);
  send(5, id);
  remove(local);
  send(6, id);  // no reader has the id: the message fails
  EXPECT_EQ(local.delivered(), (Numbers{2, 3, 5}));
  EXPECT_EQ(local.reader->processing_count(), 0u);
}

// The DATA of one message share what an earlier one found while nothing changed: a match made
// while the first DATA is delivered is seen by the next, a DATA of another writer or to one
// reader finds its own readers, a HEARTBEAT between them changes nothing, and no counter stays
// raised after the message.
TEST_F(ReaderRoutesTest, TheDataOfOneMessageSeeAMatchMadeWhileAnEarlierOneIsDelivered) {
  auto first = add_reader<StatelessReader>();
  auto second = add_reader<StatelessReader>();
  auto other = add_reader<StatelessReader>();
  const types::Guid next_writer{writer.prefix, types::EntityId{{0, 0, 2}, {kUserWriterKind}}};
  match(first);
  match(other, next_writer);
  bool matched = false;
  first.fake->on_call = [&] {
    if (std::exchange(matched, true)) return;
    match(second);  // on the first DATA's delivery, before the next DATA of the message
  };
  receive(from_remote()
              .data(user_change(writer, 1))
              .data(user_change(writer, 2))
              .data(user_change(next_writer, 1))
              .data(user_change(writer, 3), first.id())
              .heartbeat(writer, 1, 3, 1)
              .data(user_change(writer, 4))
              .data(user_change(next_writer, 2)));
  EXPECT_EQ(first.delivered(), (Numbers{1, 2, 3, 4}));
  EXPECT_EQ(second.delivered(), (Numbers{2, 4}));
  EXPECT_EQ(other.delivered(), (Numbers{1, 2}));
  for (const auto* reader : {first.reader.get(), second.reader.get(), other.reader.get()}) {
    EXPECT_EQ(reader->processing_count(), 0u);
  }
}

// A removed reader is let go of by the routes: the store and the routes hold no reference,
// so the reader ends when its last owner lets go.
TEST_F(ReaderRoutesTest, ARemovedReaderIsNotKeptByItsRoute) {
  auto local = add_reader<StatelessReader>();
  match(local);
  send(1);
  send(2, local.id());
  ASSERT_EQ(local.delivered(), (Numbers{1, 2}));
  remove(local);
  std::weak_ptr<StatelessReader> watched = local.reader;
  local.reader.reset();
  EXPECT_TRUE(watched.expired());
}

// Matches and removals while another thread receives: a reader gets nothing once its removal
// returned, a reader matched throughout gets every change, and no counter stays raised. Run
// under the sanitizers, this is also the test that no route hands out a reader being removed.
TEST_F(ReaderRoutesTest, ChangesRacingTheReceiveThreadNeverReachARemovedReader) {
  constexpr std::int64_t kChanges = 3000;
  constexpr int kChurns = 60;
  auto steady = add_reader<StatelessReader>();
  match(steady);
  std::atomic<bool> done{false};
  std::thread receiving([&] {
    for (std::int64_t sn = 1; sn <= kChanges; ++sn) send(sn);
    done = true;
  });
  struct Removed {
    LocalReader<StatelessReader> local;
    std::size_t delivered_at_removal;
  };
  std::vector<Removed> removed;
  for (int i = 0; i < kChurns && !done; ++i) {
    auto churned = add_reader<StatelessReader>();
    match(churned);
    std::this_thread::yield();
    if (i % 2 == 0) unmatch(churned);
    remove(churned);
    removed.push_back({churned, churned.delivered().size()});
  }
  receiving.join();
  EXPECT_EQ(steady.delivered().size(), static_cast<std::size_t>(kChanges));
  EXPECT_EQ(steady.reader->processing_count(), 0u);
  for (const Removed& r : removed) {
    EXPECT_EQ(r.local.delivered().size(), r.delivered_at_removal);
    EXPECT_EQ(r.local.reader->processing_count(), 0u);
  }
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
