/*
 * Lets two participants of one factory find each other in a private network. One body shows that a
 * participant becomes visible only once enabled; the other, that a type announced by its
 * identifier alone is fetched from the announcing side. Discovery runs in the background, so both
 * bodies poll with within() until each side knows the other before they query anything that
 * depends on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/child_process.hpp"
#include "domain/participant_test_support.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/registry_test_types.hpp"
#include "xtypes/type_registry.hpp"

namespace zorvane::dcps::domain {
namespace {

using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using rtps::dcps_bridge::bridge_testing::within;
using std::chrono::milliseconds;
using test_support::TempDir;

// Looks in one direction only, so callers ask both ways. A failed query counts as not known, which
// lets a polling caller simply try again.
bool knows(const DomainParticipant& participant, const DomainParticipant& other) {
  const auto found = participant.get_discovered_participants();
  if (!found) return false;
  const auto handle = types::InstanceHandle::from_guid(other.guid());
  return std::find(found->begin(), found->end(), handle) != found->end();
}

std::string discovery_after_enable() {
  auto factory = DomainParticipantFactory::create({});
  auto a = testing::make_participant(*factory);
  // The order of these calls is the setup: a is created while the factory still enables what it
  // creates, b after that was switched off.
  factory->set_qos(false);
  auto b = testing::make_participant(*factory);
  ZORVANE_REQUIRE(a && a->is_enabled() && b && !b->is_enabled());
  // A participant that is not enabled sends nothing.
  std::this_thread::sleep_for(milliseconds(1500));
  // Means something only after the pause; checked at once, b would be unknown merely for lack of
  // time.
  ZORVANE_REQUIRE(!knows(*a, *b));
  ZORVANE_REQUIRE(b->enable());
  // Each side discovers the other on its own, so one direction being done says nothing about the
  // other.
  ZORVANE_REQUIRE(within(milliseconds(10000), [&] { return knows(*a, *b) && knows(*b, *a); }));

  const auto handle = types::InstanceHandle::from_guid(b->guid());
  const auto data = a->get_discovered_participant_data(handle);
  ZORVANE_REQUIRE(data);
  const auto& bytes = handle.value;
  // The key's three words are the 12 prefix bytes read big-endian: bytes 1, 2, 3, 4 give
  // 0x01020304. The handle's last four bytes, the entity id, are not part of these words.
  for (std::size_t word = 0; word < 3; ++word) {
    const std::uint32_t expected = std::uint32_t{bytes[4 * word]} << 24 |
                                   std::uint32_t{bytes[4 * word + 1]} << 16 |
                                   std::uint32_t{bytes[4 * word + 2]} << 8 | bytes[4 * word + 3];
    ZORVANE_REQUIRE(data->key.value[word] == expected);
  }
  ZORVANE_REQUIRE(data->user_data.value.empty());
  // A local handle is no discovered participant.
  const auto local = a->get_discovered_participant_data(a->get_instance_handle().value());
  ZORVANE_REQUIRE(!local && local.error().kind() == DdsError::Kind::PreconditionNotMet);

  ZORVANE_REQUIRE(testing::delete_and_release(*factory, b));
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, a));
  return "ok";
}

TEST(ParticipantDiscovery, AParticipantIsSeenOnlyOnceEnabledAndItsDataCarriesItsKey) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), discovery_after_enable));
}

// The last sequence number of a participant's type-lookup request writer: how many requests
// it sent.
std::int64_t requests_sent(const DomainParticipant& participant) {
  const auto rtps = participant.get_rtps_participant().value();
  const auto& writer =
      rtps->builtin_endpoints().pair(rtps::builtin::BuiltinEndpoints::kTypeLookupRequests).writer;
  return writer->last_change_sequence_number().value();
}

std::string type_object_by_type_lookup() {
  namespace xt = xtypes::test;
  // The factory's QoS is left alone here, so both participants are enabled on creation and
  // discovery needs no further call.
  auto factory = DomainParticipantFactory::create({});
  auto a = testing::make_participant(*factory);
  auto b = testing::make_participant(*factory);
  ZORVANE_REQUIRE(a && b);
  ZORVANE_REQUIRE(within(milliseconds(10000), [&] { return knows(*a, *b) && knows(*b, *a); }));

  // b's writer announces its type by identifier only; b's registry holds the object.
  const xtypes::CompleteTypeObject shape{
      xt::numbered_struct("Shape", {xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32),
                                    xtypes::TypeIdentifier::string8_small(32)})};
  // The identifier and the object that belong together: the first goes into the announcement, the
  // second is what a must end up with.
  const auto pair = xt::pair_of(shape);
  const auto b_rtps = b->get_rtps_participant().value();
  // Registered before the writer is announced, so that b can answer as soon as a asks for the
  // type.
  b_rtps->type_registry()->write()->register_type_objects(std::vector{pair});
  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.endpoint_guid =
      b_rtps->new_entity_guid(rtps::entities::participant::kWriterNoKeyKind);
  publication.topic_name = "Shapes";
  publication.type_name = "Shape";
  publication.type_identifier = pair.first;
  {
    // The block ends the hold on the bridge before the long wait below.
    auto bridge = b->lock_dcps_bridge();
    ZORVANE_REQUIRE((*bridge)->create_writer(publication, nullptr));
  }

  // Asked over and over while the type travels: one request per kind and type, never more.
  const auto requests_before = requests_sent(*a);
  std::optional<xtypes::TypeObject> found;
  int refusals = 0;
  ZORVANE_REQUIRE(within(milliseconds(10000), [&] {
    auto object = a->get_discovered_type_object("Shapes");
    if (!object) {
      // PreconditionNotMet is the answer while the type is still on its way. Other errors, such as
      // the topic not being discovered yet, are retried too but not counted.
      if (object.error().kind() == DdsError::Kind::PreconditionNotMet) ++refusals;
      return false;
    }
    found = std::move(*object);
    return true;
  }));
  ZORVANE_REQUIRE(found && *found == pair.second);
  const auto requests = requests_sent(*a) - requests_before;
  // The limit stays at two however often the loop polled. If each refused query sent a request of
  // its own, the count would grow with the refusals, which is why the text gives both numbers.
  if (requests > 2) {
    return std::to_string(requests) + " type-lookup requests for " + std::to_string(refusals) +
           " refused queries";
  }
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, b));
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, a));
  return "ok";
}

TEST(ParticipantDiscovery, ATypeKnownOnlyByItsIdentifierIsFetchedOnceAndThenReturned) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), type_object_by_type_lookup));
}

}  // namespace
}  // namespace zorvane::dcps::domain
