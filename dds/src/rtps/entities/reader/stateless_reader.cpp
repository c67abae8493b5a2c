#include "rtps/entities/reader/stateless_reader.hpp"

#include <utility>

namespace zorvane::rtps::entities::reader {

StatelessReader::StatelessReader(ReaderAttributes attributes)
    : MatchingReader("stateless_reader", "StatelessReader", std::move(attributes)) {}

// A best-effort reader answers no HEARTBEAT and sends no NACK_FRAG; these values only fill the
// interface. The first is 0x1dcd6500 as a binary fraction (about 116 ms), kept as it is.
types::RtpsDuration StatelessReader::heartbeat_response_delay() const { return {0, 500000000}; }
types::RtpsDuration StatelessReader::heartbeat_suppression_duration() const { return {0, 0}; }
types::RtpsDuration StatelessReader::nack_frag_response_delay() const { return {0, 0x147ae14}; }
types::RtpsDuration StatelessReader::nack_frag_retry_delay() const { return {0, 0x33333333}; }
std::uint32_t StatelessReader::nack_frag_max_retries() const { return 10; }

RtpsResult<void> StatelessReader::receive_change(history::CacheChange change) {
  Delivery delivery;
  {
    auto writers = matched_writers_->lock();
    auto record = find_writer(*writers, change.writer_guid);
    if (record == writers->end()) {
      return tl::unexpected(RtpsError::with_default_message(RtpsErrorCode::MatchedEntityNotFound));
    }
    if (!record->accept(change.sequence_number)) return {};
    deliver_one_to_cache(std::move(change), delivery);
  }
  announce_changes(delivery);
  return result_of(std::move(delivery));
}

}  // namespace zorvane::rtps::entities::reader
