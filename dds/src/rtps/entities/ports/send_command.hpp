#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::ports {

// A reading of the monotonic clock (`common::clock().monotonic()`).
using MonotonicInstant = std::chrono::nanoseconds;

// A span as the sending commands carry it: whole seconds and the nanoseconds below 10^9.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  bool is_zero() const { return seconds == 0 && nanoseconds == 0; }
  // A span of the clock; negative spans count as zero.
  static Duration from_span(std::chrono::nanoseconds span);

  friend auto operator<=>(const Duration&, const Duration&) = default;
};

// The largest span, which stands for "never again".
inline constexpr Duration kDurationMax{0xffffffffffffffffULL, 999'999'999};

// a + b; nothing when the seconds overflow.
std::optional<Duration> checked_add(const Duration& a, const Duration& b);
// a - b, zero when b is not less than a.
Duration saturating_sub(const Duration& a, const Duration& b);
// The span as the timer service takes it, saturated at the largest span it can hold.
std::chrono::nanoseconds to_timer_period(const Duration& d);

// A serialized RTPS message shared by the commands that send it again and again.
using SharedMessageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The payloads of the twelve command kinds, in kind order. Shared references are never null
// unless said so.

// 0: assert the local writers of the message's kind and send the participant message, then
// again after `interval`.
struct LivelinessMessage {
  std::shared_ptr<const zorvane::builtin::topic::ParticipantMessageData> message;
  std::optional<MonotonicInstant> last_sent;
  Duration interval;
  friend bool operator==(const LivelinessMessage&, const LivelinessMessage&) = default;
};
// 1: a HEARTBEAT of the participant-message writer, to every matched reader or to those of
// one participant.
struct WlpHeartbeat {
  std::optional<types::GuidPrefix> destination;
  friend bool operator==(const WlpHeartbeat&, const WlpHeartbeat&) = default;
};
// 2: the periodic SPDP announcement; `message` null when it could not be built.
struct SpdpAnnouncement {
  std::uint32_t domain_id = 0;
  SharedMessageBytes message;
  std::optional<MonotonicInstant> posted_at;
  Duration period;
  friend bool operator==(const SpdpAnnouncement&, const SpdpAnnouncement&) = default;
};
// 3: the SPDP announcement resent to a new participant; `message` may be null.
struct SpdpResend {
  SharedMessageBytes message;
  std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData> participant_data;
  std::optional<MonotonicInstant> posted_at;
  Duration period;
  friend bool operator==(const SpdpResend&, const SpdpResend&) = default;
};
// 4 and 5: the SEDP publications (subscriptions) writer's HEARTBEAT to a new participant.
struct SedpPublicationsResend {
  types::GuidPrefix participant{};
  std::optional<MonotonicInstant> posted_at;
  Duration period;
  friend bool operator==(const SedpPublicationsResend&, const SedpPublicationsResend&) = default;
};
struct SedpSubscriptionsResend {
  types::GuidPrefix participant{};
  std::optional<MonotonicInstant> posted_at;
  Duration period;
  friend bool operator==(const SedpSubscriptionsResend&, const SedpSubscriptionsResend&) = default;
};
// 6: a HEARTBEAT (and GAP) from one local writer to one matched reader; `preemptive` 1 sends
// only when the reader was not sent one yet.
struct ReaderHeartbeat {
  types::EntityId writer_id;
  types::Guid reader;
  std::uint8_t preemptive = 0;
  friend bool operator==(const ReaderHeartbeat&, const ReaderHeartbeat&) = default;
};
// 7: the periodic HEARTBEAT of a local stateful writer to its matched readers.
struct WriterHeartbeat {
  types::EntityId writer_id;
  friend bool operator==(const WriterHeartbeat&, const WriterHeartbeat&) = default;
};
// 8: the repair of what a matched reader's ACKNACK asked for.
struct AckNackResponse {
  types::EntityId writer_id;
  types::Guid reader;
  friend bool operator==(const AckNackResponse&, const AckNackResponse&) = default;
};
// 9: the fragments a matched reader's NACK_FRAG asked for.
struct NackFragResponse {
  types::EntityId writer_id;
  types::Guid reader;
  friend bool operator==(const NackFragResponse&, const NackFragResponse&) = default;
};
// 10: an ACKNACK of a local reader to a matched writer; the commands of one cycle are sent as
// one batch. `final_flag` is the prompting HEARTBEAT's Final flag; `after_match` 1 when
// matching posted it.
struct SendAckNack {
  types::EntityId reader_id;
  types::Guid writer;
  std::uint8_t final_flag = 0;
  std::uint8_t after_match = 0;
  friend bool operator==(const SendAckNack&, const SendAckNack&) = default;
};
// 11: a change left the writer's history: its reader proxies stop asking for it. `valid` 0
// does nothing.
struct ChangeRemoved {
  std::uint8_t valid = 1;
  types::SequenceNumber sequence_number;
  types::EntityId writer_id;
  friend bool operator==(const ChangeRemoved&, const ChangeRemoved&) = default;
};

// 12: the changes a local stateful writer stored during a burst of writes, sent in one pass
// (several to one reader share a datagram) instead of one pass per write.
struct SendPending {
  types::EntityId writer_id;
  friend bool operator==(const SendPending&, const SendPending&) = default;
};

// One request to a participant's sending task. A value: copying it copies the payload and
// shares its references.
struct SendCommand {
  std::variant<LivelinessMessage, WlpHeartbeat, SpdpAnnouncement, SpdpResend,
               SedpPublicationsResend, SedpSubscriptionsResend, ReaderHeartbeat, WriterHeartbeat,
               AckNackResponse, NackFragResponse, SendAckNack, ChangeRemoved, SendPending>
      payload;

  // 0 to 12, the index of the payload above.
  std::uint8_t kind() const { return static_cast<std::uint8_t>(payload.index()); }

  friend bool operator==(const SendCommand&, const SendCommand&) = default;
};

inline constexpr std::uint8_t kLivelinessMessageKind = 0;
inline constexpr std::uint8_t kSendAckNackKind = 10;

// The command queue of a participant's sending task, as every poster reaches it.
// `send_command` only queues and wakes the task: it never fails and never waits for the
// sending. Callable from any thread.
class SendCommandQueue {
 public:
  virtual ~SendCommandQueue() = default;
  virtual void send_command(SendCommand command) = 0;
  // Ends the periodic liveliness chain of message kind `kind`: its queued commands and its
  // armed re-post timer go. Done before a new chain of that kind starts.
  virtual void cancel_periodic_liveliness(
      const zorvane::builtin::topic::ParticipantMessageDataKind& kind) {
    (void)kind;
  }
};

}  // namespace zorvane::rtps::entities::ports
