#pragma once

// The reliability extension records of writers and readers. A read record is always
// complete: each member the document leaves out takes the runtime policy's default, whose
// environment variables are read when the record is read, so a loaded profile keeps what the
// environment said at loading time.

#include <cstdint>

#include "config/types/duration.hpp"

namespace zorvane::config::types {

struct WriterReliabilityExtensionQosPolicy {
  bool disable_piggyback_heartbeat;
  Duration heartbeat_period;
  Duration initial_heartbeat_delay;
  bool push_mode;
  Duration nack_suppression_duration;
  Duration nack_response_delay;

  // The runtime default: ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT and
  // ZORVANE_NACK_RESPONSE_DELAY_MS read now.
  static WriterReliabilityExtensionQosPolicy defaults();

  friend bool operator==(const WriterReliabilityExtensionQosPolicy&,
                         const WriterReliabilityExtensionQosPolicy&) = default;
};

struct ReaderReliabilityExtensionQosPolicy {
  Duration heartbeat_response_delay;
  Duration heartbeat_suppression_duration;
  Duration preemptive_acknack_delay;
  Duration nack_frag_response_delay;
  Duration nack_frag_retry_delay;
  std::uint32_t nack_frag_max_retries;

  // The runtime default: ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS, ZORVANE_NACK_FRAG_RETRY_MS and
  // ZORVANE_NACK_FRAG_MAX_RETRIES read now, in that order.
  static ReaderReliabilityExtensionQosPolicy defaults();

  friend bool operator==(const ReaderReliabilityExtensionQosPolicy&,
                         const ReaderReliabilityExtensionQosPolicy&) = default;
};

template <>
ReadResult<WriterReliabilityExtensionQosPolicy> deserialize<WriterReliabilityExtensionQosPolicy>(
    ValueSource& source);
template <>
ReadResult<ReaderReliabilityExtensionQosPolicy> deserialize<ReaderReliabilityExtensionQosPolicy>(
    ValueSource& source);

}  // namespace zorvane::config::types
