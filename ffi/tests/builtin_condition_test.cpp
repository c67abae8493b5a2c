// The application's status condition of a builtin reader beside the C calls that take from
// that reader: the C API hands out no builtin reader, so the test reaches it through the
// participant behind a C participant handle.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/wait_set.hpp"
#include "zorvane/zorvane.h"

namespace zorvane::ffi {
namespace {

using infrastructure::StatusKind;
using infrastructure::StatusMask;

constexpr std::int32_t kDomain = 74;

std::string topic_of(const ZorvanePublicationBuiltinTopicData* record) {
  char name[64] = {};
  if (zorvane_publication_builtin_topic_data_get_topic_name(record, name, sizeof name, nullptr) !=
      ZorvaneOk) {
    return {};
  }
  return name;
}

// A local participant's DCPSPublication reader and its status condition, attached to an
// application's wait-set, and a remote participant that publishes a topic when asked.
class BuiltinReaderCondition : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &local_), ZorvaneOk);
    auto* cell = open<ParticipantCell>(local_);
    ASSERT_NE(cell, nullptr);
    auto subscriber = cell->value->get_builtin_subscriber();
    ASSERT_TRUE(subscriber);
    auto reader =
        (*subscriber)
            ->lookup_datareader("DCPSPublication",
                                dcps::subscription::SampleType::PublicationBuiltinTopicData);
    ASSERT_TRUE(reader);
    reader_ = *reader;
    auto condition = reader_->get_statuscondition();
    ASSERT_TRUE(condition);
    condition_.emplace(*condition);
  }

  void TearDown() override {
    if (attached_) {
      EXPECT_TRUE(waitset_.detach_condition(*condition_));
    }
    if (writer_ != nullptr) {
      EXPECT_EQ(zorvane_delete_datawriter(writer_), ZorvaneOk);
    }
    if (publisher_ != nullptr) {
      EXPECT_EQ(zorvane_delete_publisher(publisher_), ZorvaneOk);
    }
    if (topic_ != nullptr) {
      EXPECT_EQ(zorvane_delete_topic(topic_), ZorvaneOk);
    }
    if (remote_ != nullptr) {
      EXPECT_EQ(zorvane_delete_participant(remote_), ZorvaneOk);
    }
    reader_.reset();
    if (local_ != nullptr) {
      EXPECT_EQ(zorvane_delete_participant(local_), ZorvaneOk);
    }
  }

  // Enables `mask` on the reader's condition and attaches it to the wait-set.
  void watch(StatusMask mask) {
    ASSERT_TRUE(condition_->set_enabled_statuses(mask));
    ASSERT_TRUE(waitset_.attach_condition(*condition_));
    attached_ = true;
  }

  void publish_remotely(const char* topic_name) {
    EXPECT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &remote_), ZorvaneOk);
    EXPECT_EQ(zorvane_create_topic(remote_, topic_name, "RemoteType", -1, nullptr, &topic_),
              ZorvaneOk);
    EXPECT_EQ(zorvane_create_publisher(remote_, nullptr, &publisher_), ZorvaneOk);
    EXPECT_EQ(zorvane_create_datawriter(publisher_, topic_, nullptr, nullptr, 0, &writer_),
              ZorvaneOk);
  }

  ZorvaneDomainParticipant* local_ = nullptr;
  std::shared_ptr<dcps::subscription::DataReader> reader_;
  std::optional<infrastructure::StatusCondition> condition_;
  infrastructure::WaitSet waitset_;
  bool attached_ = false;
  ZorvaneDomainParticipant* remote_ = nullptr;
  ZorvaneTopic* topic_ = nullptr;
  ZorvanePublisher* publisher_ = nullptr;
  ZorvaneDataWriter* writer_ = nullptr;
};

