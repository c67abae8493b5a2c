#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/logic/fragment_store.hpp"
#include "rtps/logic/user_traffic_test_util.hpp"
#include "rtps/messages/creation/data_frag.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/submessages/heartbeat_frag.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sample_bytes(std::size_t size) {
  Bytes sample(size);
  for (std::size_t i = 0; i < size; ++i) sample[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  return sample;
}

// One DATA_FRAG of `sample` (fragments first .. first + count - 1), optionally with inline QoS,
// in a message with or without an INFO_TS.
serialize::SharedBytes frag_message(const types::Guid& writer, std::int64_t sn, const Bytes& sample,
                                    std::uint16_t fragment_size, std::uint32_t first,
                                    std::uint16_t count, std::optional<std::uint32_t> seconds,
                                    std::optional<sub::InlineQos> qos = std::nullopt) {
  const auto window =
      messages::creation::fragment_window(sample.size(), fragment_size, first, count);
  EXPECT_TRUE(window.has_value());
  sub::DataFrag frag;
  frag.writer_id = writer.entity_id;
  frag.writer_sn = seq(sn);
  frag.fragment_starting_num = first;
  frag.fragments_in_submessage = window->count;
  frag.fragment_size = fragment_size;
  frag.sample_size = static_cast<std::uint32_t>(sample.size());
  frag.inline_qos = std::move(qos);
  frag.serialized_payload = serialize::SharedBytes::copy_of(
      std::span<const std::uint8_t>(sample).subspan(window->offset, window->length));
  messages::RtpsMessage message;
  message.guid_prefix = writer.prefix;
  if (seconds) {
    message.submessages.push_back(
        messages::Submessage::from_body(sub::InfoTimestamp{types::RtpsTime{*seconds, 0}}));
  }
  const std::uint8_t q = frag.inline_qos ? sub::kInlineQosFlag : 0;
  message.submessages.push_back(messages::Submessage::from_body(std::move(frag), q));
  auto written = message.write_to_vec();
  EXPECT_TRUE(written.has_value());
  return serialize::SharedBytes(written.value_or(Bytes{}));
}

class DataFragTest : public UserTrafficTest {
 protected:
  // The ACKNACKs and NACK_FRAGs sent from the `from`th message on.
  struct Feedback {
    std::vector<sub::AckNack> acknacks;
    std::vector<sub::NackFrag> nack_frags;
  };
  Feedback feedback(std::size_t from) {
    Feedback out;
    const auto all = sent();
    for (std::size_t i = from; i < all.size(); ++i) {
      messages::MessageReceiver receiver(types::GuidPrefix{}, kUserSource);
      if (!messages::parse_rtps_message(receiver,
                                        serialize::SharedBytes::copy_of(all[i].message))) {
        continue;
      }
      for (const auto& s : receiver.entity_submessages()) {
        if (s.kind == messages::EntitySubmessageKind::AckNack)
          out.acknacks.push_back(s.as<sub::AckNack>());
        if (s.kind == messages::EntitySubmessageKind::NackFrag)
          out.nack_frags.push_back(s.as<sub::NackFrag>());
      }
    }
    return out;
  }

  LocalReader<StatefulReader> reliable_reader(
      infrastructure::qos::DataReaderQos qos = answering_at_once()) {
    auto local = add_reader(std::move(qos));
    match(local);
    // The in-order mark stands at 1.
    receive(from_remote().heartbeat(remote_writer(), 1, 0, ++heartbeats_, true));
    return local;
  }
  std::uint32_t heartbeats_ = 0;
};

