#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "dcps/infrastructure/status.hpp"
#include "rtps/common/duration_conversion.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"

namespace zorvane::rtps::messages::submessages {
struct Heartbeat;
struct Gap;
}  // namespace zorvane::rtps::messages::submessages
namespace zorvane::rtps::logic {
class AcknackSender;
}

namespace zorvane::rtps::entities::reader {

// The reliable RTPS reader: one writer proxy per matched remote writer, the reader's history
// cache, the callbacks to its data reader and the reader-side matched and incompatible
// statuses. The receive roads (DATA, HEARTBEAT, GAP) release changes in order into the cache.
//
// Locks, each of its own: matched writers, reader cache (then the data reader's history inside
// it), QoS, each status, each listener cell. The receive roads hold matched writers and then
// the reader cache, so that two threads delivering one writer's changes keep their order; no
// other road holds two at once. Every listener and status callback runs after all of them are
// released, so a callback may call any operation of the reader.
class StatefulReader : public RtpsReader {
 public:
  StatefulReader(common::Guid guid, common::TopicKind topic_kind,
                 endpoint::ReliabilityKind reliability_level,
                 std::vector<common::Locator> unicast_locator_list,
                 std::vector<common::Locator> multicast_locator_list, common::EntityId entity_id,
                 bool expects_inline_qos,
                 std::shared_ptr<const endpoint::ChangeCallback> change_listener,
                 std::shared_ptr<const endpoint::StatusCallback> status_listener,
                 dcps::infrastructure::DataReaderQos qos);

