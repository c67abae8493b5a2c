/*
 * Exercises reads and takes that hand out samples in serialized form, together with the reader's
 * answer to whether it holds data. Each body builds an AccessScene, delivers hand-made changes to
 * its reader and checks what comes back. The bodies run through run_in_private_network with a
 * temporary directory and report by string: "ok" at the end, or a text naming what failed. Steps
 * within a body build on each other, as a take empties the reader for the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

// A buffer too small for the next sample gives the size it needs and keeps the sample; a
// dispose is handed out whatever the buffer; a take removes for good.
std::string buffer_sizes() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const auto payload = scene.payload(1, "hello");
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1, "hello")));
  // One byte short of the payload. The retry below asks for unread samples again, so this refused
  // take must neither remove the sample nor mark it read.
  auto small = reader.read_or_take_one_serialized(kNotRead, kAny, kAny, true, payload.size() - 1);
  ZORVANE_REQUIRE(small && std::holds_alternative<BufferTooSmall>(*small));
  ZORVANE_REQUIRE(std::get<BufferTooSmall>(*small).needed == payload.size());
  auto fits = reader.read_or_take_one_serialized(kNotRead, kAny, kAny, true, payload.size());
  ZORVANE_REQUIRE(fits && std::holds_alternative<SerializedSample>(*fits));
  const SerializedSample& sample = std::get<SerializedSample>(*fits);
  ZORVANE_REQUIRE(sample.data == payload && sample.info.valid_data);
  // Every state is asked for here, so NoData shows that the sample was removed and not merely
  // marked read.
  ZORVANE_REQUIRE(fails_with(reader.read_or_take_one_serialized(kAny, kAny, kAny, false, 1000),
                             DdsError::Kind::NoData));

  // Instance 2 alive then disposed; instance 3 known only from its dispose.
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 2, 2)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, 3, 2)));
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::NotAliveDisposed, 1, 4, 3)));
  const StateList disposed{InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE.to_bits()};
  // Copies the entries out. Callers first check that the outcome succeeded and holds the vector,
  // as std::get throws on the other alternative.
  const auto entries = [](const auto& outcome) {
    return std::get<std::vector<SerializedSample>>(*outcome);
  };
  auto notice =
      reader.read_or_take_serialized(-1, kAny, kAny, disposed, false, 1, scene.handle_of(3));
  ZORVANE_REQUIRE(notice && std::holds_alternative<std::vector<SerializedSample>>(*notice));
  ZORVANE_REQUIRE(entries(notice).size() == 1);
  // No valid data does not mean no bytes: the dispose still carries the serialized key, which
  // tells the instance.
  ZORVANE_REQUIRE(!entries(notice)[0].info.valid_data);
  ZORVANE_REQUIRE(entries(notice)[0].data == scene.key_payload(3));
  auto both = reader.read_or_take_serialized(-1, kAny, kAny, disposed, false, std::nullopt,
                                             scene.handle_of(2));
  ZORVANE_REQUIRE(both && std::holds_alternative<std::vector<SerializedSample>>(*both));
  // The state filter looks at the instance, not at the single change, so the sample delivered
  // while instance 2 was alive is returned too. The dispose behind it gives it rank 1; the dispose
  // itself has rank 0.
  ZORVANE_REQUIRE(entries(both).size() == 2 && entries(both)[0].info.valid_data);
  ZORVANE_REQUIRE(entries(both)[0].info.sample_rank == 1 && entries(both)[1].info.sample_rank == 0);
  ZORVANE_REQUIRE(fails_with(
      reader.read_or_take_serialized(-1, kAny, kAny, kAny, false, std::nullopt, types::HANDLE_NIL),
      DdsError::Kind::BadParameter));
  return "ok";
}

TEST(SerializedTake, BufferTooSmallKeepsTheSample) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), buffer_sizes));
}

// A payload comes back without the padding its encapsulation options count, and only when it
// is of whole 4-byte words with a body at least that long.
std::string padding_counted_in_the_options() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  const auto exact = scene.payload(1, "hello");
  // With a remainder of 2, two added zeros complete the last 4-byte word, and the options byte
  // starts out counting none.
  ZORVANE_REQUIRE(exact.size() % 4 == 2 && exact[3] == 0);
  // Appends the zeros and sets the options byte independently, so a case can count padding that is
  // not there or leave padding uncounted.
  const auto with = [&](std::size_t zeros, std::uint8_t options) {
    std::vector<std::uint8_t> bytes(exact.begin(), exact.end());
    bytes.resize(bytes.size() + zeros, 0);
    bytes[3] = options;
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> stored;
    std::size_t handed_out;
  };
  // Two rows keep a nonzero count from being applied: with(0, 2) is not of whole words, and the
  // bare header has a body of 0 bytes, fewer than the 3 it counts.
  const Case cases[] = {
      {"two counted", with(2, 2), exact.size()},
      {"none counted", with(2, 0), exact.size() + 2},
      {"not whole words", with(0, 2), exact.size()},
      {"the count of a header alone", {0x00, 0x01, 0x00, 0x03}, 4},
      {"an unknown encapsulation", {0x00, 0x05, 0x00, 0x02, 1, 2, 3, 4}, 8},
  };
  std::int64_t sn = 0;
  for (const Case& c : cases) {
    CacheChange change = scene.change(ChangeKind::Alive, 1, ++sn, 1);
    change.data_payload.value = serialize::SharedBytes(c.stored);
    // Set by hand because the payload was replaced, and one such as the bare header holds no key
    // to find the instance by.
    change.instance_handle = scene.handle_of(1);
    ZORVANE_REQUIRE(scene.deliver(std::move(change)));
    // A buffer of what is handed out is large enough.
    auto taken = scene.reader->read_or_take_one_serialized(kAny, kAny, kAny, true, c.handed_out);
    // Null for a failed take and for BufferTooSmall alike, so both end as a failure of the named
    // case.
    const auto* sample = taken ? std::get_if<SerializedSample>(&*taken) : nullptr;
    // The bytes handed out must be a prefix of the stored ones, options byte included. Checking
    // the size first keeps std::equal within the stored bytes, as no case expects more than it
    // stores.
    if (sample == nullptr || sample->data.size() != c.handed_out ||
        !std::equal(sample->data.begin(), sample->data.end(), c.stored.begin())) {
      return std::string("failed: ") + c.name;
    }
  }
  return "ok";
}

TEST(SerializedTake, PaddingCountedInTheOptionsIsLeftOut) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), padding_counted_in_the_options));
}

// Changes that outlived their lifespan are gone before the question; read ones still count.
std::string has_data_after_lifespan() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  ZORVANE_REQUIRE(!*reader.has_data());
  ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, 1, 1)));
  ZORVANE_REQUIRE(scene.read(-1, kAny));
  ZORVANE_REQUIRE(*reader.has_data());
  // A DDS lifespan runs from the source time, so this change is stamped with the current time; its
  // 50 ms must outlast the steps up to the next has_data.
  CacheChange brief = scene.change(ChangeKind::Alive, 2, 1, 2, "m", types::RtpsTime::now());
  brief.lifespan_duration = infrastructure::Duration{0, 50'000'000};
  // Clears the sample read above; left in place, it would keep has_data true after the brief one
  // expires.
  ZORVANE_REQUIRE(scene.take());
  ZORVANE_REQUIRE(scene.deliver(brief));
  ZORVANE_REQUIRE(*reader.has_data());
  // Three times the lifespan, so the change has expired by the next question.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ZORVANE_REQUIRE(!*reader.has_data());
  ZORVANE_REQUIRE(fails_with(scene.take(), DdsError::Kind::NoData));
  return "ok";
}

TEST(SerializedTake, HasDataForgetsExpiredChanges) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), has_data_after_lifespan));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
