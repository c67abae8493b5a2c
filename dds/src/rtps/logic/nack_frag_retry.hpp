#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "rtps/logic/armed_timers.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"
#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::reader {
class StatefulReader;
class WriterProxy;
}  // namespace zorvane::rtps::entities::reader

namespace zorvane::rtps::logic {

// A reliable reader asking a writer again and again for the fragments of one sample it still
// lacks, on the participant's timer thread. Holds the participant and the reader weakly: a
// pending timer keeps neither alive, and one whose reader or writer went stops.
struct NackFragRetry {
  std::weak_ptr<entities::participant::RtpsParticipant> participant;
  std::weak_ptr<entities::reader::StatefulReader> reader;
  types::Guid writer;
  types::SequenceNumber sn;
  std::chrono::nanoseconds retry_delay{};
  // Rounds after the next one.
  std::uint32_t retries_left = 0;
  // The rounds armed and not yet fired, shared with the logic: a HEARTBEAT that finds its
  // round armed leaves it (and its deadline) as it is. Null: no such record.
  std::shared_ptr<ArmedTimers> armed;
};

// The NACK_FRAG messages asking the proxy's writer for the fragments of `sn` that `reader`
// still lacks (none above `up_to`), with the proxy's NACK_FRAG count raised by one per submessage,
// and where they go. Called under the reader's matched-writers lock; the caller sends after
// releasing it.
struct NackFragRequest {
  // Whether any fragment is missing; a request that could not be built has no messages.
  bool missing = false;
  std::vector<serialize::SharedBytes> messages;
  std::vector<types::Locator> locators;
};
NackFragRequest build_nack_frag_request(entities::reader::WriterProxy& proxy,
                                        const types::Guid& reader, types::SequenceNumber sn,
                                        std::uint32_t up_to = UINT32_MAX);

// Timer kind 5: reader entity id, writer GUID, sequence number.
utils::timer::TimerKey nack_frag_retry_key(const NackFragRetry& retry);

// Arms a round due after `delay` unless one of the same key is pending, which keeps its
// deadline: under a stream of HEARTBEATs the round still comes. Nothing without the
// participant or its timer service.
void schedule_nack_frag_retry(const NackFragRetry& retry, std::chrono::nanoseconds delay);

// One round: NACK_FRAG for every fragment of the sample still missing, sent to the writer's
// unicast locators (send failures ignored). False when nothing is missing any more (sample
// complete, record gone, reader or writer gone): no further round is due.
bool run_nack_frag_round(const NackFragRetry& retry);

}  // namespace zorvane::rtps::logic
