// Types of remote endpoints: the type test of the SEDP matcher (announced type objects decide at
// once, a type known only by its hash waits, one entry per remote endpoint, until it is
// registered or five seconds have gone, and the reader's force_type_validation then decides),
// and type lookup, both the client that asks for such types and the server that answers.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_matching_test_util.hpp"
#include "utils/timer/timer_handler.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_lookup.hpp"
#include "xtypes/type_registry.hpp"
#include "xtypes/type_test_util.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using namespace std::chrono_literals;
using xtypes::TypeIdentifier;

const xtypes::CompleteTypeObject& shape_type() {
  static const xtypes::CompleteTypeObject type =
      xtypes::test::numbered_struct(kType, {TypeIdentifier(TypeIdentifier::Kind::Int32)});
  return type;
}

const xtypes::CompleteTypeObject& peer_type() {
  static const xtypes::CompleteTypeObject type = xtypes::test::numbered_struct(
      "peer::ShapeType", {TypeIdentifier(TypeIdentifier::Kind::Int32)});
  return type;
}

class SedpTypeMatchTest : public SedpMatchingTest {
 protected:
  // A local reader announcing the shape type with its object.
  std::shared_ptr<entities::reader::StatefulReader> typed_reader(bool force_validation = false) {
    SubscriptionData data;
    data.type_identifier = xtypes::test::complete_id(shape_type());
    data.type_object = xtypes::test::complete_object(shape_type());
    data.type_consistency_enforcement.force_type_validation = force_validation;
    return add_reader(data);
  }
  // A remote writer announcing its own type of the same shape by its hash only (an equal hash
  // would need no object to decide).
  PublicationData hash_only_writer(std::uint8_t key) {
    PublicationData data = remote_writer(key);
    data.type_identifier = xtypes::test::complete_id(peer_type());
    return data;
  }
  // A typed reader examined once against a hash-only writer that is recorded as announced, so
  // that re-examining its participant finds it.
  struct WaitingPair {
    std::shared_ptr<entities::reader::StatefulReader> reader;
    PublicationData writer;
  };
  WaitingPair waiting_pair(bool force_validation) {
    WaitingPair pair{typed_reader(force_validation), hash_only_writer(1)};
    participant->insert_publication(kTopic, pair.writer.endpoint_guid, pair.writer);
    EXPECT_TRUE(sedp->match_local_reader(pair.reader, pair.writer));
    return pair;
  }
  // The payloads of the changes of one of our type-lookup writers, decoded.
  template <class Payload>
  std::vector<Payload> sent_by(builtin::BuiltinEndpoints::Pair which) {
    std::vector<Payload> out;
    const auto& writer = participant->builtin_endpoints().pair(which).writer;
    for (const auto& [sn, change] : writer->writer_cache()->lock()->changes()) {
      auto decoded = Payload::deserialize(change->data_payload.bytes());
      EXPECT_TRUE(decoded);
      if (decoded) out.push_back(std::move(*decoded));
    }
    return out;
  }
  std::vector<xtypes::TypeLookupRequest> requests() {
    return sent_by<xtypes::TypeLookupRequest>(builtin::BuiltinEndpoints::kTypeLookupRequests);
  }
  std::vector<xtypes::TypeLookupReply> replies() {
    return sent_by<xtypes::TypeLookupReply>(builtin::BuiltinEndpoints::kTypeLookupReplies);
  }
  // A change of participant `from`'s type-lookup writer `writer_id` reaching us.
  RtpsResult<void> deliver(std::uint8_t from, const types::EntityId& writer_id,
                           const std::vector<std::uint8_t>& payload) {
    messages::submessages::Data data;
    data.writer_id = writer_id;
    data.writer_sn = types::SequenceNumber{0, ++delivered_};
    data.serialized_payload = serialize::SharedBytes::copy_of(payload);
    return sedp->handle_type_lookup_data(peer_prefix(from), data);
  }
  RtpsResult<void> reply_from(std::uint8_t from, const xtypes::TypeLookupRequest& request,
                              xtypes::TypeLookupReturn result) {
    const xtypes::TypeLookupReply reply{std::move(result), request.request_id, 0};
    return deliver(from, builtin::kTypeLookupReplyWriterId, reply.serialize());
  }
  std::uint32_t delivered_ = 0;

