#pragma once

// Helpers of the data writer tests: writers of a scene's publisher, the newest change their
// RTPS writer holds, a keyed sample type with its samples, and the child process every test
// body runs in (its participants inside a network namespace of its own).

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

// ZORVANE_REQUIRE naming the table row (`where`) that failed.
#define ZORVANE_REQUIRE_FOR(condition, where)                                                 \
  do {                                                                                        \
    if (!(condition)) {                                                                       \
      return std::string("failed: " #condition " (line ") + std::to_string(__LINE__) + ", " + \
             (where) + ")";                                                                   \
    }                                                                                         \
  } while (false)

namespace zorvane::dcps::publication::testing {

namespace qos = infrastructure::qos;

inline infrastructure::DdsResult<std::shared_ptr<DataWriter>> make_writer(
    Publisher& publisher, const std::shared_ptr<topic::Topic>& topic,
    std::optional<qos::DataWriterQos> writer_qos = std::nullopt,
    std::shared_ptr<DataWriterListener> listener = nullptr,
    infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL) {
  return publisher.create_datawriter(topic, std::move(writer_qos), std::move(listener), mask);
}

// The newest change the writer's RTPS cache holds.
inline rtps::entities::history::SharedCacheChange newest_change(const DataWriter& writer) {
  auto rtps = writer.get_rtps_writer();
  if (!rtps) return nullptr;
  auto cache = (*rtps)->writer_cache()->lock();
  if (cache->changes().empty()) return nullptr;
  return cache->changes().rbegin()->second;
}

// One member of a test structure: its id, name, flags and primitive kind.
struct TestMember {
  std::uint32_t id;
  const char* name;
  std::uint16_t flags;
  xtypes::TypeIdentifier::Kind kind;
};

// The dynamic type support of a final structure of primitive members.
inline std::shared_ptr<const xtypes::DynamicTypeSupport> struct_type_support(
    const std::string& name, std::initializer_list<TestMember> members) {
  namespace xt = xtypes;
  xt::CompleteStructType type;
  type.struct_flags.value = 0;
  type.header.detail.type_name = name;
  for (const auto& m : members) {
    xt::CompleteStructMember member;
    member.common.member_id = m.id;
    member.common.member_flags.value = m.flags;
    member.common.member_type_id = xt::TypeIdentifier(m.kind);
    member.detail.name = m.name;
    type.add_member(std::move(member));
  }
  auto support =
      xt::DynamicTypeSupport::create(xt::TypeObject{xt::CompleteTypeObject(std::move(type))});
  if (!support) return nullptr;
  return std::make_shared<xt::DynamicTypeSupport>(std::move(*support));
}

// "KeyedSquare": a final structure of `@key long id` and `long size`.
inline std::shared_ptr<const xtypes::TypeSupport> keyed_square_type() {
  using Kind = xtypes::TypeIdentifier::Kind;
  return struct_type_support("KeyedSquare", {{0, "id", xtypes::MemberFlag::kKey, Kind::Int32},
                                             {1, "size", 0, Kind::Int32}});
}

// A KeyedSquare sample in XCDR1, little-endian.
inline std::vector<std::uint8_t> keyed_square(std::int32_t id, std::int32_t size = 0) {
  std::vector<std::uint8_t> bytes{0x00, 0x01, 0x00, 0x00};
  for (const std::int32_t value : {id, size}) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(std::uint8_t(u >> shift));
  }
  return bytes;
}

// An enabled participant with the keyless topic "Square", the keyed topic "KeyedSquare", a
// publisher and a writer of "Square" (null where one could not be made).
struct WriterScene : entities_testing::Scene {
  std::shared_ptr<topic::Topic> square;
  std::shared_ptr<topic::Topic> keyed_topic;
  std::shared_ptr<Publisher> group;
  std::shared_ptr<DataWriter> writer;

  WriterScene() {
    if (!participant) return;
    square = topic("Square").value_or(nullptr);
    keyed_topic = participant
                      ->create_topic("KeyedSquare", "KeyedSquare", keyed_square_type(),
                                     std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL)
                      .value_or(nullptr);
    group = publisher().value_or(nullptr);
    if (square && group) writer = make_writer(*group, square).value_or(nullptr);
  }
  bool ready() const { return writer && keyed_topic; }
  infrastructure::DdsResult<std::shared_ptr<DataWriter>> keyed_writer(
      std::optional<qos::DataWriterQos> writer_qos = std::nullopt) {
    return make_writer(*group, keyed_topic, std::move(writer_qos));
  }
};

// Waits up to 15 s until the writer matched one reader and the reader the writer (its side
// learns of the writer from an announcement of its own).
inline bool wait_until_matched(const DataWriter& writer, const subscription::DataReader& reader) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (writer.get_matched_subscriptions().value_or(std::vector<types::InstanceHandle>{}).size() !=
             1 ||
         reader.get_matched_publications().value_or(std::vector<types::InstanceHandle>{}).size() !=
             1) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A participant of its own with a reliable keep-all reader of a topic (null where one could
// not be made), for what a writer's samples look like on arrival.
struct RemoteReader : entities_testing::Scene {
  std::shared_ptr<topic::Topic> topic_of_reader;
  std::shared_ptr<subscription::Subscriber> group;
  std::shared_ptr<subscription::DataReader> reader;

  RemoteReader(const std::string& topic_name, const std::string& type_name,
               std::shared_ptr<const xtypes::TypeSupport> type,
               qos::DataReaderQos reader_qos = reliable_keep_all(),
               std::optional<qos::SubscriberQos> group_qos = std::nullopt) {
    if (!participant) return;
    topic_of_reader = participant
                          ->create_topic(topic_name, type_name, std::move(type), std::nullopt,
                                         nullptr, infrastructure::STATUS_MASK_ALL)
                          .value_or(nullptr);
    group = subscriber(std::move(group_qos)).value_or(nullptr);
    if (!topic_of_reader || !group) return;
    reader = group
                 ->create_datareader(topic_of_reader, std::move(reader_qos), nullptr,
                                     infrastructure::STATUS_MASK_ALL)
                 .value_or(nullptr);
  }
  static qos::DataReaderQos reliable_keep_all() {
    qos::DataReaderQos keeping;
    keeping.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    keeping.history.kind = qos::HistoryQosPolicyKind::keep_all();
    return keeping;
  }
  // The payloads of the samples with data taken until `count` arrived or `wait` ran out.
  std::vector<serialize::SharedBytes> take(std::size_t count, std::chrono::milliseconds wait) {
    const std::vector<std::uint32_t> any{0xffff};
    std::vector<serialize::SharedBytes> got;
    for (const auto end = std::chrono::steady_clock::now() + wait; got.size() < count;) {
      if (std::chrono::steady_clock::now() >= end) break;
      auto taken =
          reader->take_filtered(-1, types::HANDLE_NIL, any, any, any, nullptr, false, false, true);
      if (!taken) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      for (const auto& sample : *taken) {
        if (sample.info.valid_data && sample.data) got.push_back(*sample.data);
      }
    }
    return got;
  }
};

// Runs `body` in a child of its own, its participants in a private network namespace.
inline void run_writer_body(std::string (*body)()) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      rtps::dcps_bridge::bridge_testing::run_in_private_network({}, dir.path(), body));
}

}  // namespace zorvane::dcps::publication::testing