// A taking call waits on a condition of its own: the application's status condition of the
// DCPSPublication reader keeps the mask it was given (not DATA_AVAILABLE alone) and keeps
// waking the application's wait-set while the call waits for a remote participant's
// publication. The reader's own change of a status outside DATA_AVAILABLE raises the wake-up:
// the take clears DATA_AVAILABLE, so a wake-up by the sample itself could be lost to it.
TEST_F(BuiltinReaderCondition, KeepsItsMaskAndWakesItsWaitSetWhileATakeWaits) {
  const StatusMask mask = StatusKind::SUBSCRIPTION_MATCHED | StatusKind::DATA_AVAILABLE;
  watch(mask);
  ZorvaneSubscriber* builtin = nullptr;
  ASSERT_EQ(zorvane_participant_get_builtin_subscriber(local_, &builtin), ZorvaneOk);
  ZorvanePublicationBuiltinTopicData* record = nullptr;
  auto taken = std::async(std::launch::async, [&] {
    return zorvane_subscriber_take_publication_data(builtin, "Kept", 20000, &record);
  });
  // The call is waiting by now: nothing is published yet.
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(condition_->get_enabled_statuses(), mask);
  EXPECT_FALSE(waitset_.wait(infrastructure::Duration{0, 0})) << "triggered before any change";
  auto woken = std::async(std::launch::async, [&] {
    return waitset_.wait(infrastructure::Duration{10, 0});
  });
  EXPECT_EQ(woken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE(reader_->set_status_changed(StatusKind::SUBSCRIPTION_MATCHED, true));
  auto woke = woken.get();
  EXPECT_TRUE(woke && woke->size() == 1u) << "the application's wait-set was not woken";

  publish_remotely("Kept");
  EXPECT_EQ(taken.get(), ZorvaneOk);
  EXPECT_EQ(topic_of(record), "Kept");
  EXPECT_EQ(condition_->get_enabled_statuses(), mask);
  zorvane_publication_builtin_topic_data_destroy(record);
  EXPECT_EQ(zorvane_delete_subscriber(builtin), ZorvaneOk);
}

// Counts the data announcements it hears, as a reader's or a participant's listener.
class DataCounter : public dcps::domain::DomainParticipantListener {
 public:
  void on_data_available(dcps::subscription::DataReader& /*reader*/) override { ++data; }
  void on_data_on_readers(dcps::subscription::Subscriber& /*subscriber*/) override { ++groups; }
  std::atomic<int> data{0};
  std::atomic<int> groups{0};
};

// Discovery data is announced on a builtin reader as user data is on any other: a remote
// publication marks DATA_AVAILABLE, wakes a wait-set on the reader's status condition and
// reaches the reader's own listener. The participant's listener hears of the application's
// readers only, so it is not called for discovery data.
TEST_F(BuiltinReaderCondition, ARemotePublicationIsAnnouncedOnTheReaderAlone) {
  auto* cell = open<ParticipantCell>(local_);
  ASSERT_NE(cell, nullptr);
  auto own = std::make_shared<DataCounter>();
  auto participants = std::make_shared<DataCounter>();
  ASSERT_TRUE(reader_->set_listener(own, StatusKind::DATA_AVAILABLE));
  ASSERT_TRUE(cell->value->set_listener(participants, infrastructure::STATUS_MASK_ALL));
  watch(StatusKind::DATA_AVAILABLE);
  EXPECT_FALSE(waitset_.wait(infrastructure::Duration{0, 0})) << "triggered before any data";

  publish_remotely("Announced");
  auto woke = waitset_.wait(infrastructure::Duration{10, 0});
  EXPECT_TRUE(woke && woke->size() == 1u) << "no wake-up for the remote publication";
  EXPECT_TRUE(condition_->get_trigger_value().value_or(false));
  // The condition is set before the listeners are called: the reader's may still be running.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (own->data.load() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(own->data.load(), 1);
  // Long enough for the rest of the announcement's chain, which would reach the participant's.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(participants->data.load(), 0);
  EXPECT_EQ(participants->groups.load(), 0);
  EXPECT_TRUE(reader_->set_listener(nullptr, StatusKind::DATA_AVAILABLE));
  EXPECT_TRUE(cell->value->set_listener(nullptr, infrastructure::STATUS_MASK_ALL));
}

}  // namespace
}  // namespace zorvane::ffi
