// Dynamic-type topics, writers and readers through their C calls, over a type the builder
// describes and a type support handle made here.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "dynamic_cells.hpp"
#include "type_info.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {
namespace {

// Sample { id: int32 key; name: string<64>; data: sequence<float64> } between two participants.
class DynamicEntities : public ::testing::Test {
 protected:
  // Builds the fixture in dependency order: type support, one participant and topic for each side,
  // the publisher and subscriber, then reader and writer. It returns once each end counts one
  // match, so a test can write at once. When an ASSERT fails here, GoogleTest skips the test body
  // but still runs TearDown.
  void SetUp() override {
    TypeInfo info("Sample", TypeInfo::Kind::Struct, 1, 0);
    // Code 5 gives the int32 and code 12 the float64 elements; the key flag makes id the key of
    // the instance.
    info.add_field("id", *identifier_of_code(5), kFieldKey);
    info.add_field("name", string_identifier(64, false), 0);
    info.add_field("data", sequence_identifier(*identifier_of_code(12), 0), 0);
    auto support = xtypes::DynamicTypeSupport::create(info.build_type_object());
    ASSERT_TRUE(support);
    // The handle shares a const type support, moved out of the checked result above.
    support_ = make_handle<ZorvaneDynamicTypeSupport, DynamicTypeSupportCell>(
        std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*support)));
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(zorvane_create_participant(nullptr, 71, nullptr, &participants_[i]), ZorvaneOk);
      ASSERT_EQ(
          zorvane_create_topic_dynamic(participants_[i], "Dyn", support_, nullptr, &topics_[i]),
          ZorvaneOk);
    }
    ASSERT_EQ(zorvane_create_publisher(participants_[0], nullptr, &publisher_), ZorvaneOk);
    ASSERT_EQ(zorvane_create_subscriber(participants_[1], nullptr, &subscriber_), ZorvaneOk);
    ZorvaneDataWriterQos* writer_qos = nullptr;
    ZorvaneDataReaderQos* reader_qos = nullptr;
    ASSERT_EQ(zorvane_datawriter_qos_create_default(&writer_qos), ZorvaneOk);
    ASSERT_EQ(zorvane_datawriter_qos_set_reliability(writer_qos, 1, 1000000000), ZorvaneOk);
    ASSERT_EQ(zorvane_datareader_qos_create_default(&reader_qos), ZorvaneOk);
    ASSERT_EQ(zorvane_datareader_qos_set_reliability(reader_qos, 1, 1000000000), ZorvaneOk);
    // The first test writes two samples of the same key before it takes either, so the reader has
    // to hold both until then.
    ASSERT_EQ(zorvane_datareader_qos_set_history(reader_qos, 1, 0), ZorvaneOk);
    ASSERT_EQ(
        zorvane_create_datareader_dynamic(subscriber_, topics_[1], support_, reader_qos, &reader_),
        ZorvaneOk);
    ASSERT_EQ(
        zorvane_create_datawriter_dynamic(publisher_, topics_[0], support_, writer_qos, &writer_),
        ZorvaneOk);
    zorvane_datawriter_qos_destroy(writer_qos);
    zorvane_datareader_qos_destroy(reader_qos);
    // The entities keep the type support: the handle is not needed past their creation.
    ASSERT_EQ(zorvane_dynamic_data_create(support_, &data_), ZorvaneOk);
    // TearDown leaves support_ alone because it is released here; the data object above had to be
    // made first.
    zorvane_dynamic_type_support_destroy(support_);
    // The two sides discover each other separately, so one side's count says nothing about the
    // other's.
    ASSERT_TRUE(until([&] {
      std::int32_t writers = 0, readers = 0;
      return zorvane_dynamic_writer_publication_matched_count(writer_, &readers) == ZorvaneOk &&
             zorvane_dynamic_reader_subscription_matched_count(reader_, &writers) == ZorvaneOk &&
             readers == 1 && writers == 1;
    }));
  }
  // Every handle deleted in turn; the writer and reader go with their groups' contents.
  void TearDown() override {
    zorvane_dynamic_data_destroy(data_);
    zorvane_dynamic_writer_destroy(writer_);
    zorvane_dynamic_reader_destroy(reader_);
    // A group is emptied before it is deleted, and topics go before their participants. EXPECT
    // lets the remaining deletions run after one has failed.
    EXPECT_EQ(zorvane_publisher_delete_contained_entities(publisher_), ZorvaneOk);
    EXPECT_EQ(zorvane_subscriber_delete_contained_entities(subscriber_), ZorvaneOk);
    EXPECT_EQ(zorvane_delete_publisher(publisher_), ZorvaneOk);
    EXPECT_EQ(zorvane_delete_subscriber(subscriber_), ZorvaneOk);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(zorvane_delete_topic(topics_[i]), ZorvaneOk);
      EXPECT_EQ(zorvane_delete_participant(participants_[i]), ZorvaneOk);
    }
  }

  // Tries ready 10000 times with a 1 ms sleep after each failure, so it waits at least ten
  // seconds. The final call catches a condition that came true during the last sleep.
  template <class Ready>
  static bool until(Ready&& ready) {
    for (int i = 0; i < 10000; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ready();
  }

  // The next sample, waited for.
  std::int32_t take(ZorvaneDynamicData** out, CSampleInfo* info) {
    std::int32_t code = ZorvaneNoData;
    until([&] {
      code = zorvane_dynamic_reader_take(reader_, out, info);
      // An error also ends the wait, so it reaches the caller at once instead of after the
      // timeout. With an info, a NoData that reports an instance state without valid data ends it
      // as well; a zeroed info that the call leaves alone does not, since its instance_state is 0.
      return code != ZorvaneNoData ||
             (info != nullptr && info->valid_data == 0 && info->instance_state != 0);
    });
    return code;
  }

  ZorvaneDynamicTypeSupport* support_ = nullptr;
  // Index 0 is the writing side and index 1 the reading side, for the topics too.
  ZorvaneDomainParticipant* participants_[2] = {};
  ZorvaneTopic* topics_[2] = {};
  ZorvanePublisher* publisher_ = nullptr;
  ZorvaneSubscriber* subscriber_ = nullptr;
  ZorvaneDynamicWriter* writer_ = nullptr;
  ZorvaneDynamicReader* reader_ = nullptr;
  ZorvaneDynamicData* data_ = nullptr;
};