  std::size_t pending() { return sedp->pending_type_resolutions().lock()->size(); }
  // The wait's own timer would examine the pair again beside the test once the clock has moved
  // past it, and an examination after a decision starts a new wait: the tests that move the
  // clock examine by hand alone.
  void stop_timers() { sedp->timer_handler()->stop(); }

  common::ManualClock clock{100s};
  common::ScopedClockOverride use_clock{clock};
};

TEST_F(SedpTypeMatchTest, AnnouncedTypeObjectsDecideAtTheFirstExamination) {
  const auto reader = typed_reader();
  PublicationData same = hash_only_writer(1);
  same.type_object = xtypes::test::complete_object(peer_type());
  ASSERT_TRUE(sedp->match_local_reader(reader, same));
  EXPECT_TRUE(reader->has_matched_writer(same.endpoint_guid));

  PublicationData other = remote_writer(2);
  const auto text = xtypes::test::numbered_struct(kType, {TypeIdentifier::string8_small(0)});
  other.type_identifier = xtypes::test::complete_id(text);
  other.type_object = xtypes::test::complete_object(text);
  ASSERT_TRUE(sedp->match_local_reader(reader, other));
  EXPECT_FALSE(reader->has_matched_writer(other.endpoint_guid));
  EXPECT_EQ(reader->requested_incompatible_type_status().total_count, 1);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(SedpTypeMatchTest, HashOnlyTypeWaitsOnceAndMatchesAfterFiveSecondsWithoutValidation) {
  const auto first = typed_reader();
  const auto second = typed_reader();
  const PublicationData writer = hash_only_writer(1);
  ASSERT_TRUE(sedp->match_local_reader(first, writer));
  ASSERT_TRUE(sedp->match_local_reader(second, writer));
  EXPECT_FALSE(first->has_matched_writer(writer.endpoint_guid));
  EXPECT_FALSE(second->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(pending(), 1u) << "one entry per remote endpoint";

  participant->insert_publication(kTopic, writer.endpoint_guid, writer);
  stop_timers();
  clock.advance(4999ms);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_FALSE(first->has_matched_writer(writer.endpoint_guid));
  clock.advance(1ms);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_TRUE(first->has_matched_writer(writer.endpoint_guid));
  // The first examination after the wait decides and ends it; the second reader, examined next,
  // starts a wait of its own.
  EXPECT_EQ(pending(), 1u);
}

TEST_F(SedpTypeMatchTest, ForcedValidationRefusesAnUnresolvedTypeAfterTheWait) {
  const auto [reader, writer] = waiting_pair(true);
  stop_timers();
  clock.advance(5s);
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_FALSE(reader->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(reader->requested_incompatible_type_status().total_count, 1);
  EXPECT_EQ(pending(), 0u);
}

TEST_F(SedpTypeMatchTest, RegisteredTypeEndsTheWaitAtOnce) {
  const auto [reader, writer] = waiting_pair(true);
  ASSERT_EQ(pending(), 1u);

  register_remote_type_object(*participant, writer.type_identifier,
                              xtypes::test::complete_object(peer_type()));
  sedp->rematch_participant(peer_prefix(1));
  EXPECT_TRUE(reader->has_matched_writer(writer.endpoint_guid));
  EXPECT_EQ(pending(), 0u);
}

// The object goes under the identifier it was announced with, even where our own hash of it
// would differ.
TEST_F(SedpTypeMatchTest, AnnouncedObjectIsKeptUnderItsIdentifier) {
  const xtypes::EquivalenceHash announced = xtypes::test::fake_hash(7);
  register_remote_type_object(*participant, TypeIdentifier::complete(announced),
                              xtypes::test::complete_object(shape_type()));
  register_remote_type_object(*participant, std::nullopt, std::nullopt);
  const auto registry = participant->type_registry()->read();
  EXPECT_TRUE(registry->complete_objects().contains(announced));
  EXPECT_EQ(registry->complete_objects().size(), 1u);
}

using GetTypes = xtypes::TypeLookupCall::GetTypes;
using GetDependencies = xtypes::TypeLookupCall::GetTypeDependencies;

TEST_F(SedpTypeMatchTest, HashOnlyAnnouncementAsksOnceForTheDependencies) {
  const PublicationData writer = hash_only_writer(1);
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, true);
  EXPECT_TRUE(requests().empty()) << "the object came with the announcement";
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false);
  // Asked again before an answer: one request is enough.
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  const auto* call = std::get_if<GetDependencies>(&sent[0].call.value);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->type_ids, std::vector<TypeIdentifier>{*writer.type_identifier});
  EXPECT_TRUE(call->continuation_point.empty());
  EXPECT_EQ(sent[0].request_id.writer_guid,
            (types::Guid{participant->guid_prefix(), builtin::kTypeLookupRequestWriterId}));
  // After five seconds without an answer the request may go again.
  clock.advance(5s);
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false);
  EXPECT_EQ(requests().size(), 2u);
  // A type the registry holds is not asked for.
  register_remote_type_object(*participant, writer.type_identifier,
                              xtypes::test::complete_object(peer_type()));
  clock.advance(5s);
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false);
  EXPECT_EQ(requests().size(), 2u);
}

