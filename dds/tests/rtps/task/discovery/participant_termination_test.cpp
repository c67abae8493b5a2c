/*
 * Feeds one SPDP message per table row to the multicast and the unicast discovery task and
 * compares the events that their fake handlers record. A row pairs inline QoS parameters with the
 * participant that the message terminates, or with none when it has to pass as an announcement.
 * The helpers build the parameters, the loop serializes a message around them, and both tasks get
 * the same bytes, so a difference in the outcome comes from the tasks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/task/discovery/discovery_test_util.hpp"
#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"

namespace zorvane::rtps::task::discovery_testing {
namespace {

namespace pl = zorvane::builtin::parameter_list;

// The length is taken from the value, so the rows with 2, 8 or 12 bytes are well-formed parameters
// of an unexpected size, not cut-off ones.
pl::InlineQosParameter parameter(pl::ParameterId id, std::vector<std::uint8_t> value) {
  pl::InlineQosParameter p;
  p.pid = pl::pid(id);
  p.length = static_cast<std::uint16_t>(value.size());
  p.value.assign(value);
  return p;
}

pl::InlineQosParameter status(std::vector<std::uint8_t> value) {
  return parameter(pl::ParameterId::PID_STATUS_INFO, std::move(value));
}

pl::InlineQosParameter key_hash(const types::Guid& guid) {
  const auto bytes = guid.to_c_guid();
  return parameter(pl::ParameterId::PID_KEY_HASH, {bytes.begin(), bytes.end()});
}

// Both threads tell a farewell from an announcement alike, and name the sender's header prefix
// beside the participant, so the logic can refuse a farewell on behalf of someone else.
TEST(ParticipantTermination, StatusInfoAndKeyHashDecideOnBothThreads) {
  const types::Guid sender = participant_guid(kRemotePrefix);
  const types::Guid other = participant_guid(kThirdPrefix);
  struct Case {
    const char* name;
    std::vector<pl::InlineQosParameter> qos;
    std::optional<types::Guid> terminated;  // none: an announcement
  };
  // The low two bits of the last of four status bytes decide: 1, 2 and 3 have at least one of them
  // set, while 4 has neither and {3, 0, 0, 0} has them in the wrong byte. The key hash then picks
  // whom the farewell names.
  const std::vector<Case> cases = {
      {"disposed", {key_hash(other), status({0, 0, 0, 1})}, other},
      {"unregistered", {key_hash(other), status({0, 0, 0, 2})}, other},
      {"disposed and unregistered", {key_hash(other), status({0, 0, 0, 3})}, other},
      {"without key hash the data's participant", {status({0, 0, 0, 3})}, sender},
      {"a key hash of another length is no name",
       {parameter(pl::ParameterId::PID_KEY_HASH, std::vector<std::uint8_t>(12, 7)),
        status({0, 0, 0, 1})},
       sender},
      {"no bit set", {key_hash(other), status({0, 0, 0, 0})}, std::nullopt},
      {"only the filtered bit", {key_hash(other), status({0, 0, 0, 4})}, std::nullopt},
      {"bits outside the last byte", {key_hash(other), status({3, 0, 0, 0})}, std::nullopt},
      {"status info of 8 bytes", {key_hash(other), status({0, 0, 0, 3, 0, 0, 0, 3})}, std::nullopt},
      {"status info of 2 bytes", {key_hash(other), status({0, 3})}, std::nullopt},
      {"key hash alone", {key_hash(other)}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pl::InlineQos qos;
    for (const auto& p : c.qos) qos.parameters.push_back(p);
    const auto bytes = wire(c.terminated ? payloadless_spdp_message(sender.prefix, qos)
                                         : spdp_message(sender, qos));
    // The header prefix expected beside the participant stays that of the sender, even in rows
    // where the key hash names the other participant.
    const SpdpEvent expected = c.terminated ? termination_event(*c.terminated, kRemotePrefix)
                                            : data_event(sender, kRemotePrefix);

    auto multicast = std::make_shared<FakeDiscovery>();
    discovery_traffic::DiscoveryMulticastListeningTask{
        .context = {.handlers = multicast, .guid_prefix = kOwnPrefix}}
        .process_datagram(bytes, kSource);
    EXPECT_EQ(multicast->spdp_->events(), std::vector<SpdpEvent>{expected}) << "multicast";

    // A second fake keeps the multicast event out of this comparison, which expects exactly one
    // event.
    auto unicast = std::make_shared<FakeDiscovery>();
    const discovery_traffic::DiscoveryUnicastListeningTask unicast_task{
        .context = {.handlers = unicast, .guid_prefix = kOwnPrefix}};
    EXPECT_TRUE(unicast_task.process_message(bytes, kSource));
    EXPECT_EQ(unicast->spdp_->events(), std::vector<SpdpEvent>{expected}) << "unicast";
  }
}

}  // namespace
}  // namespace zorvane::rtps::task::discovery_testing