  // RtpsEndpoint
  common::Guid guid() const override { return guid_; }
  void set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) override;
  void notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) override;
  void set_change_listener(std::shared_ptr<const endpoint::ChangeCallback> listener) override;
  endpoint::StatusListenerCell status_listener() const override { return status_listener_; }
  common::TopicKind topic_kind() const override { return topic_kind_; }
  endpoint::ReliabilityKind reliability_level() const override { return reliability_level_; }
  std::vector<common::Locator> unicast_locator_list() const override {
    return unicast_locator_list_;
  }
  std::vector<common::Locator> multicast_locator_list() const override {
    return multicast_locator_list_;
  }
  common::EntityId entity_id() const override { return entity_id_; }

  // RtpsReader
  std::string debug_string() const override;
  std::shared_ptr<history::ReaderHistoryCacheCell> reader_cache() const override {
    return reader_cache_;
  }
  std::vector<history::SharedCacheChange> changes() const override;
  bool expects_inline_qos() const override { return expects_inline_qos_; }
  common::RtpsDuration heartbeat_response_delay() const override;
  common::RtpsDuration heartbeat_suppression_duration() const override;
  common::RtpsDuration nack_frag_response_delay() const override;
  common::RtpsDuration nack_frag_retry_delay() const override;
  std::uint32_t nack_frag_max_retries() const override { return nack_frag_max_retries_; }
  bool has_matched_writer(const common::Guid& writer) const override;
  std::vector<common::Guid> matched_writer_guids() const override;
  void notify_new_change(history::SharedCacheChange change) override;
  void begin_processing() override { processing_.fetch_add(1); }
  void end_processing() override { processing_.fetch_sub(1); }
  std::uint64_t processing_count() const override { return processing_.load(); }
  RtpsResult<void> set_datareader_cache(
      std::weak_ptr<history::DataReaderHistoryCell> history) override;
  RtpsResult<void> set_qos(const dcps::infrastructure::DataReaderQos& qos) override;
  RtpsResult<dcps::infrastructure::DataReaderQos> get_qos() const override;
  RtpsResult<zorvane::common::builtin::topic::PublicationBuiltinTopicData> matched_publication_data(
      const common::Guid& writer) const override;
  RtpsResult<bool> matched_writer_remove(const common::Guid& writer) override;

  // Matching, called by endpoint discovery. False (and the proxy dropped) when the writer is
  // matched already; the statuses are left to the caller. The proxy takes the reader's sample
  // limit as its bound on held changes, and the reader's status cell when it has none.
  bool matched_writer_add(WriterProxy proxy);
  // An independent copy of the writer's proxy.
  std::optional<WriterProxy> matched_writer_lookup(const common::Guid& writer) const;
  void update_subscription_matched(std::int32_t delta, const common::InstanceHandle& handle);
  void update_requested_incompatible_qos(dcps::infrastructure::QosPolicyId policy_id);
  void update_requested_incompatible_type();

  // Receive roads, called by the protocol logic for a matched writer's submessages. Released
  // changes go in order to the cache (a DATA with filters, as received); accepted ones are
  // then announced through `notify_new_change`. Code 401 "Matched remote entity not found"
  // for a writer that is not matched; a failure of the cache is answered after the other
  // released changes were still given to it.
  RtpsResult<void> receive_change(history::CacheChange change, FragmentBookkeeping fragments = {});
  // A HEARTBEAT from `writer` (its prefix with the submessage's writer id): accepted when its
  // count is new or 200 ms have passed since the last accepted one; then lost samples are
  // reported as SAMPLE_LOST, due changes released, and `acks` is asked for the ACKNACK.
  RtpsResult<void> process_heartbeat(const common::Guid& writer,
                                     const messages::submessages::Heartbeat& heartbeat,
                                     logic::AcknackSender& acks);
  RtpsResult<void> process_gap(const common::Guid& writer, const messages::submessages::Gap& gap);

  // How long the logic waits before the ACKNACK it sends to a newly matched writer.
  common::RtpsDuration preemptive_acknack_delay() const {
    return common::to_rtps_duration(preemptive_acknack_delay_);
  }

  // Copies of the statuses.
  dcps::infrastructure::SubscriptionMatchedStatus subscription_matched_status() const;
  dcps::infrastructure::RequestedIncompatibleQosStatus requested_incompatible_qos_status() const;
  dcps::infrastructure::RequestedIncompatibleTypeStatus requested_incompatible_type_status() const;

 private:
  struct Delivery {
    std::vector<history::SharedCacheChange> accepted;
    std::optional<RtpsError> error;  // the first failure of the cache
  };
  // Gives released changes to the cache; called with `matched_writers_` still held, so that
  // one writer's changes enter the cache in order.
  Delivery deliver_released(std::vector<history::CacheChange> released);
  // With every lock released: the lost samples through `lost_cell`, then the new changes.
  void announce(const endpoint::StatusListenerCell& lost_cell, std::size_t lost,
                const Delivery& delivery);

  std::vector<common::Locator> unicast_locator_list_;
  std::vector<common::Locator> multicast_locator_list_;
  std::shared_ptr<history::ReaderHistoryCacheCell> reader_cache_;
  std::shared_ptr<zorvane::common::Mutexed<std::vector<WriterProxy>>> matched_writers_;
  endpoint::ChangeListenerCell change_listener_;
  endpoint::StatusListenerCell status_listener_;
  std::shared_ptr<zorvane::common::Mutexed<dcps::infrastructure::DataReaderQos>> qos_;
  std::shared_ptr<zorvane::common::Mutexed<dcps::infrastructure::SubscriptionMatchedStatus>>
      subscription_matched_status_;
  std::shared_ptr<zorvane::common::Mutexed<dcps::infrastructure::RequestedIncompatibleQosStatus>>
      requested_incompatible_qos_status_;
  std::shared_ptr<zorvane::common::Mutexed<dcps::infrastructure::RequestedIncompatibleTypeStatus>>
      requested_incompatible_type_status_;
  common::Guid guid_;
  std::atomic<std::uint64_t> processing_{0};
  common::EntityId entity_id_;
  dcps::infrastructure::Duration heartbeat_response_delay_;
  dcps::infrastructure::Duration heartbeat_suppression_duration_;
  dcps::infrastructure::Duration preemptive_acknack_delay_;
  dcps::infrastructure::Duration nack_frag_response_delay_;
  dcps::infrastructure::Duration nack_frag_retry_delay_;
  std::uint32_t nack_frag_max_retries_;
  common::TopicKind topic_kind_;
  endpoint::ReliabilityKind reliability_level_;
  bool expects_inline_qos_;
  // Bounds the changes each writer proxy holds ahead of their turn.
  std::size_t held_limit_;
};

}  // namespace zorvane::rtps::entities::reader