// The chain of the client: dependencies, then getTypes for the unknown ones and the type itself;
// the objects are registered and the waiting pair matches at once.
TEST_F(SedpTypeMatchTest, RepliesResolveTheTypeAndTheWaitingPairMatchesAtOnce) {
  const auto color = xtypes::test::numbered_enum("peer::Color", {"red"});
  const auto [reader, writer] = waiting_pair(true);
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false);
  ASSERT_EQ(requests().size(), 1u);

  // A reply to no request of ours, and one from a participant not asked, change nothing.
  xtypes::TypeLookupRequest stranger = requests()[0];
  stranger.request_id.sequence_number = {0, 99};
  ASSERT_TRUE(reply_from(
      1, stranger,
      {xtypes::TypeLookupReturn::Types{
          {{*writer.type_identifier, xtypes::test::complete_object(peer_type())}}, {}}}));
  ASSERT_TRUE(reply_from(2, requests()[0], {xtypes::TypeLookupReturn::Dependencies{}}));
  EXPECT_FALSE(participant->type_registry()->read()->complete_objects().contains(
      writer.type_identifier->hash()));
  EXPECT_EQ(requests().size(), 1u);

  ASSERT_TRUE(reply_from(
      1, requests()[0],
      {xtypes::TypeLookupReturn::Dependencies{{{xtypes::test::complete_id(color), 40}}, {}}}));
  auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  const auto* get = std::get_if<GetTypes>(&sent[1].call.value);
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->type_ids, (std::vector<TypeIdentifier>{xtypes::test::complete_id(color),
                                                        *writer.type_identifier}));
  EXPECT_FALSE(reader->has_matched_writer(writer.endpoint_guid));

  ASSERT_TRUE(
      reply_from(1, sent[1],
                 {xtypes::TypeLookupReturn::Types{
                     {{xtypes::test::complete_id(color), xtypes::test::complete_object(color)},
                      {*writer.type_identifier, xtypes::test::complete_object(peer_type())}},
                     {}}}));
  EXPECT_TRUE(reader->has_matched_writer(writer.endpoint_guid)) << "before the five seconds";
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(requests().size(), 2u) << "nothing is missing any more";
}

// Peers that answer getTypes only: a type announced with no dependencies is asked for directly,
// and a reply that names another writer than ours in its related request id still counts when
// it comes from the participant asked, with the number of our request and the type asked for.
TEST_F(SedpTypeMatchTest, TypeWithoutDependenciesIsFetchedByGetTypesFromAPeerOfItsOwnReplyIds) {
  const auto [reader, writer] = waiting_pair(true);
  sedp->request_unknown_type(peer_prefix(1), writer.type_identifier, false, true);
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  const auto* get = std::get_if<GetTypes>(&sent[0].call.value);
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(get->type_ids, std::vector<TypeIdentifier>{*writer.type_identifier});

  const xtypes::TypeLookupReturn::Types answer{
      {{*writer.type_identifier, xtypes::test::complete_object(peer_type())}}, {}};
  xtypes::TypeLookupRequest as_the_peer_names_it = sent[0];
  as_the_peer_names_it.request_id.writer_guid = {peer_prefix(1), builtin::kTypeLookupReplyWriterId};
  // Another type under our number, and the right one from a participant not asked, are not it.
  const auto other = xtypes::test::numbered_struct("peer::Other", {});
  ASSERT_TRUE(reply_from(
      1, as_the_peer_names_it,
      {xtypes::TypeLookupReturn::Types{
          {{xtypes::test::complete_id(other), xtypes::test::complete_object(other)}}, {}}}));
  ASSERT_TRUE(reply_from(2, as_the_peer_names_it, {answer}));
  EXPECT_FALSE(reader->has_matched_writer(writer.endpoint_guid));

  ASSERT_TRUE(reply_from(1, as_the_peer_names_it, {answer}));
  EXPECT_TRUE(reader->has_matched_writer(writer.endpoint_guid)) << "before the five seconds";
}

