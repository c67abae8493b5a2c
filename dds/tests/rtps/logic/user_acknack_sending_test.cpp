// The reader's ACKNACKs: the batched sender of the sending task (layout, grouping, matching-time
// ACKNACKs), the HEARTBEAT duplicate filter and the response delay that defers the answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/logic/user_traffic_test_util.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/rtps_message.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using AckNumbers = std::vector<std::int64_t>;

// One ACKNACK of a sent message as the writer reads it, with its raw length field.
struct ReadAcknack {
  std::uint8_t flags = 0;
  std::uint16_t octets_to_next_header = 0;
  sub::AckNack acknack;
};

struct ReadAcknackMessage {
  std::size_t info_dst_count = 0;
  types::GuidPrefix destination{};
  std::vector<ReadAcknack> acknacks;
};

// Walks the submessages of `bytes` (little-endian lengths, as this library writes them).
std::optional<ReadAcknackMessage> read_acknack_message(const std::vector<std::uint8_t>& bytes) {
  messages::MessageReceiver receiver(types::GuidPrefix{}, kUserSource);
  if (!messages::parse_rtps_message(receiver, serialize::SharedBytes::copy_of(bytes))) {
    return std::nullopt;
  }
  ReadAcknackMessage out;
  out.destination = receiver.state().dest_guid_prefix;
  std::vector<std::uint16_t> lengths;
  for (std::size_t at = messages::kRtpsHeaderSize; at + 4 <= bytes.size();) {
    const auto length = static_cast<std::uint16_t>(bytes[at + 2] | (bytes[at + 3] << 8));
    if (bytes[at] == 0x0e) ++out.info_dst_count;
    if (bytes[at] == 0x06) lengths.push_back(length);
    at += 4 + length;
  }
  std::size_t k = 0;
  for (const auto& submessage : receiver.entity_submessages()) {
    if (submessage.kind != messages::EntitySubmessageKind::AckNack) continue;
    out.acknacks.push_back(ReadAcknack{submessage.header->flags,
                                       k < lengths.size() ? lengths[k] : std::uint16_t{0},
                                       submessage.as<sub::AckNack>()});
    ++k;
  }
  return out;
}

