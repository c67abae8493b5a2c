/*
 * A FakeDiscovery hands the listening tasks one FakeSpdp and two FakeBuiltin objects, which note
 * each call under a mutex and then answer as the test has configured them. Tests read the notes
 * back as copies, which works while a listening thread is still running. The atomic members may be
 * changed during a run; the plain settings, such as failure, on_event and fail_at, have no lock
 * and belong before the thread starts. The free functions build submessages and messages, and
 * wire() turns a message into the bytes a task receives.
 */
#pragma once

// Recording stand-ins for the protocol logic behind the discovery threads, and the messages
// the tests feed them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builtin/parameter_list/inline_qos.hpp"
#include "common/ip_address.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/spdp_message.hpp"
#include "rtps/task/discovery_traffic/discovery_handlers.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/entity_id.hpp"

namespace zorvane::rtps::task::discovery_testing {

using builtin::data::SpdpDiscoveredParticipantData;
using discovery_traffic::BuiltinSubmessageHandlers;
using discovery_traffic::DiscoveryHandlers;
using discovery_traffic::SpdpHandlers;
namespace sm = messages::submessages;

// The last byte differs between the three prefixes because FakeBuiltin prints only that byte:
// calls from these senders end in "from 1", "from 2" and "from 3".
inline const types::GuidPrefix kOwnPrefix{{1, 0x0f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
inline const types::GuidPrefix kRemotePrefix{{1, 0x0f, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
inline const types::GuidPrefix kThirdPrefix{{1, 0x0f, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
// Passed as the sender's address when a test calls a task directly; data_event() expects the same
// one.
inline const common::SocketAddress kSource = common::SocketAddressV4{{127, 0, 0, 1}, 7411};

inline constexpr types::EntityId kParticipantId{{0, 0, 1}, {0xc1}};
inline constexpr types::EntityId kPublicationsWriter{{0, 0, 3}, {0xc2}};
// Shares the key {0, 0, 3} with the publications writer and differs only in the last byte, 0xc7
// against 0xc2.
inline constexpr types::EntityId kPublicationsReader{{0, 0, 3}, {0xc7}};
inline constexpr types::EntityId kSubscriptionsWriter{{0, 0, 4}, {0xc2}};
inline constexpr types::EntityId kParticipantMessageWriter{{0, 2, 0}, {0xc2}};

inline types::Guid participant_guid(const types::GuidPrefix& prefix) {
  return {prefix, kParticipantId};
}

// What the SPDP stand-in was handed, in order.
struct SpdpEvent {
  enum Kind { kData, kTermination } kind;
  types::Guid guid;  // the data's participant, or the one terminated
  types::GuidPrefix header_prefix;
  std::optional<common::SocketAddress> source;  // data only

  // Compares the source as well, so a termination event matches only another one without a source.
  friend bool operator==(const SpdpEvent&, const SpdpEvent&) = default;
};

// Fits only datagrams handed over with kSource. One that came through a real socket carries the
// sending socket's port, so its fields have to be compared one by one.
inline SpdpEvent data_event(const types::Guid& guid, const types::GuidPrefix& header) {
  return {SpdpEvent::kData, guid, header, kSource};
}
inline SpdpEvent termination_event(const types::Guid& guid, const types::GuidPrefix& header) {
  return {SpdpEvent::kTermination, guid, header, std::nullopt};
}

class FakeSpdp final : public SpdpHandlers {
 public:
  RtpsResult<bool> stop_requested() override {
    // Counted before the check below, so reads that end in an error count too.
    ++stop_reads;
    if (participant_gone) {
      return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
    }
    return stop.load();
  }
  RtpsResult<void> handle_discovered_participant_data(
      SpdpDiscoveredParticipantData data, const common::SocketAddress& source,
      const types::GuidPrefix& header_prefix) override {
    // Recorded before the answer is chosen, so a call that fails still appears in events().
    record({SpdpEvent::kData, data.guid, header_prefix, source});
    return result();
  }
  RtpsResult<void> handle_participant_termination(const types::Guid& participant,
                                                  const types::GuidPrefix& header_prefix) override {
    record({SpdpEvent::kTermination, participant, header_prefix, std::nullopt});
    return result();
  }

  // Returns a copy made under the lock, so the caller can walk through it while the listening
  // thread adds more.
  std::vector<SpdpEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // Atomic because the test sets it while the listening thread reads it. The multicast loop takes
  // its stop flag from here, the unicast loop from FakeDiscovery.
  std::atomic<bool> stop{false};
  std::atomic<bool> participant_gone{false};
  std::atomic<int> stop_reads{0};
  // What every handler answers.
  std::optional<RtpsError> failure;
  // Runs inside every handler call, on the calling thread.
  std::function<void()> on_event;

 private:
  void record(SpdpEvent event) {
    {
      // The lock covers only the append. It has to be released before on_event runs, since a
      // callback may block for long, and one that calls events() would otherwise lock the same
      // mutex twice.
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    if (on_event) on_event();
  }
  RtpsResult<void> result() const {
    // Without a configured failure the handlers succeed. The error is copied, so each later call
    // fails in the same way.
    if (failure) return tl::unexpected(*failure);
    return {};
  }

  mutable std::mutex mutex_;
  std::vector<SpdpEvent> events_;
};

// Records each call as "<kind> <writer id> from <header prefix's last byte>".
class FakeBuiltin final : public BuiltinSubmessageHandlers {
 public:
  // Answers with kOwnPrefix whatever the message was, or with an error once the participant counts
  // as gone.
  RtpsResult<types::GuidPrefix> participant_prefix() override {
    if (participant_gone) {
      return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
    }
    return kOwnPrefix;
  }
  RtpsResult<void> handle_heartbeat(const messages::RtpsMessage& message,
                                    const messages::EntitySubmessage& s) override {
    return record("heartbeat", message, s.as<sm::Heartbeat>().writer_id);
  }
  RtpsResult<void> handle_acknack(const messages::RtpsMessage& message,
                                  const messages::EntitySubmessage& s) override {
    // Noted under the writer the ACKNACK is addressed to, not under the reader that sent it.
    return record("acknack", message, s.as<sm::AckNack>().writer_id);
  }
  RtpsResult<void> handle_data(const messages::RtpsMessage& message,
                               const messages::EntitySubmessage& s,
                               const messages::MessageReceiver& receiver) override {
    // Compares addresses, not contents: the receiver must hold the very message object passed
    // alongside. Otherwise the call is noted under another kind and the comparison in the test
    // fails.
    if (receiver.message().get() != &message) return record("data (other receiver)", message, {});
    return record("data", message, s.as<sm::Data>().writer_id);
  }
  RtpsResult<void> handle_gap(const messages::RtpsMessage& message,
                              const messages::EntitySubmessage& s) override {
    // With takes_gaps off the base class answers and nothing is recorded.
    if (!takes_gaps) return BuiltinSubmessageHandlers::handle_gap(message, s);
    return record("gap", message, s.as<sm::Gap>().writer_id);
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  bool participant_gone = false;
  // Writer liveliness leaves GAPs to the default.
  bool takes_gaps = true;
  // The call (as recorded) that fails with 400.
  std::optional<std::string> fail_at;

 private:
  RtpsResult<void> record(const std::string& kind, const messages::RtpsMessage& message,
                          const types::EntityId& writer) {
    // A heartbeat from kRemotePrefix becomes "heartbeat", the writer id as to_string prints it,
    // then "from 2". fail_at has to be spelled in exactly this form.
    std::string call =
        kind + " " + to_string(writer) + " from " + std::to_string(message.guid_prefix[11]);
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    }
    // An empty fail_at equals no string, so nothing fails by default. The failing call has already
    // been recorded at this point.
    if (fail_at == call) return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "no such writer");
    return {};
  }

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Gives out its parts through the interface while keeping them public under their concrete types,
// so a test can configure, replace or clear them. Its own stop flag is separate from the one in
// FakeSpdp, and a test that ends both threads has to set both.
class FakeDiscovery final : public DiscoveryHandlers {
 public:
  std::shared_ptr<SpdpHandlers> spdp() override { return spdp_; }
  std::shared_ptr<BuiltinSubmessageHandlers> sedp() override { return sedp_; }
  std::shared_ptr<BuiltinSubmessageHandlers> wlp() override { return wlp_; }
  RtpsResult<bool> participant_stop_requested() override {
    ++stop_reads;
    if (participant_gone) {
      return rtps_fail(RtpsErrorCode::ArcUpgradeError, "Participant already dropped");
    }
    return stop.load();
  }
  void record_source_address(const types::GuidPrefix& prefix,
                             const common::SocketAddress& source) override {
    std::lock_guard lock(mutex_);
    // Keeps each call in order, repeated addresses included.
    sources_.emplace_back(prefix, source);
  }

  std::vector<std::pair<types::GuidPrefix, common::SocketAddress>> sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
  }

  std::shared_ptr<FakeSpdp> spdp_ = std::make_shared<FakeSpdp>();
  std::shared_ptr<FakeBuiltin> sedp_ = std::make_shared<FakeBuiltin>();
  // Built by a lambda that runs at once, because this instance differs from sedp_ in one setting:
  // it leaves GAPs to the base class.
  std::shared_ptr<FakeBuiltin> wlp_ = [] {
    auto wlp = std::make_shared<FakeBuiltin>();
    wlp->takes_gaps = false;
    return wlp;
  }();
  std::atomic<bool> stop{false};
  std::atomic<bool> participant_gone{false};
  std::atomic<int> stop_reads{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<types::GuidPrefix, common::SocketAddress>> sources_;
};

inline serialize::SharedBytes wire(const messages::RtpsMessage& message) {
  // A message that cannot be written becomes an empty buffer. Nothing is reported here, so the
  // mistake shows only in what the test then observes.
  auto bytes = message.write_to_vec();
  return serialize::SharedBytes(bytes ? std::move(*bytes) : std::vector<std::uint8_t>{});
}

// The SPDP message of participant `guid` (its prefix in the header), an announcement without
// inline QoS.
inline messages::RtpsMessage spdp_message(
    const types::Guid& guid,
    const std::optional<zorvane::builtin::parameter_list::InlineQos>& inline_qos = std::nullopt) {
  // Only the prefix goes into the participant data, while the view below carries the whole guid.
  // That lets a caller pass a guid with another entity id to get SPDP data that is not about a
  // participant.
  auto data = std::make_shared<const SpdpDiscoveredParticipantData>(
      0, guid.prefix, builtin::data::kLocalBuiltinEndpoints);
  auto message = messages::create_spdp_message({guid, 0, data}, inline_qos);
  // A failed creation gives an empty message with a default prefix instead of an error.
  return message ? std::move(*message) : messages::RtpsMessage{};
}

// An SPDP DATA without payload from `sender`, as a farewell goes: a DATA may not carry data
// with a disposed or unregistered status.
inline messages::RtpsMessage payloadless_spdp_message(
    const types::GuidPrefix& sender, zorvane::builtin::parameter_list::InlineQos qos) {
  sm::Data body{};
  body.reader_id = builtin::data::kSpdpReaderId;
  body.writer_id = builtin::data::kSpdpWriterId;
  body.writer_sn = {0, 1};
  body.inline_qos = std::move(qos);
  messages::RtpsMessage message;
  message.guid_prefix = sender;
  // Only the inline QoS flag is set, which matches the body: QoS is present and a payload is not.
  message.submessages.push_back(
      messages::Submessage::from_body(std::move(body), sm::kInlineQosFlag));
  return message;
}

// Puts the submessages behind one header in the order given. The order matters, since an INFO_DST
// applies to the submessages that follow it.
inline messages::RtpsMessage message_from(const types::GuidPrefix& sender,
                                          std::vector<messages::Submessage> submessages) {
  messages::RtpsMessage message;
  message.guid_prefix = sender;
  for (auto& s : submessages) message.submessages.push_back(std::move(s));
  return message;
}

// First and last sequence number are both 1, so the writer announces exactly one sample.
inline messages::Submessage heartbeat(const types::EntityId& writer) {
  return messages::Submessage::from_body(sm::Heartbeat{{}, writer, {0, 1}, {0, 1}, 1});
}
inline messages::Submessage acknack(const types::EntityId& writer) {
  sm::AckNack body{{}, writer, {}, 1};
  // Sequence numbers start at 1, so a base left at zero would make the set invalid.
  body.reader_sn_state.bitmap_base = {0, 1};
  return messages::Submessage::from_body(body);
}
inline messages::Submessage gap(const types::EntityId& writer) {
  sm::Gap body{{}, writer, {0, 1}, {}};
  // A GAP covers the numbers from its start up to the one before the list's base, plus those in
  // the bitmap. Start 1, base 2 and an empty bitmap declare just number 1 irrelevant.
  body.gap_list.bitmap_base = {0, 2};
  return messages::Submessage::from_body(body);
}
// FakeBuiltin overrides no handler for this kind, so it leaves no entry in calls().
inline messages::Submessage heartbeat_frag(const types::EntityId& writer) {
  sm::HeartbeatFrag body{};
  body.writer_id = writer;
  body.writer_sn = {0, 1};
  body.last_fragment_num = 1;
  body.count = 1;
  return messages::Submessage::from_body(body);
}
// Carries neither payload nor inline QoS; the writer id is what the tests tell it by.
inline messages::Submessage data(const types::EntityId& writer) {
  sm::Data body{};
  body.writer_id = writer;
  body.writer_sn = {0, 1};
  return messages::Submessage::from_body(body);
}
inline messages::Submessage info_dst(const types::GuidPrefix& destination) {
  return messages::Submessage::from_body(sm::InfoDestination{destination});
}

// The DATA of an SPDP message, to mix into another message.
inline messages::Submessage spdp_data_of(const messages::RtpsMessage& spdp) {
  // Returns a copy of the first DATA, so the source message can be used again.
  for (const auto& s : spdp.submessages.view()) {
    if (s.get_if<sm::Data>() != nullptr) return s;
  }
  // Reached when the message has no DATA, for example because spdp_message() could not create one.
  // The substitute has the SPDP writer id but no participant data.
  return data(builtin::data::kSpdpWriterId);
}

}  // namespace zorvane::rtps::task::discovery_testing
