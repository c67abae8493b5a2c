#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/change_kind.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"
#include "types/rtps_time.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::builtin::topic {
struct PublicationBuiltinTopicData;
struct SubscriptionBuiltinTopicData;
}  // namespace zorvane::builtin::topic
namespace zorvane::infrastructure::qos {
struct LivelinessQosPolicy;
}

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::rtps::entities::writer {

class WriterHistoryCache;
class StatefulWriter;
class StatelessWriter;

// The writer's history, shared with the protocol logic and the writer's timers; every use
// holds its lock.
using SharedWriterCache = std::shared_ptr<common::Mutexed<writer::WriterHistoryCache>>;

// Gives the payload of a change once its number is known.
using PayloadProducer =
    std::function<std::vector<std::uint8_t>(const types::Guid& writer, types::SequenceNumber sn)>;

// The interface through which a participant's RTPS writers are reached (stateful or
// stateless). Polymorphic, so that the protocol logic and the DCPS layer can recover the
// concrete writer with `dynamic_cast`. Implementations are shared and safe to call from any
// thread.
class RtpsWriter : public endpoint::RtpsEndpoint {
 public:
  ~RtpsWriter() override = default;

  // "StatefulWriter: " (or "StatelessWriter: ") and the GUID's diagnostic form.
  virtual std::string debug_string() const = 0;
  // For the writer's removal: takes its own timers off the participant's timer service `timers`
  // and stops what they were running. A writer that keeps no timer has nothing to do.
  virtual void remove_timers(utils::timer::TimerHandler& timers) = 0;

  // A change with the next sequence number; fragmented when the payload is longer than the
  // maximum message size.
  virtual history::CacheChange new_change(history::ChangeKind kind,
                                          std::span<const std::uint8_t> payload,
                                          const types::InstanceHandle& instance_handle,
                                          std::optional<types::RtpsTime> source_timestamp) = 0;
  // The same, the payload made by `producer` after the number is taken (no lock held).
  virtual history::CacheChange new_change_with(history::ChangeKind kind,
                                               const types::InstanceHandle& instance_handle,
                                               std::optional<types::RtpsTime> source_timestamp,
                                               const PayloadProducer& producer) = 0;
  // Takes the next sequence number: {0, 1} first, the low word carrying into the high one.
  virtual types::SequenceNumber next_sequence_number() = 0;
  virtual bool push_mode() const = 0;
  virtual types::RtpsDuration heartbeat_period() const = 0;
  virtual types::RtpsDuration nack_response_delay() const = 0;
  virtual types::RtpsDuration nack_suppression_duration() const = 0;
  // The last number taken; {0, 0} before the first.
  virtual types::SequenceNumber last_change_sequence_number() const = 0;
  virtual std::int32_t fragment_size() const = 0;
  // The largest message the writer sends: ZORVANE_MAX_MESSAGE_SIZE when it is 1 to 65000, else
  // 65000, read once when the writer is made, so that its changes are cut and its messages
  // packed to one size for its whole life.
  virtual std::uint32_t max_message_size() const = 0;
  // The writer's concrete form, or null: the send road asks on every pass.
  virtual StatefulWriter* as_stateful() { return nullptr; }
  virtual StatelessWriter* as_stateless() { return nullptr; }
  // Waits until every reliable matched reader has acknowledged the last change or `timeout`
  // has passed on the monotonic clock; true when acknowledged.
  virtual bool wait_for_acknowledgments(const infrastructure::Duration& timeout) = 0;
  virtual bool has_matched_reader(const types::Guid& reader) const = 0;
  // In matched order.
  virtual std::vector<types::Guid> matched_reader_guids() const = 0;
  // The writer keeps its cache for its whole life: a reference, not a copy per write.
  virtual const SharedWriterCache& writer_cache() const = 0;
  virtual RtpsResult<infrastructure::qos::LivelinessQosPolicy> liveliness_qos() const = 0;
  // Asserts the writer's liveliness through its participant's liveliness logic and sends a
  // liveliness message; true when both succeeded.
  virtual bool assert_liveliness() = 0;
  virtual RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData> publication_data()
      const = 0;
  virtual RtpsResult<void> set_publication_data(
      zorvane::builtin::topic::PublicationBuiltinTopicData data) = 0;
  // Code 401 with an empty message when `reader` is not matched.
  virtual RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
  matched_subscription_data(const types::Guid& reader) const = 0;
  // True when it was matched and is now removed.
  virtual RtpsResult<bool> matched_reader_remove(const types::Guid& reader) = 0;
};

}  // namespace zorvane::rtps::entities::writer