TEST_F(SedpTypeMatchTest, ServerPagesSeventyFiveDependenciesAtATime) {
  std::vector<TypeIdentifier> members;
  std::vector<std::pair<TypeIdentifier, xtypes::TypeObject>> types;
  for (int i = 0; i < 80; ++i) {
    const auto e = xtypes::test::numbered_enum("E" + std::to_string(i), {"a"});
    members.push_back(xtypes::test::complete_id(e));
    types.emplace_back(xtypes::test::complete_id(e), xtypes::test::complete_object(e));
  }
  const auto root = xtypes::test::numbered_struct("Root", members);
  types.insert(types.begin(),
               {xtypes::test::complete_id(root), xtypes::test::complete_object(root)});
  xtypes::register_type_objects(*participant->type_registry(), types);

  xtypes::TypeLookupRequest request{"",
                                    {{peer_prefix(1), builtin::kTypeLookupRequestWriterId}, {0, 7}},
                                    {GetDependencies{{xtypes::test::complete_id(root)}, {}}}};
  ASSERT_TRUE(deliver(1, builtin::kTypeLookupRequestWriterId, request.serialize()));
  std::get<GetDependencies>(request.call.value).continuation_point =
      std::vector<std::uint8_t>(32, 0);
  std::get<GetDependencies>(request.call.value).continuation_point.back() = 1;
  ASSERT_TRUE(deliver(1, builtin::kTypeLookupRequestWriterId, request.serialize()));

  const auto sent = replies();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].related_request_id, request.request_id);
  const auto& first = std::get<xtypes::TypeLookupReturn::Dependencies>(sent[0].result.value);
  const auto& second = std::get<xtypes::TypeLookupReturn::Dependencies>(sent[1].result.value);
  EXPECT_EQ(first.dependent_typeids.size(), 75u);
  std::vector<std::uint8_t> next(32, 0);
  next.back() = 1;
  EXPECT_EQ(first.continuation_point, next);
  EXPECT_EQ(second.dependent_typeids.size(), 5u);
  EXPECT_TRUE(second.continuation_point.empty());
  for (const auto& dep : first.dependent_typeids) EXPECT_GT(dep.typeobject_serialized_size, 0u);
}

TEST_F(SedpTypeMatchTest, ServerAnswersGetTypesWithTheTypeAndWhatItDependsOn) {
  const auto color = xtypes::test::numbered_enum("Color", {"red"});
  const auto size = xtypes::test::numbered_enum("Size", {"small"});
  const auto shape = xtypes::test::numbered_struct(
      "Shape", {xtypes::test::complete_id(color), xtypes::test::complete_id(size)});
  xtypes::register_type_objects(
      *participant->type_registry(),
      std::vector<std::pair<TypeIdentifier, xtypes::TypeObject>>{
          xtypes::test::pair_of(shape), xtypes::test::pair_of(color), xtypes::test::pair_of(size)});
  const xtypes::TypeLookupRequest request{
      "",
      {{peer_prefix(1), builtin::kTypeLookupRequestWriterId}, {0, 3}},
      {GetTypes{{xtypes::test::complete_id(shape), TypeIdentifier(TypeIdentifier::Kind::Int32),
                 xtypes::test::complete_id(color)}}}};
  ASSERT_TRUE(deliver(1, builtin::kTypeLookupRequestWriterId, request.serialize()));
  const auto sent = replies();
  ASSERT_EQ(sent.size(), 1u);
  const auto& types = std::get<xtypes::TypeLookupReturn::Types>(sent[0].result.value);
  ASSERT_EQ(types.types.size(), 3u) << "each identifier once";
  EXPECT_EQ(types.types[0].type_identifier, xtypes::test::complete_id(shape));
  EXPECT_EQ(types.complete_to_minimal.size(), 3u);
  for (const auto& link : types.complete_to_minimal) {
    EXPECT_EQ(link.type_identifier2.kind(), TypeIdentifier::Kind::MinimalTypeId);
  }
  // Undecodable requests are dropped without an answer.
  ASSERT_TRUE(deliver(1, builtin::kTypeLookupRequestWriterId, {0x00, 0x07}));
  EXPECT_EQ(replies().size(), 1u);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
