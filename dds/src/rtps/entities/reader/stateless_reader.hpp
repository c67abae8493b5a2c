#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rtps/entities/reader/matched_writer_info.hpp"
#include "rtps/entities/reader/matching_reader.hpp"

namespace zorvane::rtps::entities::reader {

// The best-effort RTPS reader: the reader core with a light record per matched remote writer
// (matching as `MatchingReader` does it).
// A received change is delivered at once unless its number is below what the writer's record
// still accepts; nothing is held back, repaired or acknowledged, and the timing values are
// fixed rather than taken from the QoS.
//
// Locks as in the reader core, plus the matched writers; the receive road holds the matched
// writers and then the reader cache, and calls the listeners after releasing both.
class StatelessReader : public MatchingReader<MatchedWriterInfo> {
 public:
  explicit StatelessReader(ReaderAttributes attributes);
  StatelessReader* as_stateless() override { return this; }

  // RtpsReader: fixed timing values whatever the QoS says.
  types::RtpsDuration heartbeat_response_delay() const override;
  types::RtpsDuration heartbeat_suppression_duration() const override;
  types::RtpsDuration nack_frag_response_delay() const override;
  types::RtpsDuration nack_frag_retry_delay() const override;
  std::uint32_t nack_frag_max_retries() const override;

  // The receive road for a matched writer's DATA: a change numbered below the writer's
  // `expected_sn` is dropped (success, nothing delivered); any other goes to the cache and is
  // announced through `notify_new_change`. Code 401 "Matched remote entity not found" for a
  // writer that is not matched; the cache's failure otherwise.
  RtpsResult<void> receive_change(history::CacheChange change);
};

}  // namespace zorvane::rtps::entities::reader