TEST_F(DataFragTest, SampleInAnyOrderWithDuplicatesIsDeliveredOnceToEachReader) {
  auto first = reliable_reader();
  auto second = add_reader();
  match(second);
  receive(from_remote().heartbeat(remote_writer(), 1, 0, ++heartbeats_, true));
  const Bytes sample = sample_bytes(10'000);
  std::vector<std::uint32_t> order(10);
  std::iota(order.begin(), order.end(), 1u);
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  order.insert(order.begin() + 3, order[1]);  // repeats before completion
  order.insert(order.begin() + 6, order[0]);
  for (std::uint32_t n : order) {
    EXPECT_TRUE(first.delivered().empty());
    receive(frag_message(remote_writer(), 1, sample, 1000, n, 1, 40));
  }
  for (std::uint32_t n : {4u, 9u})
    receive(frag_message(remote_writer(), 1, sample, 1000, n, 1, 40));
  for (const auto* local : {&first, &second}) {
    ASSERT_EQ(local->delivered(), (std::vector<std::int64_t>{1}));
    const auto changes = local->changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->data_payload.bytes().size(), sample.size());
    EXPECT_TRUE(std::equal(sample.begin(), sample.end(), changes[0]->data_payload.bytes().begin()));
    EXPECT_EQ(changes[0]->source_timestamp, (types::RtpsTime{40, 0}));
  }
  EXPECT_EQ(user_logic_of(*participant)->fragment_store().size(), 0u);
}

TEST_F(DataFragTest, LastFragmentOfTheWrongLengthLeavesTheSampleIncomplete) {
  auto local = reliable_reader();
  const Bytes sample = sample_bytes(2'500);  // 1000, 1000, 500
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 2, 1));
  // Claims the same sample size but carries 100 bytes too many in fragment 3.
  sub::DataFrag wrong;
  wrong.writer_id = remote_writer().entity_id;
  wrong.writer_sn = seq(1);
  wrong.fragment_starting_num = 3;
  wrong.fragments_in_submessage = 1;
  wrong.fragment_size = 1000;
  wrong.sample_size = 2'500;
  wrong.serialized_payload = serialize::SharedBytes(Bytes(600, 1));
  const MessageHeader header{.guid_prefix = remote_writer().prefix};
  ASSERT_TRUE(user_logic_of(*participant)->handle_data_frag(header, wrong, {}).has_value());
  EXPECT_TRUE(local.delivered().empty());
  receive(frag_message(remote_writer(), 1, sample, 1000, 3, 1, 1));
  EXPECT_EQ(local.delivered(), (std::vector<std::int64_t>{1}));
}

// Without any INFO_TS the sample still goes, without a source time, and the stream behind it
// goes on; its inline QoS is read as a DATA's is.
TEST_F(DataFragTest, SampleWithoutTimestampIsDeliveredAndItsInlineQosRead) {
  auto local = reliable_reader();
  const Bytes sample = sample_bytes(3'000);
  sub::InlineQos qos;
  namespace pl = zorvane::builtin::parameter_list;
  pl::InlineQosParameter key{pl::pid(pl::ParameterId::PID_KEY_HASH), 16, {}};
  for (std::uint8_t i = 0; i < 16; ++i) key.value.push_back(static_cast<std::uint8_t>(0xa0 + i));
  pl::InlineQosParameter status{pl::pid(pl::ParameterId::PID_STATUS_INFO), 4, {}};
  for (std::uint8_t b : {0, 0, 0, 1}) status.value.push_back(b);
  qos.parameters.push_back(key);
  qos.parameters.push_back(status);
  receive(frag_message(remote_writer(), 1, sample, 1000, 2, 2, std::nullopt));
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 1, std::nullopt, qos));
  receive(from_remote().data(user_change(remote_writer(), 2)));
  ASSERT_EQ(local.delivered(), (std::vector<std::int64_t>{1, 2}));
  const auto changes = local.changes();
  EXPECT_FALSE(changes[0]->source_timestamp.has_value());
  EXPECT_EQ(changes[0]->kind, ChangeKind::NotAliveDisposed);
  EXPECT_TRUE(changes[0]->instance_handle.is_defined);
  EXPECT_EQ(changes[0]->instance_handle.value[0], 0xa0);
  EXPECT_EQ(changes[0]->instance_handle.value[15], 0xaf);
}