// The bytes the message record of what `read` carries gives, from `own`: a sent ACKNACK
// message must be exactly these (header, lengths, flags and padding of each submessage).
std::vector<std::uint8_t> record_bytes(const types::GuidPrefix& own,
                                       const ReadAcknackMessage& read) {
  messages::RtpsMessage message;
  message.guid_prefix = own;
  message.submessages.push_back(
      messages::Submessage::from_body(sub::InfoDestination{read.destination}));
  for (const auto& item : read.acknacks) {
    message.submessages.push_back(messages::Submessage::from_body(
        item.acknack, static_cast<std::uint8_t>(item.flags & sub::kFinalFlag)));
  }
  auto bytes = message.write_to_vec();
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

AckNumbers members(const sub::AckNack& acknack) {
  AckNumbers out;
  for (const auto& sn : acknack.reader_sn_state.to_vec()) out.push_back(sn.value());
  return out;
}

class AcknackSendingTest : public UserTrafficTest {
 protected:
  UserLogic& logic() { return *user_logic_of(*participant); }

  // A matched reader that has seen HEARTBEAT [1, `last`] and then `received`; what its
  // answers sent so far is forgotten.
  LocalReader<StatefulReader> reader_with(std::int64_t last, const AckNumbers& received,
                                          const types::Guid& writer = remote_writer()) {
    auto local = add_reader();
    match(local, writer);
    receive(from_remote(writer.prefix[11]).heartbeat(writer, 1, last, ++heartbeats_, true));
    for (std::int64_t n : received) {
      receive(from_remote(writer.prefix[11]).data(user_change(writer, n)));
    }
    clear_sent();
    return local;
  }
  // Every ACKNACK sent so far, in order.
  std::vector<sub::AckNack> acknacks_sent() {
    std::vector<sub::AckNack> out;
    for (const auto& message : sent()) {
      const auto read = read_acknack_message(message.message);
      EXPECT_TRUE(read.has_value());
      if (!read) continue;
      for (const auto& item : read->acknacks) out.push_back(item.acknack);
    }
    return out;
  }
  // The ACKNACKs posted for the sending task.
  std::vector<entities::ports::SendAckNack> posted_acknacks() {
    std::vector<entities::ports::SendAckNack> out;
    for (const auto& command : queue->seen()) {
      if (const auto* item = std::get_if<entities::ports::SendAckNack>(&command.payload)) {
        out.push_back(*item);
      }
    }
    return out;
  }
  // A matched reader that answers a non-final HEARTBEAT at the end of the receive batch (its
  // response delay is for the Final ones), `on_data_available` its listener's DATA_AVAILABLE.
  LocalReader<StatefulReader> listening_reader(std::function<void()> on_data_available) {
    auto qos = answering_at_once();
    qos.reader_reliability_extension.heartbeat_response_delay = {0, 20'000'000};
    auto local = add_reader(qos);
    match(local);
    local.reader->set_listener(std::make_shared<const entities::endpoint::StatusCallback>(
        [on_data_available = std::move(on_data_available)](
            std::uint32_t kind, const entities::endpoint::StatusSnapshot&) {
          if (kind == infrastructure::StatusKind::DATA_AVAILABLE.to_bits()) on_data_available();
        }));
    return local;
  }
  void clear_sent() {
    std::lock_guard lock(transport->mutex);
    transport->sent.clear();
  }
  void clear_posted() {
    std::lock_guard lock(queue->mutex);
    queue->commands.clear();
  }
  std::uint32_t heartbeats_ = 0;
};

TEST_F(AcknackSendingTest, AcknackIsBuiltFromTheProxyState) {
  struct Case {
    const char* name;
    std::int64_t last;
    AckNumbers received;
    std::uint8_t final_flag;
    bool sent;
    std::int64_t base = 0;
    AckNumbers missing;
    std::uint32_t num_bits = 0;
  };
  AckNumbers window;
  for (std::int64_t n = 1; n <= 256; ++n) window.push_back(n);
  AckNumbers first_32;
  for (std::int64_t n = 2; n <= 32; ++n) first_32.push_back(n);
  const Case cases[] = {
      {"holes", 5, {1, 2, 4}, 0, true, 3, {3, 5}, 3},
      {"holes, final", 5, {1, 2, 4}, 1, true, 3, {3, 5}, 3},
      {"complete", 5, {1, 2, 3, 4, 5}, 0, true, 6, {}, 0},
      {"complete, final: no answer", 5, {1, 2, 3, 4, 5}, 1, false, 0, {}, 0},
      {"second bitmap word", 40, first_32, 0, true, 1, {1, 33, 34, 35, 36, 37, 38, 39, 40}, 40},
      // Only 256 numbers from the base can be named; 257 to 300 are asked for later.
      {"beyond the window", 300, {}, 0, true, 1, window, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    const auto local = reader_with(c.last, c.received);
    const entities::ports::SendAckNack item{local.id(), remote_writer(), c.final_flag, 0};
    ASSERT_TRUE(logic().send_acknacks({&item, 1}));
    const auto out = sent();
    ASSERT_EQ(out.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const auto read = read_acknack_message(out[0].message);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->acknacks.size(), 1u);
    EXPECT_EQ(out[0].message, record_bytes(participant->guid_prefix(), *read));
    const ReadAcknack& ack = read->acknacks[0];
    EXPECT_EQ(ack.acknack.reader_id, local.id());
    EXPECT_EQ(ack.acknack.writer_id, remote_writer().entity_id);
    EXPECT_EQ(ack.acknack.reader_sn_state.bitmap_base, seq(c.base));
    EXPECT_EQ(ack.acknack.reader_sn_state.num_bits, c.num_bits);
    EXPECT_EQ(members(ack.acknack), c.missing);
    EXPECT_EQ(ack.octets_to_next_header, 24 + 4 * ((c.num_bits + 31) / 32));
    EXPECT_EQ((ack.flags & sub::kFinalFlag) != 0, c.missing.empty());
    // The HEARTBEAT of `reader_with` was answered at once: this is the second ACKNACK.
    EXPECT_EQ(ack.acknack.count, 2u);
  }
}

TEST_F(AcknackSendingTest, ItemsOfOneWriterParticipantShareOneMessage) {
  const auto first = reader_with(3, {1, 2, 3});
  const auto second = reader_with(3, {1});
  const auto other_participant = reader_with(2, {2}, remote_writer(2));
  const entities::ports::SendAckNack items[] = {
      {first.id(), remote_writer(), 0, 0},
      {other_participant.id(), remote_writer(2), 0, 0},
      // A reader that is not there costs only its own item.
      {types::EntityId{{9, 9, 9}, {kUserReaderKind}}, remote_writer(), 0, 0},
      {second.id(), remote_writer(), 0, 0},
  };
  ASSERT_TRUE(logic().send_acknacks(items));
  const auto out = sent();
  ASSERT_EQ(out.size(), 2u);

  const auto shared = read_acknack_message(out[0].message);
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->info_dst_count, 1u);
  EXPECT_EQ(shared->destination, peer_prefix(1));
  ASSERT_EQ(shared->acknacks.size(), 2u);
  EXPECT_EQ(shared->acknacks[0].acknack.reader_id, first.id());
  EXPECT_EQ(shared->acknacks[0].acknack.reader_sn_state.bitmap_base, seq(4));
  EXPECT_EQ(shared->acknacks[1].acknack.reader_id, second.id());
  EXPECT_EQ(members(shared->acknacks[1].acknack), (AckNumbers{2, 3}));
  EXPECT_EQ(out[0].message, record_bytes(participant->guid_prefix(), *shared));

  const auto alone = read_acknack_message(out[1].message);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->destination, peer_prefix(2));
  ASSERT_EQ(alone->acknacks.size(), 1u);
  EXPECT_EQ(members(alone->acknacks[0].acknack), (AckNumbers{1}));
}

