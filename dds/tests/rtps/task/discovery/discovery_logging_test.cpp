/*
 * Checks what the discovery listening tasks write to the log when they drop a datagram or when a
 * handler fails. Each scenario runs in a child process whose console log the parent parses
 * afterwards, so the parent's own logging stays out of the result. Inside the child, a task is
 * given bytes directly, without sockets or threads, and FakeDiscovery stands behind it. Two things
 * come back: the log text in `out`, and the string returned by the scenario in `report`.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "rtps/task/discovery/discovery_test_util.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"

namespace zorvane::rtps::task::discovery_testing {
namespace {

using discovery_traffic::DiscoveryMulticastListeningTask;
using discovery_traffic::DiscoveryUnicastListeningTask;
using Lines = std::vector<std::string>;

constexpr const char* kMulticastLogTarget =
    "zorvane::rtps::task::discovery_traffic::discovery_multicast_listening_task";
constexpr const char* kUnicastLogTarget =
    "zorvane::rtps::task::discovery_traffic::discovery_unicast_listening_task";

// The child's log, each line checked for its level and target.
Lines error_lines(const test_support::ChildResult& child, const char* target) {
  // The checks are EXPECT because gtest's ASSERT macros need a function returning void. After a
  // mismatch the messages are still returned and compared.
  for (const auto& line : test_support::parse_log_text(child.out)) {
    EXPECT_EQ(line.level, "ERROR");
    EXPECT_EQ(line.target, target);
  }
  return test_support::log_messages(child.out);
}

// Runs `body` in a child process that logs to its standard output.
test_support::ChildResult logging_child(const std::function<std::string()>& body) {
  // `dir` is a local, so the directory is removed only after the child's result has been obtained.
  test_support::TempDir dir;
  return test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [&] {
    common::init_logging();
    return body();
  });
}

// The same message as an announcement of `guid`, but with the farewell inline QoS, which makes the
// tasks call the termination handler instead of the data handler.
serialize::SharedBytes farewell_of(const types::Guid& guid) {
  return wire(spdp_message(guid, messages::spdp_farewell_inline_qos(guid)));
}

// In the log this error reads "RTPS Error [302] ArcUpgradeError: Participant already dropped",
// after the prefix of the place that logged it.
const RtpsError kGone(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");

// What the multicast thread drops says so only where it is not SPDP data; the own announcement
// and data of anything but a participant go without a word.
TEST(DiscoveryLogging, MulticastDatagramsThatAreNoParticipantData) {
  // Four datagrams go in and two lines come out: the truncated header and the heartbeat are
  // reported, while the own announcement and the DATA with a reader's guid are dropped silently.
  const auto child = logging_child([] {
    auto handlers = std::make_shared<FakeDiscovery>();
    const DiscoveryMulticastListeningTask task{
        .context = {.handlers = handlers, .guid_prefix = kOwnPrefix}};
    task.process_datagram(wire(spdp_message(participant_guid(kOwnPrefix))), kSource);
    task.process_datagram(serialize::SharedBytes(std::vector<std::uint8_t>{'R', 'T', 'P', 'S'}),
                          kSource);
    // The heartbeat is well formed but is no SPDP DATA, and this task reports that as a parse
    // failure too. The IPv6 source tells its line from the previous one and covers the bracketed
    // address form.
    task.process_datagram(
        wire(message_from(kRemotePrefix, {heartbeat(kPublicationsWriter)})),
        common::SocketAddressV6{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7400, 0});
    task.process_datagram(wire(spdp_message({kRemotePrefix, kPublicationsReader})), kSource);
    return std::to_string(handlers->spdp_->events().size());
  });
  EXPECT_EQ(child.report, "0");
  EXPECT_EQ(error_lines(child, kMulticastLogTarget),
            (Lines{"Failed to parse RTPS message from 127.0.0.1:7411",
                   "Failed to parse RTPS message from [::1]:7400"}));
}

TEST(DiscoveryLogging, FailedSpdpHandlersAreLoggedByEachThread) {
  const auto multicast = logging_child([] {
    auto handlers = std::make_shared<FakeDiscovery>();
    // Each SPDP handler now records its call and then returns this error.
    handlers->spdp_->failure = kGone;
    const DiscoveryMulticastListeningTask task{
        .context = {.handlers = handlers, .guid_prefix = kOwnPrefix}};
    task.process_datagram(wire(spdp_message(participant_guid(kRemotePrefix))), kSource);
    task.process_datagram(farewell_of(participant_guid(kRemotePrefix)), kSource);
    return std::string();
  });
  EXPECT_EQ(error_lines(multicast, kMulticastLogTarget),
            (Lines{"Failed to handle discovered participant data: RTPS Error [302] "
                   "ArcUpgradeError: Participant already dropped",
                   "Failed to handle participant termination message: RTPS Error [302] "
                   "ArcUpgradeError: Participant already dropped"}));

  // Unicast: the handlers' failures are logged and the message still counts as handled; what
  // cannot be parsed is only answered, never logged.
  const auto unicast = logging_child([] {
    auto handlers = std::make_shared<FakeDiscovery>();
    handlers->spdp_->failure = kGone;
    // No waker cell is needed, because process_message is called directly and no loop runs.
    const DiscoveryUnicastListeningTask task{
        .context = {.handlers = handlers, .guid_prefix = kOwnPrefix}};
    std::string results;
    for (const auto& bytes : {wire(spdp_message(participant_guid(kRemotePrefix))),
                              farewell_of(participant_guid(kRemotePrefix)),
                              serialize::SharedBytes(std::vector<std::uint8_t>{1, 2, 3})}) {
      // The first two inputs reach failing handlers yet give "ok"; only the three bytes that are
      // no RTPS message give "error".
      results += task.process_message(bytes, kSource) ? "ok " : "error ";
    }
    return results;
  });
  EXPECT_EQ(unicast.report, "ok ok error ");
  EXPECT_EQ(error_lines(unicast, kUnicastLogTarget),
            (Lines{"[DiscoveryUnicast] Failed to handle SPDP data: RTPS Error [302] "
                   "ArcUpgradeError: Participant already dropped",
                   "Failed to handle participant termination message: RTPS Error [302] "
                   "ArcUpgradeError: Participant already dropped"}));
}

}  // namespace
}  // namespace zorvane::rtps::task::discovery_testing