// A 1 MiB sample cut by the writer's own creator into 1400-byte fragments, some messages
// repeated and the rest reordered.
TEST_F(DataFragTest, OneMebibyteSampleIsRebuiltByteExact) {
  auto local = reliable_reader();
  const Bytes sample = sample_bytes(1u << 20);
  constexpr std::uint16_t kFragment = 1400;
  constexpr std::uint16_t kPerMessage = 40;
  const std::uint32_t total = (sample.size() + kFragment - 1) / kFragment;
  CacheChange change = user_change(remote_writer(), 1);
  change.data_mut() = sample;
  std::vector<serialize::SharedBytes> messages;
  for (std::uint32_t first = 1; first <= total; first += kPerMessage) {
    const auto window =
        messages::creation::fragment_window(sample.size(), kFragment, first, kPerMessage);
    ASSERT_TRUE(window.has_value());
    Bytes out;
    ASSERT_TRUE(messages::creation::create_data_frag_message(
        change, participant->guid_prefix(), {}, remote_writer().entity_id, first, window->count,
        kFragment, static_cast<std::uint32_t>(sample.size()),
        messages::creation::fragment_bytes(change, *window), std::nullopt, types::RtpsTime{77, 0},
        out));
    messages.emplace_back(std::move(out));
  }
  std::mt19937 random(11);
  std::shuffle(messages.begin(), messages.end(), random);
  std::vector<serialize::SharedBytes> arrival(messages.begin(), messages.begin() + 5);
  arrival.insert(arrival.end(), messages.begin(), messages.end());
  for (const auto& bytes : arrival) receive(bytes);
  ASSERT_EQ(local.delivered(), (std::vector<std::int64_t>{1}));
  const auto payload = local.changes()[0]->data_payload.bytes();
  ASSERT_EQ(payload.size(), sample.size());
  EXPECT_TRUE(std::equal(sample.begin(), sample.end(), payload.begin()));
  EXPECT_EQ(local.changes()[0]->source_timestamp, (types::RtpsTime{77, 0}));
}

// A HEARTBEAT over a partly received sample sends no ACKNACK; the NACK_FRAG rounds that follow
// ask for the missing fragments, once plus `nack_frag_max_retries` times at most.
TEST_F(DataFragTest, PartialSampleIsAskedForInBoundedNackFragRounds) {
  auto qos = answering_at_once();
  qos.reader_reliability_extension.nack_frag_response_delay = {0, 1'000'000};
  qos.reader_reliability_extension.nack_frag_retry_delay = {0, 20'000'000};
  qos.reader_reliability_extension.nack_frag_max_retries = 2;
  auto local = reliable_reader(qos);
  const Bytes sample = sample_bytes(5'000);
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 2, 1));
  receive(frag_message(remote_writer(), 1, sample, 1000, 4, 1, 1));
  const std::size_t before = sent().size();
  receive(from_remote().heartbeat(remote_writer(), 1, 1, ++heartbeats_, true));

  // Nothing but the partial sample is missing: no ACKNACK, and the sample is asked for by
  // fragment after the response delay, then every retry delay.
  EXPECT_TRUE(feedback(before).acknacks.empty());
  ASSERT_TRUE(eventually([&] { return feedback(before).nack_frags.size() >= 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto rounds = feedback(before).nack_frags;
  ASSERT_EQ(rounds.size(), 3u);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    EXPECT_EQ(rounds[i].reader_id, local.id());
    EXPECT_EQ(rounds[i].writer_sn, seq(1));
    EXPECT_EQ(rounds[i].count, i + 1);
    EXPECT_EQ(rounds[i].fragment_number_state.to_vec(), (std::vector<std::uint32_t>{3, 5}));
  }

  // Once the sample is complete, a new round finds nothing to ask for.
  receive(frag_message(remote_writer(), 1, sample, 1000, 3, 1, 1));
  receive(frag_message(remote_writer(), 1, sample, 1000, 5, 1, 1));
  EXPECT_EQ(local.delivered(), (std::vector<std::int64_t>{1}));
}

// A HEARTBEAT_FRAG announces the fragments up to its last one: only the missing ones of those
// are asked for, not the ones still on their way behind it.
TEST_F(DataFragTest, HeartbeatFragAsksOnlyForTheAnnouncedFragments) {
  auto local = reliable_reader();
  const Bytes sample = sample_bytes(5'000);
  const auto heartbeat_frag = [&](std::uint32_t last, std::uint32_t count) {
    sub::HeartbeatFrag hb;
    hb.writer_id = remote_writer().entity_id;
    hb.writer_sn = seq(1);
    hb.last_fragment_num = last;
    hb.count = count;
    messages::RtpsMessage message;
    message.guid_prefix = remote_writer().prefix;
    message.submessages.push_back(messages::Submessage::from_body(std::move(hb)));
    auto written = message.write_to_vec();
    EXPECT_TRUE(written.has_value());
    receive(serialize::SharedBytes(written.value_or(Bytes{})));
  };
  const std::size_t before = sent().size();
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 1, 1));
  receive(frag_message(remote_writer(), 1, sample, 1000, 3, 1, 1));
  heartbeat_frag(3, 1);
  auto out = feedback(before).nack_frags;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].fragment_number_state.to_vec(), (std::vector<std::uint32_t>{2}));

  receive(frag_message(remote_writer(), 1, sample, 1000, 2, 1, 1));
  heartbeat_frag(3, 2);
  EXPECT_EQ(feedback(before).nack_frags.size(), 1u);  // 1 to 3 are here
  heartbeat_frag(5, 3);
  out = feedback(before).nack_frags;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].fragment_number_state.to_vec(), (std::vector<std::uint32_t>{4, 5}));
}