// An empty reader must leave both outputs untouched. Then one data object is written twice and
// read back twice, which shows that a write does not use it up.
TEST_F(DynamicEntities, WrittenDataIsTakenBackTwice) {
  // The fixture's own address serves as a recognizable non-null value; it is compared but not
  // dereferenced.
  ZorvaneDynamicData* taken = reinterpret_cast<ZorvaneDynamicData*>(this);
  CSampleInfo info{};
  info.sample_rank = 77;
  EXPECT_EQ(zorvane_dynamic_reader_take(reader_, &taken, &info), ZorvaneNoData);
  EXPECT_EQ(taken, reinterpret_cast<ZorvaneDynamicData*>(this));
  EXPECT_EQ(info.sample_rank, 77);

  ASSERT_EQ(zorvane_dynamic_data_set_i32(data_, "id", 7), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_data_set_string(data_, "name", "seven"), ZorvaneOk);
  ZorvaneDynamicValue* list = nullptr;
  ASSERT_EQ(zorvane_dynamic_value_sequence(&list), ZorvaneOk);
  for (double d : {1.5, 2.5, 3.5}) {
    ZorvaneDynamicValue* element = nullptr;
    ASSERT_EQ(zorvane_dynamic_value_f64(d, &element), ZorvaneOk);
    ASSERT_EQ(zorvane_dynamic_value_push(list, element), ZorvaneOk);
  }
  ASSERT_EQ(zorvane_dynamic_data_set_value(data_, "data", list), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_writer_write(writer_, data_), ZorvaneOk);
  ASSERT_EQ(zorvane_dynamic_writer_write(writer_, data_), ZorvaneOk);
  for (int i = 0; i < 2; ++i) {
    // Cleared because it still holds the marker, or in the second round the sample just destroyed.
    taken = nullptr;
    ASSERT_EQ(take(&taken, &info), ZorvaneOk);
    std::int32_t id = 0;
    char name[16];
    std::size_t length = 0;
    double second = 0;
    EXPECT_EQ(zorvane_dynamic_data_get_i32(taken, "id", &id), ZorvaneOk);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(zorvane_dynamic_data_get_string(taken, "name", name, sizeof name, &length),
              ZorvaneOk);
    EXPECT_STREQ(name, "seven");
    EXPECT_EQ(zorvane_dynamic_data_get_len(taken, "data", &length), ZorvaneOk);
    EXPECT_EQ(length, 3u);
    // Indexes in a path count from 0, so data[1] of {1.5, 2.5, 3.5} is 2.5, which a double holds
    // exactly.
    EXPECT_EQ(zorvane_dynamic_data_get_f64(taken, "data[1]", &second), ZorvaneOk);
    EXPECT_EQ(second, 2.5);
    EXPECT_EQ(info.valid_data, 1);
    zorvane_dynamic_data_destroy(taken);
  }

  std::int32_t count = -1;
  EXPECT_EQ(zorvane_dynamic_writer_publication_matched_count(writer_, &count), ZorvaneOk);
  EXPECT_EQ(count, 1);
  ZorvaneDataWriterQos* qos = nullptr;
  EXPECT_EQ(zorvane_dynamic_writer_get_qos(writer_, &qos), ZorvaneOk);
  zorvane_datawriter_qos_destroy(qos);
  // Both samples are gone by now, so this answer shows that the null check comes before the NoData
  // result.
  EXPECT_EQ(zorvane_dynamic_reader_take(reader_, nullptr, nullptr), ZorvaneNullPointer);
}

// The reader is deleted through its subscriber while the handle reader_ lives on: the call reports
// the deletion and leaves count at -1. TearDown later destroys that handle and empties the same
// subscriber a second time, which must still return Ok.
TEST_F(DynamicEntities, ADeletedReaderCountsNothing) {
  ASSERT_EQ(zorvane_subscriber_delete_contained_entities(subscriber_), ZorvaneOk);
  std::int32_t count = -1;
  EXPECT_EQ(zorvane_dynamic_reader_subscription_matched_count(reader_, &count),
            ZorvaneAlreadyDeleted);
  EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace zorvane::ffi
