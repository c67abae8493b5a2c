/*
 * Pins down the built-in endpoints made for a participant: two best-effort SPDP endpoints and six
 * reliable writer and reader pairs. One table of expected ids drives both the check of the created
 * endpoints and the lookup by writer id, so its row order must match pairs() and the bit list of
 * the lookup test. The other tests compare timings and sizes with default records or fixed values,
 * and check that two sets of endpoints share no objects.
 */
#include "rtps/builtin/builtin_endpoints.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"

namespace zorvane::rtps::builtin {
namespace {

using entities::endpoint::ReliabilityKind;
using types::EntityId;
using types::TopicKind;

// The twelve prefix bytes all differ, so a prefix cut short or reordered on its way into an
// endpoint's GUID fails the comparison.
const types::Guid kParticipant{types::GuidPrefix{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                               data::kParticipantEntityId};

// One expected pair. Writer and reader share the three key bytes and differ in the kind byte; in
// the table 0xc2 and 0xc7 go with WithKey, 0xc3 and 0xc4 with NoKey.
struct Row {
  EntityId writer;
  EntityId reader;
  TopicKind kind;
};

// Pairs 1-6 with the ids written out, not taken from the constants under test.
const Row kRows[] = {
    {{{0, 0, 3}, {0xc2}}, {{0, 0, 3}, {0xc7}}, TopicKind::WithKey},
    {{{0, 0, 4}, {0xc2}}, {{0, 0, 4}, {0xc7}}, TopicKind::WithKey},
    {{{0, 0, 2}, {0xc2}}, {{0, 0, 2}, {0xc7}}, TopicKind::WithKey},
    {{{0, 2, 0}, {0xc2}}, {{0, 2, 0}, {0xc7}}, TopicKind::WithKey},
    {{{0, 3, 0}, {0xc3}}, {{0, 3, 0}, {0xc4}}, TopicKind::NoKey},
    {{{0, 3, 1}, {0xc3}}, {{0, 3, 1}, {0xc4}}, TopicKind::NoKey},
};

TEST(BuiltinEndpointsTest, FourteenEndpointsWithTheirGuidsKindsAndReliability) {
  const BuiltinEndpoints endpoints(kParticipant);
  const auto& spdp_writer = *endpoints.spdp_writer();
  const auto& spdp_reader = *endpoints.spdp_reader();
  EXPECT_EQ(spdp_writer.guid(), (types::Guid{kParticipant.prefix, {{0, 1, 0}, {0xc2}}}));
  EXPECT_EQ(spdp_reader.guid(), (types::Guid{kParticipant.prefix, {{0, 1, 0}, {0xc7}}}));
  for (const auto* e :
       std::vector<const entities::endpoint::RtpsEndpoint*>{&spdp_writer, &spdp_reader}) {
    EXPECT_EQ(e->topic_kind(), TopicKind::WithKey);
    EXPECT_EQ(e->reliability_level(), ReliabilityKind::BestEffort);
    EXPECT_EQ(e->entity_id(), e->guid().entity_id);
    EXPECT_TRUE(e->unicast_locator_list().empty());
    EXPECT_TRUE(e->multicast_locator_list().empty());
  }

  // A set drops repeats, so two endpoints with the same id would leave fewer than the 14 expected
  // at the end: 2 for SPDP plus 6 pairs of 2.
  std::set<types::Guid> guids{spdp_writer.guid(), spdp_reader.guid()};
  // Stops the test on a different count, because the loop uses one index for both lists.
  ASSERT_EQ(endpoints.pairs().size(), std::size(kRows));
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(i + 1);
    const BuiltinPair& pair = endpoints.pairs()[i];
    ASSERT_TRUE(pair.writer && pair.reader);
    EXPECT_EQ(pair.writer->guid(), (types::Guid{kParticipant.prefix, kRows[i].writer}));
    EXPECT_EQ(pair.reader->guid(), (types::Guid{kParticipant.prefix, kRows[i].reader}));
    EXPECT_EQ(pair.writer->entity_id(), kRows[i].writer);
    EXPECT_EQ(pair.reader->entity_id(), kRows[i].reader);
    EXPECT_EQ(pair.writer->topic_kind(), kRows[i].kind);
    EXPECT_EQ(pair.reader->topic_kind(), kRows[i].kind);
    EXPECT_EQ(pair.writer->reliability_level(), ReliabilityKind::Reliable);
    EXPECT_EQ(pair.reader->reliability_level(), ReliabilityKind::Reliable);
    EXPECT_EQ(pair.writer->fragment_size(), 1024);
    EXPECT_FALSE(pair.reader->expects_inline_qos());
    EXPECT_TRUE(pair.writer->unicast_locator_list().empty());
    EXPECT_TRUE(pair.reader->multicast_locator_list().empty());
    // The history is built-in, so SEDP announcements are accepted by it.
    EXPECT_TRUE(pair.writer->writer_cache()->lock()->is_builtin());
    EXPECT_EQ(pair.writer->writer_cache()->lock()->entity_id(), kRows[i].writer);
    guids.insert(pair.writer->guid());
    guids.insert(pair.reader->guid());
  }
  EXPECT_EQ(guids.size(), 14u);
  // The named index has to select the last pair, whose writer id the loop has just checked as {0,
  // 3, 1} with kind 0xc3.
  EXPECT_EQ(endpoints.pair(BuiltinEndpoints::kTypeLookupReplies).writer,
            endpoints.pairs()[5].writer);
}

// The reliable endpoints take their timings from the default publication and the reliable
// default subscription.
TEST(BuiltinEndpointsTest, ReliablePairsTakeTheDefaultRecordsTimings) {
  const BuiltinEndpoints endpoints(kParticipant);
  const auto publication = zorvane::builtin::topic::PublicationBuiltinTopicData{};
  // The reader side starts from reliable_default(), while the writer side takes a
  // default-constructed record.
  const auto subscription =
      zorvane::builtin::topic::SubscriptionBuiltinTopicData::reliable_default();
  for (const BuiltinPair& pair : endpoints.pairs()) {
    // Expected values are computed from the records, so a changed default moves both sides
    // together and the test fails when an endpoint stops following its record.
    EXPECT_EQ(pair.writer->heartbeat_period(),
              entities::endpoint::to_rtps_duration(
                  publication.writer_reliability_extension.heartbeat_period));
    EXPECT_EQ(pair.reader->heartbeat_response_delay(),
              entities::endpoint::to_rtps_duration(
                  subscription.reader_reliability_extension.heartbeat_response_delay));
    EXPECT_EQ(pair.reader->nack_frag_max_retries(),
              subscription.reader_reliability_extension.nack_frag_max_retries);
  }
}

// Unlike the pairs' timings, these are written as raw RtpsDuration fields, so a mistake in
// to_rtps_duration cannot hide on both sides.
TEST(BuiltinEndpointsTest, SpdpEndpointsKeepTheirCreationValues) {
  const BuiltinEndpoints endpoints(kParticipant);
  const auto& writer = *endpoints.spdp_writer();
  EXPECT_EQ(writer.data_max_size_serialized(), 1024);
  EXPECT_EQ(writer.nack_response_delay(), (types::RtpsDuration{0, 200000000}));
  EXPECT_EQ(writer.resend_period(), (types::RtpsDuration{2, 0}));
  EXPECT_TRUE(writer.reader_proxies().empty());
  // The result of lock() is a temporary that ends with the statement, so the next line can lock
  // again.
  EXPECT_EQ(writer.writer_cache()->lock()->entity_id(), (EntityId{{0, 1, 0}, {0xc2}}));
  EXPECT_TRUE(writer.writer_cache()->lock()->changes().empty());

  const auto& reader = *endpoints.spdp_reader();
  EXPECT_FALSE(reader.expects_inline_qos());
  EXPECT_EQ(reader.heartbeat_response_delay(), (types::RtpsDuration{0, 0x1dcd6500}));
  EXPECT_EQ(reader.heartbeat_suppression_duration(), (types::RtpsDuration{0, 0}));
  EXPECT_EQ(reader.nack_frag_response_delay(), (types::RtpsDuration{0, 0x0147AE14}));
  EXPECT_EQ(reader.nack_frag_retry_delay(), (types::RtpsDuration{0, 0x33333333}));
  EXPECT_EQ(reader.nack_frag_max_retries(), 10u);
  EXPECT_EQ(reader.processing_count(), 0u);
  auto cache = reader.reader_cache();
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->lock()->owner_id(), (EntityId{{0, 1, 0}, {0xc7}}));
  EXPECT_TRUE(cache->lock()->changes().empty());
}

// Both sets belong to the same participant and so have equal GUIDs; only object addresses can tell
// them apart.
TEST(BuiltinEndpointsTest, EachRecordCreatesItsOwnEndpoints) {
  const BuiltinEndpoints a(kParticipant);
  const BuiltinEndpoints b(kParticipant);
  EXPECT_NE(a.spdp_writer(), b.spdp_writer());
  EXPECT_NE(a.spdp_writer()->writer_cache(), b.spdp_writer()->writer_cache());
  EXPECT_NE(a.spdp_reader()->reader_cache(), b.spdp_reader()->reader_cache());
  // Untyped addresses let writers, readers and caches share one set. Both records live to the end
  // of the test, so no address is reused and any sharing lowers the count below 36.
  std::set<const void*> seen;
  for (const BuiltinEndpoints* e : {&a, &b}) {
    for (const BuiltinPair& pair : e->pairs()) {
      seen.insert(pair.writer.get());
      seen.insert(pair.reader.get());
      seen.insert(pair.writer->writer_cache().get());
    }
  }
  EXPECT_EQ(seen.size(), 2u * 6u * 3u);
}

// A lookup needs both a pair's writer id and that pair's reader bit in the mask. For row 1 the
// mask 0x8 finds the pair, while 0xfffffff7 and 0x4 do not.
TEST(BuiltinEndpointsTest, PairLookupFollowsTheWriterIdAndTheOwnReaderBit) {
  const BuiltinEndpoints endpoints(kParticipant);
  // Reader bits in row order. Each writer's bit is the next lower one, which is why a right shift
  // by one gives the writer bit alone.
  const std::uint32_t own_bits[] = {0x8, 0x20, 0x20000000, 0x800, 0x2000, 0x8000};
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(i + 1);
    // The local mask has to hold all six reader bits, or one of these lookups comes back empty.
    auto found = endpoints.builtin_endpoint_pair(kRows[i].writer, data::kLocalBuiltinEndpoints);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->writer, endpoints.pairs()[i].writer);
    EXPECT_EQ(found->reader, endpoints.pairs()[i].reader);
    EXPECT_TRUE(endpoints.builtin_endpoint_pair(kRows[i].writer, own_bits[i]));
    // Only the reader bit counts: all others set, or only the writer bit, gives none.
    EXPECT_FALSE(endpoints.builtin_endpoint_pair(kRows[i].writer, ~own_bits[i]));
    EXPECT_FALSE(endpoints.builtin_endpoint_pair(kRows[i].writer, own_bits[i] >> 1));
    // A non-zero first key byte never matches.
    EntityId shifted = kRows[i].writer;
    // Row 1 becomes {1, 0, 3} with kind 0xc2. The mask then has every bit set, so the id alone
    // must cause the refusal.
    shifted.entity_key[0] = 1;
    EXPECT_FALSE(endpoints.builtin_endpoint_pair(shifted, 0xffffffff));
  }

  // Near misses: a known key with another row's kind, ids of endpoints that are not a pair's
  // writer, and a key that no pair has under a valid writer kind.
  const EntityId none[] = {
      {{0, 0, 3}, {0xc3}},                       // wrong kind
      {{0, 3, 0}, {0xc2}},                       // type lookup with the SEDP kind
      {{0, 1, 0}, {0xc2}},                       // SPDP writer
      {{0, 1, 0}, {0xc7}},                       // SPDP reader
      {{0, 0, 3}, {0xc7}},                       // reader ids
      {{0, 3, 0}, {0xc4}}, {{0, 0, 1}, {0x02}},  // a user writer
      {{0, 0, 5}, {0xc2}},
  };
  for (const EntityId& id : none) {
    // With every mask bit set, a miss can only come from the id.
    EXPECT_FALSE(endpoints.builtin_endpoint_pair(id, 0xffffffff)) << debug_string(id);
  }
}

}  // namespace
}  // namespace zorvane::rtps::builtin