// A writer that cut a sample short for its send credit asks with a non-final HEARTBEAT and
// waits: the missing fragments are asked for with the answer, not after the response delay.
TEST_F(DataFragTest, NonFinalHeartbeatAsksForTheMissingFragmentsWithItsAnswer) {
  auto qos = answering_at_once();
  qos.reader_reliability_extension.nack_frag_response_delay = {10, 0};
  qos.reader_reliability_extension.nack_frag_retry_delay = {10, 0};
  auto local = reliable_reader(qos);
  const Bytes sample = sample_bytes(5'000);
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 2, 1));
  const std::size_t before = sent().size();
  receive(from_remote().heartbeat(remote_writer(), 1, 1, ++heartbeats_));

  const Feedback out = feedback(before);
  ASSERT_EQ(out.nack_frags.size(), 1u);
  EXPECT_EQ(out.nack_frags[0].writer_sn, seq(1));
  EXPECT_EQ(out.nack_frags[0].fragment_number_state.to_vec(),
            (std::vector<std::uint32_t>{3, 4, 5}));
  // The required ACKNACK goes too and asks for nothing whole.
  ASSERT_EQ(out.acknacks.size(), 1u);
  EXPECT_EQ(out.acknacks[0].reader_sn_state.bitmap_base, seq(1));
  EXPECT_EQ(out.acknacks[0].reader_sn_state.num_bits, 0u);
}