TEST_F(AcknackSendingTest, MatchingTimeAcknackGoesOnlyToAWriterNotHeardYet) {
  auto local = add_reader();
  match(local);
  const entities::ports::SendAckNack item{local.id(), remote_writer(), 0, 1};
  ASSERT_TRUE(logic().send_acknacks({&item, 1}));
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  const auto read = read_acknack_message(out[0].message);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->acknacks.size(), 1u);
  const ReadAcknack& ack = read->acknacks[0];
  // A valid empty set: peers refuse one based at 0.
  EXPECT_EQ(ack.acknack.reader_sn_state.bitmap_base, seq(1));
  EXPECT_EQ(ack.acknack.reader_sn_state.num_bits, 0u);
  EXPECT_EQ(ack.octets_to_next_header, 24u);
  EXPECT_EQ(ack.flags & sub::kFinalFlag, 0);
  EXPECT_EQ(ack.acknack.count, 1u);

  // Once the writer's HEARTBEAT set the mark, a late matching-time item sends nothing.
  receive(from_remote().heartbeat(remote_writer(), 1, 0, 1, true));
  clear_sent();
  ASSERT_TRUE(logic().send_acknacks({&item, 1}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(AcknackSendingTest, RepeatedHeartbeatCountIsIgnoredFor200Milliseconds) {
  common::ManualClock clock(std::chrono::seconds(10));
  common::ScopedClockOverride use_clock(clock);
  auto local = add_reader();
  match(local);
  receive(from_remote().heartbeat(remote_writer(), 1, 2, 7));
  ASSERT_EQ(sent().size(), 1u);
  struct Step {
    std::chrono::milliseconds after;
    std::uint32_t count;
    bool answered;
  };
  const Step steps[] = {
      {std::chrono::milliseconds(0), 7, false},
      {std::chrono::milliseconds(150), 7, false},
      {std::chrono::milliseconds(100), 7, true},  // 250 ms after the last one handled
      {std::chrono::milliseconds(0), 8, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "count " << step.count << " after +" << step.after.count());
    clock.advance(step.after);
    const std::size_t before = sent().size();
    receive(from_remote().heartbeat(remote_writer(), 1, 2, step.count));
    EXPECT_EQ(sent().size(), before + (step.answered ? 1 : 0));
  }
  // Timer threads read the clock: they end before it goes.
  release_participant(participant, factory);
}

TEST_F(AcknackSendingTest, ResponseDelayPostsTheAcknackForTheSendingTask) {
  auto qos = answering_at_once();
  qos.reader_reliability_extension.heartbeat_response_delay = {0, 5'000'000};
  auto local = add_reader(qos);
  match(local);
  receive(from_remote().data(user_change(remote_writer(), 2)));
  receive(from_remote().heartbeat(remote_writer(), 1, 2, 1, true));
  EXPECT_TRUE(sent().empty()) << "nothing goes out from the receiving thread";

  const auto posted = [&] {
    std::vector<entities::ports::SendAckNack> out;
    for (const auto& command : queue->seen()) {
      if (const auto* item = std::get_if<entities::ports::SendAckNack>(&command.payload)) {
        out.push_back(*item);
      }
    }
    return out;
  };
  ASSERT_TRUE(eventually([&] { return !posted().empty(); }));
  const std::vector<entities::ports::SendAckNack> expected{{local.id(), remote_writer(), 1, 0}};
  EXPECT_EQ(posted(), expected);

  // The sending task answers from the proxy's state: 1 is asked for.
  ASSERT_TRUE(logic().send_acknacks(expected));
  const auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  const auto read = read_acknack_message(out[0].message);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->acknacks.size(), 1u);
  EXPECT_EQ(members(read->acknacks[0].acknack), (AckNumbers{1}));
}

// Final HEARTBEATs that come while a response is armed share it; the first one after it fired
// arms the next.
TEST_F(AcknackSendingTest, FinalHeartbeatsWhileAResponseIsArmedShareItAndTheNextArmsAnother) {
  auto qos = answering_at_once();
  qos.reader_reliability_extension.heartbeat_response_delay = {0, 50'000'000};
  auto local = add_reader(qos);
  match(local);
  const auto posted = [&] {
    std::size_t n = 0;
    for (const auto& command : queue->seen()) {
      n += std::holds_alternative<entities::ports::SendAckNack>(command.payload) ? 1 : 0;
    }
    return n;
  };
  for (std::uint32_t count = 1; count <= 3; ++count) {
    receive(from_remote().heartbeat(remote_writer(), 1, 2, count, true));
  }
  ASSERT_TRUE(eventually([&] { return posted() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(posted(), 1u) << "one response for the three";
  receive(from_remote().heartbeat(remote_writer(), 1, 2, 4, true));
  EXPECT_TRUE(eventually([&] { return posted() == 2; })) << "the next HEARTBEAT is answered";
}

// How a reader with a response delay answers the HEARTBEATs of one receive batch: a non-final
// one at the end of the batch (one ACKNACK however many came), a Final one only for what is
// missing and after the delay; a non-final one that comes while a Final one's response is
// armed is answered all the same.
TEST_F(AcknackSendingTest, HeartbeatsOfOneReceiveBatchAreAnsweredAsTheirFlagsAsk) {
  struct Beat {
    std::int64_t last;
    bool final_flag;
  };
  struct Case {
    const char* name;
    AckNumbers received;
    std::vector<Beat> beats;
    // ACKNACKs at the end of the batch, and what the first of them asks for.
    std::size_t at_batch_end;
    AckNumbers asked_at_end;
    // ACKNACKs the delayed response sends, and what the first asks for.
    std::size_t after_delay;
    AckNumbers asked_after_delay;
  };
  const Case cases[] = {
      {"final, nothing missing", {1, 2, 3}, {{3, true}}, 0, {}, 0, {}},
      {"final, a gap", {1, 3}, {{3, true}}, 0, {}, 1, {2}},
      {"not final", {1, 2, 3}, {{3, false}}, 1, {}, 0, {}},
      {"several not final", {1, 3}, {{3, false}, {3, false}, {4, false}}, 1, {2, 4}, 0, {}},
      {"not final while a final one is armed", {1, 2, 3}, {{3, true}, {3, false}}, 1, {}, 0, {}},
  };
  constexpr auto kDelay = std::chrono::milliseconds(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    clear_sent();
    auto qos = answering_at_once();
    qos.reader_reliability_extension.heartbeat_response_delay = {0, 20'000'000};
    auto local = add_reader(qos);
    match(local);
    const types::Guid writer = remote_writer();
    // Held until the first HEARTBEAT says where the writer's numbers start: no timer yet.
    for (std::int64_t n : c.received) receive(from_remote().data(user_change(writer, n)));
    EXPECT_TRUE(sent().empty());
    clear_posted();

    std::uint32_t count = 1;
    {
      entities::ports::ReceiveBatch batch;
      for (const Beat& beat : c.beats) {
        receive(from_remote().heartbeat(writer, 1, beat.last, ++count, beat.final_flag));
      }
      EXPECT_TRUE(sent().empty()) << "nothing goes out before the batch ends";
      batch.flush();
      const auto read = acknacks_sent();
      ASSERT_EQ(read.size(), c.at_batch_end);
      if (!read.empty()) {
        EXPECT_EQ(members(read[0]), c.asked_at_end);
      }
    }
    clear_sent();

    // The sending task (not running here) would answer what the response timer posted.
    std::this_thread::sleep_for(kDelay * 4);
    ASSERT_TRUE(logic().send_acknacks(posted_acknacks()));
    const auto read = acknacks_sent();
    ASSERT_EQ(read.size(), c.after_delay);
    if (!read.empty()) {
      EXPECT_EQ(members(read[0]), c.asked_after_delay);
    }
  }
}

// The datagrams that waited behind the first of a receive batch reach the reader's listener
// once, at the end of the batch and after the answer their HEARTBEATs asked for: a listener
// that takes what is there takes the burst at once, and the writer does not wait for that take.
// A datagram that found the socket empty is told of at the end of its run of DATA, so that a
// reply written by the listener does not wait.
TEST_F(AcknackSendingTest, ListenerHearsOfABurstOnceAfterItsAnswer) {
  // For each DATA_AVAILABLE, the ACKNACKs that had gone out by then and what the history held.
  std::vector<std::pair<std::size_t, AckNumbers>> heard;
  LocalReader<StatefulReader> local;
  local = listening_reader([&] { heard.emplace_back(acknacks_sent().size(), local.delivered()); });
  const types::Guid writer = remote_writer();
  {
    entities::ports::ReceiveBatch batch;
    for (std::int64_t n = 1; n <= 3; ++n) {
      batch.next_datagram(n > 1);
      receive(from_remote().data(user_change(writer, n)).heartbeat(writer, 1, n, n, false));
    }
    ASSERT_EQ(heard.size(), 1u) << "the first at once, the burst at the end of the batch";
    EXPECT_EQ(heard[0], (std::pair<std::size_t, AckNumbers>{0, {1}}));
    batch.flush();
  }
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].first, 1u) << "the answer went first";
  EXPECT_EQ(heard[1].second, (AckNumbers{1, 2, 3}));
  EXPECT_EQ(acknacks_sent().size(), 1u);

  // Outside a receive batch, each message's run of DATA is told of at its end.
  receive(from_remote().data(user_change(writer, 4)).heartbeat(writer, 1, 4, 4, true));
  EXPECT_EQ(heard.size(), 3u);
}

// A batch that goes on (a busy socket) holds the answer to a non-final HEARTBEAT for a few
// datagrams only, and the HEARTBEATs among them share it: a writer whose window fits in one
// batch hears before the reader has drained it. The listener still waits for the end.
TEST_F(AcknackSendingTest, AnswerWaitsForAFewDatagramsOfABusyBatch) {
  std::size_t heard = 0;
  const auto local = listening_reader([&] { ++heard; });
  const types::Guid writer = remote_writer();
  constexpr int kHold = entities::ports::ReceiveBatch::kAnswerDatagrams;
  entities::ports::ReceiveBatch batch;
  std::int64_t sn = 0;
  // Each datagram as the listening thread takes it from a busy socket.
  const auto datagram = [&](bool with_heartbeat) {
    batch.next_datagram(true);
    MessageBuilder message = from_remote();
    message.data(user_change(writer, ++sn));
    if (with_heartbeat) message.heartbeat(writer, 1, sn, static_cast<std::uint32_t>(sn), false);
    receive(message);
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    datagram(true);
    for (int i = 1; i < kHold; ++i) datagram(i == 1);
    EXPECT_EQ(acknacks_sent().size(), static_cast<std::size_t>(round - 1));
    // The next one: the answer goes before it is handled.
    datagram(false);
    const auto read = acknacks_sent();
    ASSERT_EQ(read.size(), static_cast<std::size_t>(round)) << "one answer for the HEARTBEATs";
    EXPECT_EQ(read.back().reader_sn_state.bitmap_base.value(), sn);
  }
  EXPECT_EQ(heard, 0u);
  batch.flush();
  EXPECT_EQ(heard, 1u);
  EXPECT_EQ(acknacks_sent().size(), 2u);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
