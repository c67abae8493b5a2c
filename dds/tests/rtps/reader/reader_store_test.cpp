#include "rtps/entities/reader/reader_store.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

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
  EXPECT_EQ(other->processing_count(), 0u);
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
