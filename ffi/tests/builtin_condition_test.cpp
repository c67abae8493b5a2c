// The application's status condition of a builtin reader beside the C calls that take from
// that reader: the C API hands out no builtin reader, so the test reaches it through the
// participant behind a C participant handle.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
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

// A taking call waits on a condition of its own: the application's status condition of the
// DCPSPublication reader keeps the mask it was given (not DATA_AVAILABLE alone) and keeps
// waking the application's wait-set while the call waits for a remote participant's
// publication. The reader's own change of a status outside DATA_AVAILABLE raises the wake-up:
// the take clears DATA_AVAILABLE, so a wake-up by the sample itself could be lost to it.
TEST(BuiltinReaderCondition, KeepsItsMaskAndWakesItsWaitSetWhileATakeWaits) {
  ZorvaneDomainParticipant* local = nullptr;
  ASSERT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &local), ZorvaneOk);
  auto* cell = open<ParticipantCell>(local);
  ASSERT_NE(cell, nullptr);
  auto subscriber = cell->value->get_builtin_subscriber();
  ASSERT_TRUE(subscriber);
  auto reader =
      (*subscriber)
          ->lookup_datareader("DCPSPublication",
                              dcps::subscription::SampleType::PublicationBuiltinTopicData);
  ASSERT_TRUE(reader);
  auto condition = (*reader)->get_statuscondition();
  ASSERT_TRUE(condition);
  const StatusMask mask = StatusKind::SUBSCRIPTION_MATCHED | StatusKind::DATA_AVAILABLE;
  ASSERT_TRUE(condition->set_enabled_statuses(mask));
  infrastructure::WaitSet waitset;
  ASSERT_TRUE(waitset.attach_condition(*condition));

  ZorvaneSubscriber* builtin = nullptr;
  ASSERT_EQ(zorvane_participant_get_builtin_subscriber(local, &builtin), ZorvaneOk);
  ZorvanePublicationBuiltinTopicData* record = nullptr;
  auto taken = std::async(std::launch::async, [&] {
    return zorvane_subscriber_take_publication_data(builtin, "Kept", 20000, &record);
  });
  // The call is waiting by now: nothing is published yet.
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  EXPECT_EQ(condition->get_enabled_statuses(), mask);
  EXPECT_FALSE(waitset.wait(infrastructure::Duration{0, 0})) << "triggered before any change";
  auto woken = std::async(std::launch::async, [&] {
    return waitset.wait(infrastructure::Duration{10, 0});
  });
  EXPECT_EQ(woken.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  EXPECT_TRUE((*reader)->set_status_changed(StatusKind::SUBSCRIPTION_MATCHED, true));
  auto woke = woken.get();
  EXPECT_TRUE(woke && woke->size() == 1u) << "the application's wait-set was not woken";

  ZorvaneDomainParticipant* remote = nullptr;
  ZorvaneTopic* topic = nullptr;
  ZorvanePublisher* publisher = nullptr;
  ZorvaneDataWriter* writer = nullptr;
  EXPECT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &remote), ZorvaneOk);
  EXPECT_EQ(zorvane_create_topic(remote, "Kept", "KeptType", -1, nullptr, &topic), ZorvaneOk);
  EXPECT_EQ(zorvane_create_publisher(remote, nullptr, &publisher), ZorvaneOk);
  EXPECT_EQ(zorvane_create_datawriter(publisher, topic, nullptr, nullptr, 0, &writer), ZorvaneOk);
  EXPECT_EQ(taken.get(), ZorvaneOk);
  EXPECT_EQ(topic_of(record), "Kept");
  EXPECT_EQ(condition->get_enabled_statuses(), mask);

  zorvane_publication_builtin_topic_data_destroy(record);
  EXPECT_TRUE(waitset.detach_condition(*condition));
  EXPECT_EQ(zorvane_delete_subscriber(builtin), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_datawriter(writer), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_publisher(publisher), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_topic(topic), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_participant(remote), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_participant(local), ZorvaneOk);
}

// Discovery data marks DATA_AVAILABLE on a builtin reader as user data does on any other: a
// wait-set on the DCPSPublication reader's status condition wakes when a remote participant's
// publication arrives.
TEST(BuiltinReaderCondition, ARemotePublicationWakesAWaitOnDataAvailable) {
  ZorvaneDomainParticipant* local = nullptr;
  ASSERT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &local), ZorvaneOk);
  auto* cell = open<ParticipantCell>(local);
  ASSERT_NE(cell, nullptr);
  auto subscriber = cell->value->get_builtin_subscriber();
  ASSERT_TRUE(subscriber);
  auto reader =
      (*subscriber)
          ->lookup_datareader("DCPSPublication",
                              dcps::subscription::SampleType::PublicationBuiltinTopicData);
  ASSERT_TRUE(reader);
  auto condition = (*reader)->get_statuscondition();
  ASSERT_TRUE(condition);
  ASSERT_TRUE(condition->set_enabled_statuses(StatusKind::DATA_AVAILABLE));
  infrastructure::WaitSet waitset;
  ASSERT_TRUE(waitset.attach_condition(*condition));
  EXPECT_FALSE(waitset.wait(infrastructure::Duration{0, 0})) << "triggered before any data";

  ZorvaneDomainParticipant* remote = nullptr;
  ZorvaneTopic* topic = nullptr;
  ZorvanePublisher* publisher = nullptr;
  ZorvaneDataWriter* writer = nullptr;
  EXPECT_EQ(zorvane_create_participant(nullptr, kDomain, nullptr, &remote), ZorvaneOk);
  EXPECT_EQ(zorvane_create_topic(remote, "Seen", "SeenType", -1, nullptr, &topic), ZorvaneOk);
  EXPECT_EQ(zorvane_create_publisher(remote, nullptr, &publisher), ZorvaneOk);
  EXPECT_EQ(zorvane_create_datawriter(publisher, topic, nullptr, nullptr, 0, &writer), ZorvaneOk);
  auto woke = waitset.wait(infrastructure::Duration{10, 0});
  EXPECT_TRUE(woke && woke->size() == 1u) << "no wake-up for the remote publication";
  EXPECT_TRUE(condition->get_trigger_value().value_or(false));

  EXPECT_TRUE(waitset.detach_condition(*condition));
  EXPECT_EQ(zorvane_delete_datawriter(writer), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_publisher(publisher), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_topic(topic), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_participant(remote), ZorvaneOk);
  EXPECT_EQ(zorvane_delete_participant(local), ZorvaneOk);
}

}  // namespace
}  // namespace zorvane::ffi
