#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/submessages/fragment_assembly_buffer.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages {
namespace {

using namespace submessages;
using namespace test_support;

Bytes sample_of(std::size_t size) {
  Bytes sample(size);
  for (std::size_t i = 0; i < size; ++i) sample[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return sample;
}

// The DATA_FRAG messages of `sample`, `per_submessage` fragments of `fragment_size` each.
std::vector<Bytes> cut(const Bytes& sample, std::uint16_t fragment_size,
                       std::uint16_t per_submessage) {
  std::vector<Bytes> messages;
  const std::uint32_t total = (sample.size() + fragment_size - 1) / fragment_size;
  for (std::uint32_t first = 1; first <= total; first += per_submessage) {
    const auto count =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(per_submessage, total - first + 1));
    const std::size_t begin = std::size_t{first - 1} * fragment_size;
    const std::size_t end = std::min(sample.size(), begin + std::size_t{count} * fragment_size);
    const DataFrag frag =
        data_frag_of({0, 7}, first, count, fragment_size, static_cast<std::uint32_t>(sample.size()),
                     Bytes(sample.begin() + begin, sample.begin() + end));
    RtpsMessage message;
    message.submessages.push_back(Submessage::from_body(frag));
    messages.push_back(*message.write_to_vec());
  }
  return messages;
}

TEST(FragmentAssembly, SampleIsRebuiltInAnyArrivalOrder) {
  std::mt19937 random(42);
  // One page, handed over as it is, and several, joined.
  for (const std::size_t size : {std::size_t{10'001}, std::size_t{200'001}}) {
    const Bytes sample = sample_of(size);
    for (std::uint16_t per_submessage : {1, 3}) {
      std::vector<Bytes> messages = cut(sample, 1000, per_submessage);
      for (int round = 0; round < 4; ++round) {
        std::shuffle(messages.begin(), messages.end(), random);
        std::optional<FragmentAssemblyBuffer> buffer;
        for (const Bytes& bytes : messages) {
          ASSERT_FALSE(buffer && buffer->is_complete());
          Parsed parsed(bytes);
          ASSERT_TRUE(parsed.message);
          const auto entities = parsed.receiver.entity_submessages();
          ASSERT_EQ(entities.size(), 1u);
          const DataFrag& frag = entities[0].as<DataFrag>();
          if (!buffer) buffer.emplace(frag.writer_sn, frag.sample_size, frag.fragment_size);
          EXPECT_GT(buffer->insert_data_frag(frag), 0u);
        }
        ASSERT_TRUE(buffer->is_complete());
        EXPECT_EQ(buffer->total_fragments(), (size + 999) / 1000);
        EXPECT_EQ(buffer->assemble(), serialize::SharedBytes(sample));
      }
    }
  }
}

// Bytes no fragment brought are zero: a gap inside a page reached by later fragments, the tail
// of a page, and a page no fragment reached.
TEST(FragmentAssembly, BytesNoFragmentBroughtAreZero) {
  constexpr std::size_t kPage = FragmentAssemblyBuffer::kPageSize;
  const Bytes sample = sample_of(3 * kPage + 500);
  FragmentAssemblyBuffer buffer({0, 1}, static_cast<std::uint32_t>(sample.size()), 1000);
  Bytes expected(sample.size(), 0);
  auto insert = [&](std::uint32_t number) {
    const std::size_t begin = std::size_t{number - 1} * 1000;
    const std::size_t end = std::min(sample.size(), begin + 1000);
    ASSERT_TRUE(buffer.insert_fragment(number, {sample.data() + begin, end - begin}));
    std::copy(sample.begin() + begin, sample.begin() + end, expected.begin() + begin);
  };
  // Page 0 gets fragments 3 and 1 (2 never comes, nor the rest of the page), page 1 none,
  // and fragment 197 straddles pages 2 and 3 before the last one lands after it.
  for (std::uint32_t number : {3u, 1u, 197u, buffer.total_fragments()}) insert(number);
  EXPECT_EQ(buffer.assemble(), serialize::SharedBytes(expected));

  FragmentAssemblyBuffer one_page({0, 2}, 5000, 1000);
  ASSERT_TRUE(one_page.insert_fragment(2, Bytes(1000, 7)));
  Bytes alone(5000, 0);
  std::fill_n(alone.begin() + 1000, 1000, 7);
  EXPECT_EQ(one_page.assemble(), serialize::SharedBytes(alone));
}

TEST(FragmentAssembly, RefusedFragmentsLeaveTheBufferUnchanged) {
  FragmentAssemblyBuffer buffer({0, 1}, 1000, 400);
  ASSERT_EQ(buffer.total_fragments(), 3u);
  const Bytes full(400, 1);
  const Bytes last(200, 3);
  EXPECT_FALSE(buffer.insert_fragment(0, full));
  EXPECT_FALSE(buffer.insert_fragment(4, full));  // total + 1
  EXPECT_FALSE(buffer.insert_fragment(1, last));  // wrong length
  EXPECT_FALSE(buffer.insert_fragment(3, full));  // the last one is 200 bytes
  EXPECT_EQ(buffer.received_count(), 0u);
  EXPECT_EQ(buffer.storage_bytes(), 0u);

  EXPECT_TRUE(buffer.insert_fragment(2, full));
  EXPECT_TRUE(buffer.insert_fragment(2, Bytes(400, 2)));  // copied again, counted once
  EXPECT_EQ(buffer.received_count(), 1u);
  EXPECT_TRUE(buffer.insert_fragment(3, last));
  EXPECT_TRUE(buffer.insert_fragment(1, full));
  EXPECT_TRUE(buffer.is_complete());
  EXPECT_GE(buffer.last_updated_at(), buffer.created_at());
  const serialize::SharedBytes sample = buffer.assemble();
  ASSERT_EQ(sample.size(), 1000u);
  EXPECT_EQ(sample[0], 1);
  EXPECT_EQ(sample[400], 2);
  EXPECT_EQ(sample[999], 3);
}

// Pages are taken as fragments land in them, also for fragments that straddle two pages; the
// untouched rest of a large claimed sample costs nothing.
TEST(FragmentAssembly, StorageGrowsWithTheFragmentsThatArrive) {
  constexpr std::size_t kPage = FragmentAssemblyBuffer::kPageSize;
  constexpr std::uint32_t kSample = 32u << 20;
  constexpr std::uint16_t kFragment = 60000;
  FragmentAssemblyBuffer buffer({0, 1}, kSample, kFragment);
  EXPECT_EQ(buffer.storage_bytes(), 0u);
  const Bytes second(kFragment, 9);  // bytes 60000 .. 119999: pages 0 and 1
  EXPECT_EQ(buffer.storage_needed(2, second.size()), 2 * kPage);
  EXPECT_EQ(buffer.storage_needed(2, 10), 0u);  // refused: nothing taken
  ASSERT_TRUE(buffer.insert_fragment(2, second));
  EXPECT_EQ(buffer.storage_bytes(), 2 * kPage);
  EXPECT_EQ(buffer.storage_needed(1, kFragment), 0u);  // page 0 is there already
  const std::uint32_t last = buffer.total_fragments();
  const std::size_t last_length = kSample - std::size_t{last - 1} * kFragment;
  ASSERT_TRUE(buffer.insert_fragment(last, Bytes(last_length, 5)));
  EXPECT_EQ(buffer.storage_bytes(), 3 * kPage);
}

}  // namespace
}  // namespace zorvane::rtps::messages
