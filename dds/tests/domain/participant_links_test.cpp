/*
 * Casts a participant, held through its base link, to the writers' and the readers' interface and
 * checks that both lead back to one object, one bridge slot and one type registry. The body
 * returns "ok" or the text of its first failed condition, and the test judges that string.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/child_process.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "domain/participant_test_support.hpp"
#include "infrastructure/participant_link.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::domain {
namespace {

using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using test_support::TempDir;

// The participant is one link for every child: the writers' and the readers' interfaces
// extend the one every child holds, so each of them reaches the same bridge slot.
std::string one_link_for_every_child() {
  auto factory = DomainParticipantFactory::create({});
  auto participant = testing::make_participant(*factory);
  ZORVANE_REQUIRE(participant);
  const std::shared_ptr<infrastructure::ParticipantLink> link = participant;
  const auto writers = std::dynamic_pointer_cast<publication::WriterParticipant>(link);
  const auto readers = std::dynamic_pointer_cast<subscription::ReaderParticipant>(link);
  ZORVANE_REQUIRE(writers && readers);
  // Both pointers are cast back to the base before comparing, because the interfaces of one object
  // may sit at different addresses.
  ZORVANE_REQUIRE(static_cast<infrastructure::ParticipantLink*>(writers.get()) == link.get());
  ZORVANE_REQUIRE(static_cast<infrastructure::ParticipantLink*>(readers.get()) == link.get());
  {
    auto bridge = writers->lock_dcps_bridge();
    ZORVANE_REQUIRE(*bridge);
    // The address is noted and the lock given up before the readers' side locks: both reach the
    // same slot, so a lock still held could block the second call.
    const auto* held = &*bridge;
    bridge.unlock();
    auto again = readers->lock_dcps_bridge();
    ZORVANE_REQUIRE(&*again == held);
  }
  const auto type_name = DomainParticipant::kBuiltinTopics[0].type_name;
  // Without this, lookups that all found nothing would still compare equal below.
  ZORVANE_REQUIRE(readers->get_type_support(type_name));
  ZORVANE_REQUIRE(writers->get_type_support(type_name) == participant->get_type_support(type_name));
  ZORVANE_REQUIRE(testing::delete_and_release(*factory, participant));
  return "ok";
}

TEST(ParticipantLinks, WritersAndReadersReachTheOneLinkOfTheirParticipant) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), one_link_for_every_child));
}

}  // namespace
}  // namespace zorvane::dcps::domain
