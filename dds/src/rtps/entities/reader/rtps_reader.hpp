#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::entities::reader {

class StatefulReader;
class StatelessReader;

// The terms of delivery a received change takes from its writer's announcement.
struct WriterDeliveryTerms {
  std::int32_t ownership_strength = 0;
  infrastructure::Duration lifespan;
};

// The interface through which a participant's RTPS readers are reached (stateful and
// stateless). Polymorphic: the protocol logic recovers the concrete reader through
// `as_stateful` or `as_stateless` when it needs its writer bookkeeping. Implementations are shared
// and safe to call from any thread; none calls a listener with one of its locks held.
class RtpsReader : public endpoint::RtpsEndpoint {
 public:
  // "StatefulReader: " or "StatelessReader: " followed by the GUID's diagnostic form.
  virtual std::string debug_string() const = 0;
  // The concrete reader, for the receive roads: one virtual call per DATA where a
  // `dynamic_cast` cost a walk of the type information. Null for a reader of another kind.
  virtual StatefulReader* as_stateful() { return nullptr; }
  virtual StatelessReader* as_stateless() { return nullptr; }
  // Whether endpoint discovery announces the reader, so that its removal disposes the
  // announcement: the stateful and stateless readers are, the SPDP reader is not.
  virtual bool announced_by_discovery() const = 0;

  // The reader's cache, shared with the protocol logic.
  virtual std::shared_ptr<history::ReaderHistoryCacheCell> reader_cache() const = 0;
  // New references to every change the cache keeps itself, in its order: none once a data
  // reader history holds them.
  virtual std::vector<history::SharedCacheChange> changes() const = 0;
  virtual bool expects_inline_qos() const = 0;
  // The largest serialized sample the reader's type allows, when it is bounded: a fragmented
  // sample claiming more is not reassembled.
  virtual std::optional<std::uint32_t> max_sample_size() const { return std::nullopt; }
  virtual types::RtpsDuration heartbeat_response_delay() const = 0;
  virtual types::RtpsDuration heartbeat_suppression_duration() const = 0;
  virtual types::RtpsDuration nack_frag_response_delay() const = 0;
  virtual types::RtpsDuration nack_frag_retry_delay() const = 0;
  virtual std::uint32_t nack_frag_max_retries() const = 0;
  virtual bool has_matched_writer(const types::Guid& writer) const = 0;
  // In matched-writer order.
  virtual std::vector<types::Guid> matched_writer_guids() const = 0;
  // Tells the data reader about an accepted change: DATA_AVAILABLE first, then the change
  // listener. Inside a `ports::ReceiveBatch` (or, without one, a `ports::ThreadBatch`) the
  // DATA_AVAILABLE call waits for the batch's end and says it once for every change of the
  // batch. Must be called with none of the reader's locks held.
  virtual void notify_new_change(history::SharedCacheChange change) = 0;
  // Replaces the reader's events, which then hear DATA_AVAILABLE and the changes in place of
  // the status and change listeners (null gives those back); readers that deliver nothing of
  // their own release the argument.
  virtual void set_events(std::shared_ptr<const endpoint::ReaderEvents> events) { (void)events; }

  // The processing counter: the reader store raises it when it hands the reader out for a
  // received submessage, the protocol logic lowers it when done; the participant waits for 0
  // before it drops the reader.
  virtual void begin_processing() = 0;
  virtual void end_processing() = 0;
  virtual std::uint64_t processing_count() const = 0;

  virtual RtpsResult<void> set_datareader_cache(
      std::weak_ptr<history::DataReaderHistoryCell> history) = 0;
  virtual RtpsResult<void> set_qos(const infrastructure::qos::DataReaderQos& qos) = 0;
  virtual RtpsResult<infrastructure::qos::DataReaderQos> get_qos() const = 0;
  // Code 401 with an empty message when the writer is not matched.
  virtual RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData> matched_publication_data(
      const types::Guid& writer) const = 0;
  // What a received change takes from the matched writer's announcement (its ownership strength
  // and lifespan), without copying the whole announcement; none when the writer is not matched.
  virtual std::optional<WriterDeliveryTerms> matched_writer_delivery_terms(
      const types::Guid& writer) const = 0;
  // Whether the writer was matched; its statuses are updated when it was.
  virtual RtpsResult<bool> matched_writer_remove(const types::Guid& writer) = 0;
  // The store's counter of changes to its routes, which a reader with matched writers raises
  // after each match or unmatch; called when the reader is stored.
  virtual void join_routes(std::shared_ptr<std::atomic<std::uint64_t>> epoch) { (void)epoch; }
};

}  // namespace zorvane::rtps::entities::reader
