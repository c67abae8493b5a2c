/*
 * Checks how ReaderStore finds readers in three ways: by entity id, by topic, and by the remote
 * writer they are matched with. The lookups for delivery hand out readers with their processing
 * counter already raised, so whoever receives them must call end_processing once per reader and
 * lookup. The tests therefore pair lookups with a lowering step and end by checking that the
 * counters are back at zero.
 */
#include "rtps/entities/reader/reader_store.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

// Two readers made with the same key but different prefixes have different GUIDs and the same
// entity id, which is how the first test provokes a clash.
std::shared_ptr<RtpsReader> reader_with(std::uint8_t key, std::uint8_t prefix = 1) {
  types::Guid guid;
  guid.prefix[0] = prefix;
  guid.entity_id = {{0, 0, key}, {0x07}};
  return std::make_shared<StatefulReader>(ReaderAttributes{
      .guid = guid,
      .topic_kind = types::TopicKind::NoKey,
      .reliability_level = endpoint::ReliabilityKind::Reliable,
  });
}

TEST(ReaderStoreTest, OneReaderPerEntityIdWhileTopicListsKeepAll) {
  ReaderStore store;
  auto first = reader_with(1, 1);
  auto second = reader_with(1, 2);  // same entity id
  auto other = reader_with(2);
  store.add_reader("Square", first);
  store.add_reader("Square", second);
  store.add_reader("Circle", other);

  auto delivered = store.reader_for_delivery(first->entity_id());
  // The later add took over the entity id, so the lookup gives second, although first is still in
  // the topic's list.
  EXPECT_EQ(delivered, second);
  EXPECT_EQ(second->processing_count(), 1u);
  delivered->end_processing();
  EXPECT_EQ(second->processing_count(), 0u);
  EXPECT_EQ(store.endpoints_by_topic("Square"),
            (std::vector<std::shared_ptr<RtpsReader>>{first, second}));
  EXPECT_TRUE(store.endpoints_by_topic("Triangle").empty());

  // Removal takes every reader with that id out of the topic's list.
  EXPECT_EQ(store.remove_reader("Square", first->entity_id()), second);
  EXPECT_TRUE(store.endpoints_by_topic("Square").empty());
  EXPECT_EQ(store.reader_for_delivery(first->entity_id()), nullptr);
  EXPECT_EQ(store.remove_reader("Square", first->entity_id()), nullptr);
  EXPECT_EQ(store.endpoints_by_topic("Circle"), (std::vector<std::shared_ptr<RtpsReader>>{other}));
  // Listing a topic does not raise the counter; only the lookups for delivery do, and other was
  // never part of one.
  EXPECT_EQ(other->processing_count(), 0u);
}

// A route found again hands out the list it kept, raising the counters each time; a match or a
// removal drops it, and the next lookup finds the readers anew.
TEST(ReaderStoreTest, KeptRouteIsSharedUntilTheMatchesChange) {
  ReaderStore store;
  auto first = reader_with(1);
  auto second = reader_with(2);
  store.add_reader("Square", first);
  store.add_reader("Square", second);
  types::Guid writer;
  writer.prefix[0] = 9;
  writer.entity_id = {{0, 0, 1}, {0x02}};
  // The match is made on the reader itself with no call to the store, so a route the store has
  // kept must still be noticed as out of date. The cast holds because reader_with creates only
  // StatefulReader objects.
  auto matched = [&](const std::shared_ptr<RtpsReader>& reader) {
    return static_cast<StatefulReader&>(*reader).matched_writer_add(
        WriterProxy(writer, {}, {}, {}, nullptr));
  };
  ASSERT_TRUE(matched(first));
  auto lowered = [](const DeliveryReaders& readers) {
    for (const auto& reader : readers) reader->end_processing();
  };

  const auto found = store.readers_for_delivery(writer);
  const auto again = store.readers_for_delivery(writer);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found.shared(), again.shared());
  // The list is shared but the counting is not: two lookups raise the counter twice, so each
  // result has to be lowered separately.
  EXPECT_EQ(first->processing_count(), 2u);
  lowered(found);
  lowered(again);

  ASSERT_TRUE(matched(second));
  const auto both = store.readers_for_delivery(writer);
  EXPECT_EQ(std::vector(both.begin(), both.end()),
            (std::vector<std::shared_ptr<RtpsReader>>{first, second}));
  lowered(both);

  ASSERT_EQ(store.remove_reader("Square", first->entity_id()), first);
  const auto after = store.readers_for_delivery(writer);
  EXPECT_EQ(std::vector(after.begin(), after.end()),
            (std::vector<std::shared_ptr<RtpsReader>>{second}));
  lowered(after);
  // first was raised by found, again and both, and lowered for each of them; second was raised by
  // both and after.
  EXPECT_EQ(first->processing_count(), 0u);
  EXPECT_EQ(second->processing_count(), 0u);
  // One reader addressed by id is kept as its own route.
  const auto by_id = store.matched_reader_for_delivery(writer, second->entity_id());
  const auto by_id_again = store.matched_reader_for_delivery(writer, second->entity_id());
  EXPECT_EQ(by_id.shared(), by_id_again.shared());
  EXPECT_EQ(second->processing_count(), 2u);
  lowered(by_id);
  lowered(by_id_again);
  // first still has its proxy for the writer, but it has left the store, so asking for it by id
  // gives an empty route and not an error.
  EXPECT_TRUE(store.matched_reader_for_delivery(writer, first->entity_id()).empty());
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
