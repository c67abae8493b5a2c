#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/reader/matching_reader.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"

namespace zorvane::rtps::messages::submessages {
struct Heartbeat;
struct Gap;
}  // namespace zorvane::rtps::messages::submessages
namespace zorvane::rtps::entities::ports {
class AcknackSender;
}

namespace zorvane::rtps::entities::reader {

// The reliable RTPS reader: one writer proxy per matched remote writer, the reader's history
// cache, the callbacks to its data reader and the reader-side matched and incompatible
// statuses. The receive roads (DATA, HEARTBEAT, GAP) release changes in order into the cache.
//
// Locks, each of its own: matched writers, and those of the reader core (reader cache, then
// the data reader's history inside it; QoS; each status; each listener cell). The receive roads
// hold matched writers and then the reader cache, so that two threads delivering one writer's
// changes keep their order; no other road holds two at once. Every listener and status callback
// runs after all of them are released, so a callback may call any operation of the reader.
class StatefulReader : public MatchingReader<WriterProxy> {
 public:
  explicit StatefulReader(ReaderAttributes attributes);
  StatefulReader* as_stateful() override { return this; }

  // RtpsReader: the timing values copied from the QoS at creation.
  types::RtpsDuration heartbeat_response_delay() const override;
  types::RtpsDuration heartbeat_suppression_duration() const override;
  types::RtpsDuration nack_frag_response_delay() const override;
  types::RtpsDuration nack_frag_retry_delay() const override;
  std::uint32_t nack_frag_max_retries() const override { return nack_frag_max_retries_; }

  // Matching as in the reader core's list, except that the proxy takes the reader's sample
  // limit as its bound on held changes, and the reader's status cell when it has none.
  bool matched_writer_add(WriterProxy proxy);

  // Receive roads, called by the protocol logic for a matched writer's submessages. Released
  // changes go in order to the cache (a DATA with filters, as received); accepted ones are
  // then announced through `notify_new_change`. Code 401 "Matched remote entity not found"
  // for a writer that is not matched; a failure of the cache is answered after the other
  // released changes were still given to it.
  RtpsResult<void> receive_change(history::CacheChange change, FragmentBookkeeping fragments = {});
  // `receive_change` of a change that takes its writer's delivery terms (ownership strength,
  // lifespan), found with the writer's record under the same lock; the cache's failures are
  // dropped. False, `change` and `fragments` left as they are, when the writer is not matched.
  bool receive_matched_change(history::CacheChange& change, FragmentBookkeeping& fragments);
  // A HEARTBEAT from `writer` (its prefix with the submessage's writer id): accepted when its
  // count is new or 200 ms have passed since the last accepted one; then lost samples are
  // reported as SAMPLE_LOST, due changes released, and `acks` is asked for the ACKNACK.
  RtpsResult<void> process_heartbeat(const types::Guid& writer,
                                     const messages::submessages::Heartbeat& heartbeat,
                                     ports::AcknackSender& acks);
  RtpsResult<void> process_gap(const types::Guid& writer, const messages::submessages::Gap& gap);

  // How long the logic waits before the ACKNACK it sends to a newly matched writer.
  types::RtpsDuration preemptive_acknack_delay() const {
    return endpoint::to_rtps_duration(preemptive_acknack_delay_);
  }

 private:
  // The changes `change` releases from `proxy`, given to the cache into the road's empty
  // `delivery`; called with the matched writers locked.
  void release_to_cache(WriterProxy& proxy, history::CacheChange&& change,
                        FragmentBookkeeping fragments, Delivery& delivery);
  // Released changes to the cache; what its history refused for want of room counts as not
  // received in `proxy` again. Called with the matched writers locked.
  void deliver_released(WriterProxy& proxy, std::vector<history::CacheChange> released,
                        Delivery& delivery);
  static void unless_refused(WriterProxy& proxy, const Delivery& delivery);
  // With every lock released: the lost samples through `lost_cell`, then the new changes.
  void announce(const endpoint::StatusListenerCell& lost_cell, std::size_t lost,
                Delivery& delivery);

  infrastructure::Duration heartbeat_response_delay_;
  infrastructure::Duration heartbeat_suppression_duration_;
  infrastructure::Duration preemptive_acknack_delay_;
  infrastructure::Duration nack_frag_response_delay_;
  infrastructure::Duration nack_frag_retry_delay_;
  std::uint32_t nack_frag_max_retries_;
  // Bounds the changes each writer proxy holds ahead of their turn.
  std::size_t held_limit_;
};

}  // namespace zorvane::rtps::entities::reader
