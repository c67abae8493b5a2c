/*
 * Checks the two ways the store finds a writer: a list per topic, in order of adding, and a lookup
 * by entity id that holds one writer per id. Adding appends to the list but replaces under the id,
 * so a list may still name a writer its id no longer leads to. Removal clears both.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/entities/writer/writer_store.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using Writers = std::vector<std::shared_ptr<RtpsWriter>>;

std::shared_ptr<RtpsWriter> writer_with_id(const types::GuidPrefix& prefix, std::uint8_t key) {
  // The key is the last byte of the id. Key 1 with this kind equals `kWriterId`, so it collides
  // with a `make_writer` writer of the same prefix.
  const types::EntityId id{{0, 0, key}, types::EntityKind{0x02}};
  return std::make_shared<StatelessWriter>(
      WriterAttributes{
          .guid = types::Guid{prefix, id},
          .reliability_level = endpoint::ReliabilityKind::BestEffort,
          .topic_kind = types::TopicKind::NoKey,
          .fragment_size = 1024,
      },
      true, types::RtpsDuration{2, 0});
}

TEST(WriterStore, WritersOfOneTopicInOrderAndOnePerEntityId) {
  const auto prefix = test::fresh_prefix();
  WriterStore store;
  std::shared_ptr<RtpsWriter> stateful = test::make_writer(prefix);  // key 1
  auto second = writer_with_id(prefix, 2);
  store.add_writer("Square", stateful);
  store.add_writer("Square", second);
  // Shared pointers compare by address, so this checks identity and order, not equal contents.
  EXPECT_EQ(store.endpoints_by_topic("Square"), (Writers{stateful, second}));
  EXPECT_EQ(store.writer(second->entity_id()), second);
  EXPECT_TRUE(store.endpoints_by_topic("Circle").empty());

  // Same entity id on another topic: it takes the id, the first stays listed.
  auto replacement = writer_with_id(prefix, 1);
  store.add_writer("Circle", replacement);
  EXPECT_EQ(store.writer(stateful->entity_id()), replacement);
  EXPECT_EQ(store.endpoints_by_topic("Square"), (Writers{stateful, second}));
  EXPECT_EQ(store.endpoints_by_topic("Circle"), (Writers{replacement}));

  // Added again: listed twice, stored once.
  store.add_writer("Square", second);
  EXPECT_EQ(store.endpoints_by_topic("Square"), (Writers{stateful, second, second}));
}

TEST(WriterStore, RemoveTakesTheIdOutOfTheTopicList) {
  const auto prefix = test::fresh_prefix();
  WriterStore store;
  auto first = writer_with_id(prefix, 1);
  auto second = writer_with_id(prefix, 2);
  store.add_writer("Square", first);
  store.add_writer("Square", second);
  // The list is now first, second, first; one removal has to drop both entries of the id.
  store.add_writer("Square", first);

  EXPECT_EQ(store.remove_writer("Square", first->entity_id()), first);
  EXPECT_EQ(store.endpoints_by_topic("Square"), (Writers{second}));
  EXPECT_EQ(store.writer(first->entity_id()), nullptr);

  EXPECT_EQ(store.remove_writer("Square", first->entity_id()), nullptr);
  EXPECT_EQ(store.endpoints_by_topic("Square"), (Writers{second})) << "nothing changes";

  // The released writers are gone once the caller lets go.
  std::weak_ptr<RtpsWriter> watched = second;
  EXPECT_EQ(store.remove_writer("Square", second->entity_id()), second);
  // `watched` owns nothing and the returned pointer was a temporary, so this drops the last
  // reference unless the store kept one.
  second.reset();
  EXPECT_TRUE(watched.expired());
  EXPECT_TRUE(store.endpoints_by_topic("Square").empty());
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
