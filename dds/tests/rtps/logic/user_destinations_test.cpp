/*
 * Checks which locators a send tries out of a list and what it reports back. The choice keeps one
 * class, shared memory before TCP before UDP, out of the kinds the transport serves, and falls
 * back to the unfiltered list, less the shared memory of other hosts, when that leaves nothing.
 * The first two tests pin the choice against hand-written tables. The next two use the choice as
 * the yardstick for the send, comparing it with what the fake transport recorded. The last two
 * plan failures in the transport and check how they become the result. Tests steer the transport
 * through its served kinds, planned failures and sent list, which are set or cleared before the
 * send.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtps/builtin/data/local_addresses.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/user_logic.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using transport::IoError;
using transport::IoErrorKind;
using types::Locator;

// Builds a locator on 127.0.0.x. Loopback counts as this host, so shared-memory locators made here
// pass the host check whatever the local address list holds. The last byte keeps the constants
// below distinct, which lets a comparison show a wrong order as well as a wrong member.
Locator dest_locator(std::int32_t kind, std::uint8_t last, std::uint32_t port = 7411) {
  return Locator::from_ipv4(kind, {127, 0, 0, last}, port);
}

const Locator kDestShm = dest_locator(types::LOCATOR_KIND_SHM, 1);
const Locator kDestTcp4 = dest_locator(types::LOCATOR_KIND_TCPv4, 2);
const Locator kDestTcp6 = dest_locator(types::LOCATOR_KIND_TCPv6, 3);
const Locator kDestUdp4 = dest_locator(types::LOCATOR_KIND_UDPv4, 4);
const Locator kDestUdp6 = dest_locator(types::LOCATOR_KIND_UDPv6, 5);
// A second UDPv4 locator, different in address and port, for cases where one class holds several
// locators of the same kind.
const Locator kDestUdp4Other = dest_locator(types::LOCATOR_KIND_UDPv4, 6, 7413);
// A kind that belongs to none of the three classes. It is never preferred, even when the transport
// serves it, and is used only when the choice falls back to the whole list.
const Locator kDestVendorKind = dest_locator(0x01000000, 7);

class UserDestinationsTest : public WiredParticipantTest<> {
 protected:
  // The base SetUp must run first because it provides the participant that the logic is taken
  // from. The assertion stops a test here, before logic() would dereference a null pointer.
  void SetUp() override {
    WiredParticipantTest::SetUp();
    held = user_logic_of(*participant);
    ASSERT_TRUE(held) << "the participant has no user logic of this folder";
  }
  UserLogic& logic() { return *held; }
  // Lists the locators in sending order, failed attempts included, because the fake transport
  // records a send before or despite its planned failure. std::get throws if a message was sent to
  // something other than a locator. The function takes the transport's mutex, so callers must not
  // hold it.
  std::vector<Locator> attempted() {
    std::vector<Locator> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& sent : transport->sent) {
      out.push_back(std::get<transport::SendDestination::Locator>(sent.destination.form).locator);
    }
    return out;
  }

  std::shared_ptr<UserLogic> held;
};

TEST_F(UserDestinationsTest, PrefersSharedMemoryThenTcpThenUdpAmongServedLocators) {
  const std::vector<std::int32_t> all_kinds{types::LOCATOR_KIND_SHM, types::LOCATOR_KIND_TCPv4,
                                            types::LOCATOR_KIND_TCPv6, types::LOCATOR_KIND_UDPv4,
                                            types::LOCATOR_KIND_UDPv6};
  const std::vector<std::int32_t> tcp_udp{types::LOCATOR_KIND_TCPv4, types::LOCATOR_KIND_TCPv6,
                                          types::LOCATOR_KIND_UDPv4, types::LOCATOR_KIND_UDPv6};
  const std::vector<std::int32_t> udp_only{types::LOCATOR_KIND_UDPv4, types::LOCATOR_KIND_UDPv6};
  struct Case {
    const char* name;
    std::vector<std::int32_t> served;
    std::vector<Locator> given;
    std::vector<Locator> chosen;
  };
  // Within the winning class the given order is kept and both address families count alike: with
  // TCP and UDP served, the list UDP4, SHM, TCP6, TCP4 gives TCP6, TCP4. A served class with no
  // locator in the list is skipped, so SHM, UDP4, UDP4 gives both UDP locators. An empty list
  // stays empty.
  const Case cases[] = {
      {"shared memory first", all_kinds, {kDestUdp4, kDestTcp4, kDestShm}, {kDestShm}},
      {"shared memory not served: TCP",
       tcp_udp,
       {kDestUdp4, kDestShm, kDestTcp6, kDestTcp4},
       {kDestTcp6, kDestTcp4}},
      {"only UDP served",
       udp_only,
       {kDestShm, kDestUdp4, kDestTcp4, kDestUdp6},
       {kDestUdp4, kDestUdp6}},
      {"shared memory and UDP, both served",
       {types::LOCATOR_KIND_SHM, types::LOCATOR_KIND_UDPv4},
       {kDestUdp4, kDestShm},
       {kDestShm}},
      {"shared memory and UDP, UDP served", udp_only, {kDestUdp4, kDestShm}, {kDestUdp4}},
      {"served TCP without a TCP locator falls to UDP",
       tcp_udp,
       {kDestShm, kDestUdp4, kDestUdp4Other},
       {kDestUdp4, kDestUdp4Other}},
      {"unclassed kinds never join a class",
       {0x01000000, types::LOCATOR_KIND_UDPv4},
       {kDestVendorKind, kDestUdp4},
       {kDestUdp4}},
      {"nothing served: all, unfiltered, in order",
       {},
       {kDestUdp4, kDestShm, kDestVendorKind, kDestTcp4},
       {kDestUdp4, kDestShm, kDestVendorKind, kDestTcp4}},
      {"only unclassed kinds: all", all_kinds, {kDestVendorKind}, {kDestVendorKind}},
      {"no locators", all_kinds, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport->supported_kinds = c.served;
    std::vector<Locator> chosen;
    // The choice hands out pointers. Copying the locators makes the comparison below one of
    // values, not of addresses.
    for (const Locator* locator : logic().choose_destination_locators(c.given)) {
      chosen.push_back(*locator);
    }
    EXPECT_EQ(chosen, c.chosen);
  }
}

// The ring only reaches participants of this host, and a shared-memory locator carries its
// participant's address: one naming another host is never taken, not even as the last resort.
TEST_F(UserDestinationsTest, SharedMemoryLocatorsOfAnotherHostAreNeverChosen) {
  const auto saved = builtin::data::local_addresses().snapshot();
  builtin::data::local_addresses().replace({builtin::data::LocalAddress::ipv4({10, 1, 2, 3})});
  const Locator this_host = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {10, 1, 2, 3}, 7411);
  const Locator other_host = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {10, 9, 9, 9}, 7411);
  const Locator other_udp = Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {10, 9, 9, 9}, 7411);
  struct Case {
    const char* name;
    std::vector<Locator> given;
    std::vector<Locator> chosen;
  };
  const Case cases[] = {
      {"another host: its UDP locator", {other_host, other_udp}, {other_udp}},
      {"another host, shared memory alone: nothing", {other_host}, {}},
      {"an address of this host", {this_host, other_udp}, {this_host}},
      {"loopback", {kDestShm, kDestUdp4}, {kDestShm}},
  };
  // Shared memory is served and is the best class, so only the host check can keep the foreign
  // ring from winning.
  transport->supported_kinds = {types::LOCATOR_KIND_SHM, types::LOCATOR_KIND_UDPv4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Locator> chosen;
    for (const Locator* locator : logic().choose_destination_locators(c.given)) {
      chosen.push_back(*locator);
    }
    EXPECT_EQ(chosen, c.chosen);
  }
  builtin::data::local_addresses().replace(saved);
}

// A send judges each locator once, in one walk: it must still go to exactly the locators the
// choice names, in their order, whatever the mix of classes, served kinds and hosts, and for a
// list longer than the judged locators it remembers (the best class then past them).
TEST_F(UserDestinationsTest, SendGoesToExactlyTheChosenLocators) {
  const auto saved = builtin::data::local_addresses().snapshot();
  builtin::data::local_addresses().replace({builtin::data::LocalAddress::ipv4({10, 1, 2, 3})});
  const Locator other_shm = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {10, 9, 9, 9}, 7411);
  const std::vector<std::int32_t> all_kinds{types::LOCATOR_KIND_SHM, types::LOCATOR_KIND_TCPv4,
                                            types::LOCATOR_KIND_TCPv6, types::LOCATOR_KIND_UDPv4,
                                            types::LOCATOR_KIND_UDPv6};
  std::vector<Locator> long_list;
  // Gives 70 distinct UDP locators, ports 7500 to 7569, so that a lost, repeated or swapped one
  // shows. The TCP locator then sits at index 70 and the foreign ring at 71.
  for (std::uint8_t i = 0; i < 70; ++i) {
    long_list.push_back(dest_locator(types::LOCATOR_KIND_UDPv4, i, 7500 + i));
  }
  long_list.push_back(kDestTcp4);
  long_list.push_back(other_shm);
  struct Case {
    const char* name;
    std::vector<std::int32_t> served;
    std::vector<Locator> given;
  };
  // With every kind served, the long list must shrink to the single TCP locator near its end. With
  // UDPv4 alone served, all 70 UDP locators must be tried. In the case that serves nothing, the
  // three locators other than the foreign ring remain, in their given order.
  const Case cases[] = {
      {"a worse class before the best", all_kinds, {kDestUdp4, kDestTcp4, kDestUdp6, kDestShm}},
      {"the best class twice, apart", all_kinds, {kDestTcp4, kDestUdp4, kDestTcp6, kDestUdp6}},
      {"best class not served", {types::LOCATOR_KIND_UDPv4}, {kDestTcp4, kDestUdp4, kDestTcp6}},
      {"shared memory of another host before UDP", all_kinds, {other_shm, kDestUdp4}},
      {"nothing usable: all but another host's ring",
       {},
       {kDestUdp4, other_shm, kDestVendorKind, kDestShm}},
      {"longer than the remembered judgements", all_kinds, long_list},
      {"longer than the remembered judgements, TCP not served",
       {types::LOCATOR_KIND_UDPv4},
       long_list},
  };
  const std::vector<std::uint8_t> message{5, 6};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transport->supported_kinds = c.served;
    {
      // The inner block releases the mutex before the send and before attempted(), which locks it
      // again.
      std::lock_guard lock(transport->mutex);
      transport->sent.clear();
    }
    std::vector<Locator> chosen;
    for (const Locator* locator : logic().choose_destination_locators(c.given)) {
      chosen.push_back(*locator);
    }
    // Two empty lists would compare equal and prove nothing, so a case must choose at least one
    // locator.
    ASSERT_FALSE(chosen.empty());
    (void)logic().send_to_locators(c.given, message);
    // The result of the send is ignored because only the destinations matter here. The outcome has
    // its own test below.
    EXPECT_EQ(attempted(), chosen);
  }
  builtin::data::local_addresses().replace(saved);
}

// A send to one locator takes a shorter road than the judging walk: for every kind, served or
// not, and for shared memory of this host and of another, it must try what the choice names,
// and refuse with the choice's error when that is nothing.
TEST_F(UserDestinationsTest, SendToALoneLocatorTriesWhatTheChoiceNames) {
  const auto saved = builtin::data::local_addresses().snapshot();
  builtin::data::local_addresses().replace({builtin::data::LocalAddress::ipv4({10, 1, 2, 3})});
  const Locator this_shm = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {10, 1, 2, 3}, 7411);
  const Locator other_shm = Locator::from_ipv4(types::LOCATOR_KIND_SHM, {10, 9, 9, 9}, 7411);
  // Three sets by six locators cover a kind that is served, one that is not, and a transport that
  // serves nothing.
  const std::vector<std::vector<std::int32_t>> served_sets{
      {types::LOCATOR_KIND_SHM, types::LOCATOR_KIND_TCPv4, types::LOCATOR_KIND_UDPv4},
      {types::LOCATOR_KIND_UDPv4},
      {}};
  const std::vector<std::uint8_t> message{3};
  for (const auto& served : served_sets) {
    transport->supported_kinds = served;
    for (const Locator& lone :
         {kDestUdp4, kDestTcp4, kDestShm, this_shm, other_shm, kDestVendorKind}) {
      SCOPED_TRACE(::testing::Message() << "served " << served.size() << " kinds, locator kind "
                                        << lone.kind << " port " << lone.port);
      {
        std::lock_guard lock(transport->mutex);
        transport->sent.clear();
        // Planned failures are dropped as well, so an error below can only come from an empty
        // choice and not from the transport.
        transport->failures.clear();
      }
      std::vector<Locator> chosen;
      // The pointer and length view the loop's own locator as a list of one, the form that takes
      // the shorter road.
      for (const Locator* locator : logic().choose_destination_locators({&lone, 1})) {
        chosen.push_back(*locator);
      }
      const auto result = logic().send_to_locators({&lone, 1}, message);
      EXPECT_EQ(attempted(), chosen);
      // This is the branch for other_shm: a foreign ring is refused in all three served sets, so
      // nothing may be sent and the caller must get an error rather than a silent success.
      if (chosen.empty()) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), RtpsErrorCode::InvalidEntityKind);
        EXPECT_EQ(result.error().message(), "No valid locators found");
      }
    }
  }
  builtin::data::local_addresses().replace(saved);
}

TEST_F(UserDestinationsTest, SendSucceedsWhenOneChosenLocatorTakesTheMessage) {
  const IoError refused(IoErrorKind::ConnectionRefused, "Connection refused (os error 111)");
  const IoError unreachable(IoErrorKind::Other, "Network is unreachable (os error 101)");
  // Kept apart from the other two because the send treats an unsupported locator as no usable
  // locator, not as an I/O failure.
  const IoError unsupported(IoErrorKind::Unsupported, "SHM");
  struct Case {
    const char* name;
    std::vector<Locator> given;
    // A locator without an entry here takes the message.
    std::vector<FakeTransport::Failure> failures;
    std::vector<Locator> attempted;
    std::optional<RtpsErrorCode> code;  // nullopt: sent
    std::string text;
  };
  // A success does not end the walk and a later failure does not undo it. When UDP4 is refused and
  // UDP6 is unreachable, the error carries the text of UDP6, the later one; when UDP6 is merely
  // unsupported, the refusal of UDP4 stays. These cases run with the fixture's own served kinds,
  // which include UDP but not TCP, so TCP4 before UDP4 leaves only UDP4 to try.
  const Case cases[] = {
      {"first fails, second takes it",
       {kDestUdp4, kDestUdp6},
       {{kDestUdp4, refused}},
       {kDestUdp4, kDestUdp6},
       std::nullopt,
       ""},
      {"first takes it, second fails",
       {kDestUdp4, kDestUdp6},
       {{kDestUdp6, refused}},
       {kDestUdp4, kDestUdp6},
       std::nullopt,
       ""},
      {"every send fails: the last real failure",
       {kDestUdp4, kDestUdp6},
       {{kDestUdp4, refused}, {kDestUdp6, unreachable}},
       {kDestUdp4, kDestUdp6},
       RtpsErrorCode::Io,
       unreachable.message()},
      {"an unsupported failure does not replace a real one",
       {kDestUdp4, kDestUdp6},
       {{kDestUdp4, refused}, {kDestUdp6, unsupported}},
       {kDestUdp4, kDestUdp6},
       RtpsErrorCode::Io,
       refused.message()},
      {"a real failure without text",
       {kDestUdp4},
       {{kDestUdp4, IoError(IoErrorKind::Other, "")}},
       {kDestUdp4},
       RtpsErrorCode::Io,
       "IO Error"},
      {"only unsupported failures",
       {kDestUdp4, kDestUdp6},
       {{kDestUdp4, unsupported}, {kDestUdp6, unsupported}},
       {kDestUdp4, kDestUdp6},
       RtpsErrorCode::InvalidEntityKind,
       "No valid locators found"},
      {"no locators", {}, {}, {}, RtpsErrorCode::InvalidEntityKind, "No valid locators found"},
      // The chosen class is the only one tried: a failing UDP locator has no TCP fall-back.
      {"no fall-back to a less preferred class",
       {kDestTcp4, kDestUdp4},
       {{kDestUdp4, refused}},
       {kDestUdp4},
       RtpsErrorCode::Io,
       refused.message()},
      // A locator of no served kind is still tried when it is all there is.
      {"unserved locator alone is tried",
       {kDestShm},
       {{kDestShm, unsupported}},
       {kDestShm},
       RtpsErrorCode::InvalidEntityKind,
       "No valid locators found"},
  };
  const std::vector<std::uint8_t> message{1, 2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(transport->mutex);
      transport->sent.clear();
      // The assignment replaces the previous case's failures, so none carries over.
      transport->failures = c.failures;
    }
    const auto result = logic().send_to_locators(c.given, message);
    if (c.code) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().code(), *c.code);
      EXPECT_EQ(result.error().message(), c.text);
    } else {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(result) << result.error().message();
    }
    EXPECT_EQ(attempted(), c.attempted);
    // Taken only after attempted() has returned, since that call locks the same mutex. The loop
    // then checks that the payload reached the transport unchanged, failed attempts included.
    std::lock_guard lock(transport->mutex);
    for (const auto& sent : transport->sent) EXPECT_EQ(sent.message, message);
  }
}

// This call makes no choice between classes, so the locator's kind cannot cause a refusal. A
// transport failure still comes back as an Io error with the transport's own text, and the failed
// attempt is recorded third.
TEST_F(UserDestinationsTest, SendToOneLocatorUsesItWhateverItsKind) {
  const IoError refused(IoErrorKind::ConnectionRefused, "Connection refused (os error 111)");
  transport->failures = {{kDestUdp4Other, refused}};
  const std::vector<std::uint8_t> message{9};
  EXPECT_TRUE(logic().send_to_locator(kDestUdp4, message));
  EXPECT_TRUE(logic().send_to_locator(kDestTcp4, message));  // not served, sent as it is
  const auto failed = logic().send_to_locator(kDestUdp4Other, message);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), RtpsErrorCode::Io);
  EXPECT_EQ(failed.error().message(), refused.message());
  EXPECT_EQ(attempted(), (std::vector{kDestUdp4, kDestTcp4, kDestUdp4Other}));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