// A writer that piggy-backs a HEARTBEAT on every DATA_FRAG must not put the fragment request
// off for as long as it sends; and the other missing changes are still asked for.
TEST_F(DataFragTest, StreamOfHeartbeatsNeitherDelaysTheFragmentRequestNorHidesOtherGaps) {
  auto qos = answering_at_once();
  qos.reader_reliability_extension.nack_frag_response_delay = {0, 30'000'000};
  qos.reader_reliability_extension.nack_frag_retry_delay = {5, 0};
  auto local = reliable_reader(qos);
  const Bytes sample = sample_bytes(5'000);
  receive(frag_message(remote_writer(), 1, sample, 1000, 1, 2, 1));
  receive(frag_message(remote_writer(), 1, sample, 1000, 4, 1, 1));
  receive(from_remote().data(user_change(remote_writer(), 3)));
  const std::size_t before = sent().size();

  // Final HEARTBEATs every 5 ms, well inside the 30 ms the fragment request waits, for as long
  // as no NACK_FRAG went (at most 2 s).
  const auto start = std::chrono::steady_clock::now();
  while (feedback(before).nack_frags.empty() &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    receive(from_remote().heartbeat(remote_writer(), 1, 3, ++heartbeats_, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Feedback out = feedback(before);
  ASSERT_FALSE(out.nack_frags.empty());
  EXPECT_EQ(out.nack_frags.front().writer_sn, seq(1));
  EXPECT_EQ(out.nack_frags.front().fragment_number_state.to_vec(),
            (std::vector<std::uint32_t>{3, 5}));
  // Change 2 is asked for whole, change 1 only by its fragments.
  ASSERT_FALSE(out.acknacks.empty());
  for (const auto& acknack : out.acknacks) {
    EXPECT_EQ(acknack.reader_sn_state.bitmap_base, seq(1));
    EXPECT_EQ(acknack.reader_sn_state.to_vec(), (std::vector<types::SequenceNumber>{seq(2)}));
  }
}

// The store's bounds, on its own.
FragmentKey key_of(std::uint8_t writer, std::int64_t sn) {
  return {remote_writer(writer), types::EntityId{{0, 0, 1}, {kUserReaderKind}}, seq(sn)};
}

sub::DataFrag fragment_of(std::int64_t sn, std::uint32_t sample_size, std::uint16_t size,
                          std::uint32_t number) {
  sub::DataFrag frag;
  frag.writer_sn = seq(sn);
  frag.fragment_starting_num = number;
  frag.fragments_in_submessage = 1;
  frag.fragment_size = size;
  frag.sample_size = sample_size;
  const std::uint64_t offset = std::uint64_t{number - 1} * size;
  frag.serialized_payload = serialize::SharedBytes(
      Bytes(std::min<std::uint64_t>(size, sample_size - offset), static_cast<std::uint8_t>(sn)));
  return frag;
}

TEST(FragmentStoreTest, NewSamplePastTheLimitEvictsTheLongestIdleUnprotectedBuffer) {
  FragmentStore store;
  for (std::int64_t sn = 1; sn <= 128; ++sn) {
    store.offer(key_of(1, sn), fragment_of(sn, 2000, 1000, 1), true, std::nullopt, std::nullopt,
                {});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // 1 is active again; 2 is protected by the next DATA_FRAG's other reader.
  store.offer(key_of(1, 1), fragment_of(1, 2000, 1000, 1), true, std::nullopt, std::nullopt, {});
  const FragmentKey protect[] = {key_of(1, 200), key_of(1, 2)};
  const auto offer = store.offer(key_of(1, 200), fragment_of(200, 2000, 1000, 1), true,
                                 std::nullopt, std::nullopt, protect);
  EXPECT_TRUE(offer.buffered);
  ASSERT_EQ(offer.evicted.size(), 1u);
  EXPECT_EQ(offer.evicted[0], key_of(1, 3));
  EXPECT_EQ(store.size(), 128u);
}

TEST(FragmentStoreTest, StorageIsTakenAsFragmentsArriveWithinByteBudgets) {
  constexpr std::size_t kPage = sub::FragmentAssemblyBuffer::kPageSize;
  FragmentStore store(
      {.max_buffers = 128, .participant_bytes = 4 * kPage, .writer_bytes = 2 * kPage});
  constexpr std::uint32_t kHuge = 32u << 20;
  // A claim of 32 MiB costs the one page its fragment lands in.
  auto offer = store.offer(key_of(1, 5), fragment_of(5, kHuge, 1000, 1), true, std::nullopt,
                           std::nullopt, {});
  EXPECT_EQ(offer.accepted, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(store.storage_bytes(), kPage);
  // The writer's later sample gives way to an earlier one of the same writer.
  store.offer(key_of(1, 6), fragment_of(6, kHuge, 1000, 1), true, std::nullopt, std::nullopt, {});
  offer = store.offer(key_of(1, 4), fragment_of(4, kHuge, 1000, 1), true, std::nullopt,
                      std::nullopt, {});
  EXPECT_EQ(offer.evicted, (std::vector<FragmentKey>{key_of(1, 6)}));
  // A later sample finds no earlier one to push out: its fragment is refused.
  offer = store.offer(key_of(1, 7), fragment_of(7, kHuge, 1000, 1), true, std::nullopt,
                      std::nullopt, {});
  EXPECT_TRUE(offer.accepted.empty());
  EXPECT_EQ(store.storage_bytes(), 2 * kPage);
  // Other writers share the participant's budget; past it the longest idle buffer goes.
  for (std::uint8_t writer : {2, 3, 4}) {
    offer = store.offer(key_of(writer, 1), fragment_of(1, kHuge, 1000, 1), true, std::nullopt,
                        std::nullopt, {});
    EXPECT_EQ(offer.accepted.size(), 1u);
  }
  EXPECT_EQ(offer.evicted, (std::vector<FragmentKey>{key_of(1, 5)}));
  EXPECT_EQ(store.storage_bytes(), 4 * kPage);
  // Larger than the reader's type allows: not even a buffer.
  offer = store.offer(key_of(5, 1), fragment_of(1, 4000, 1000, 1), true, std::nullopt, 3000u, {});
  EXPECT_FALSE(offer.buffered);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
