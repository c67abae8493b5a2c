#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
#include "common/published.hpp"
#include "infrastructure/status.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::rtps::entities::reader {

// What a stateful or stateless reader is made with, filled with designated initializers. The
// entity id is the GUID's; the listeners may be null.
struct ReaderAttributes {
  types::Guid guid{};
  types::TopicKind topic_kind{};
  endpoint::ReliabilityKind reliability_level{};
  std::vector<types::Locator> unicast_locator_list{};
  std::vector<types::Locator> multicast_locator_list{};
  bool expects_inline_qos = false;
  // The largest serialized sample of the reader's type, when the type bounds it.
  std::optional<std::uint32_t> max_sample_size{};
  // When given, hears DATA_AVAILABLE and the changes in place of the two listeners below.
  std::shared_ptr<const endpoint::ReaderEvents> events{};
  std::shared_ptr<const endpoint::ChangeCallback> change_listener{};
  std::shared_ptr<const endpoint::StatusCallback> status_listener{};
  infrastructure::qos::DataReaderQos qos{};
};

// What the stateful and the stateless reader have in common: identity and locators, the
// reader's history cache, the two listener cells, the QoS, the reader-side matched and
// incompatible statuses and the processing counter. The readers add their own writer records
// and timing values on top.
//
// Each shared field has a lock of its own. A status update changes its status under that lock
// and reports the snapshot after releasing it; every callback runs with none of the reader's
// locks held, so it may call any operation of the reader.
class ReaderCore : public RtpsReader {
 public:
  // RtpsEndpoint
  types::Guid guid() const override { return guid_; }
  void set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) override;
  void notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) override;
  void set_change_listener(std::shared_ptr<const endpoint::ChangeCallback> listener) override;
  endpoint::StatusListenerCell status_listener() const override { return status_listener_; }
  types::TopicKind topic_kind() const override { return topic_kind_; }
  endpoint::ReliabilityKind reliability_level() const override { return reliability_level_; }
  std::vector<types::Locator> unicast_locator_list() const override {
    return unicast_locator_list_;
  }
  std::vector<types::Locator> multicast_locator_list() const override {
    return multicast_locator_list_;
  }
  types::EntityId entity_id() const override { return entity_id_; }

  // RtpsReader
  std::string debug_string() const override;
  bool announced_by_discovery() const override { return true; }
  std::shared_ptr<history::ReaderHistoryCacheCell> reader_cache() const override {
    return reader_cache_;
  }
  std::vector<history::SharedCacheChange> changes() const override;
  bool expects_inline_qos() const override { return expects_inline_qos_; }
  std::optional<std::uint32_t> max_sample_size() const override { return max_sample_size_; }
  void notify_new_change(history::SharedCacheChange change) override;
  void set_events(std::shared_ptr<const endpoint::ReaderEvents> events) override;
  void begin_processing() override { processing_.fetch_add(1); }
  void end_processing() override { processing_.fetch_sub(1); }
  std::uint64_t processing_count() const override { return processing_.load(); }
  RtpsResult<void> set_datareader_cache(
      std::weak_ptr<history::DataReaderHistoryCell> history) override;
  RtpsResult<void> set_qos(const infrastructure::qos::DataReaderQos& qos) override;
  RtpsResult<infrastructure::qos::DataReaderQos> get_qos() const override;

  // Status updates, called by endpoint discovery (and by removal, with -1).
  void update_subscription_matched(std::int32_t delta, const types::InstanceHandle& handle);
  void update_requested_incompatible_qos(infrastructure::QosPolicyId policy_id);
  void update_requested_incompatible_type();

  // Copies of the statuses.
  infrastructure::SubscriptionMatchedStatus subscription_matched_status() const;
  infrastructure::RequestedIncompatibleQosStatus requested_incompatible_qos_status() const;
  infrastructure::RequestedIncompatibleTypeStatus requested_incompatible_type_status() const;

 protected:
  // `component` names the reader in guarded listener calls; `debug_name` starts its debug form.
  // Both must outlive the reader (string literals).
  ReaderCore(std::string_view component, std::string_view debug_name, ReaderAttributes attributes);

  // What follows the removal of a matched writer's record (with no lock held): its pending
  // coherent set is dropped and the match count lowered, with the writer's GUID as handle.
  void writer_unmatched(const types::Guid& writer);

  // The changes a receive road released, as the cache took them.
  struct Delivery {
    history::AcceptedChanges accepted;
    std::optional<RtpsError> error;  // the first failure of the cache
    // The first change the data reader's history refused for want of room: it and the
    // changes released after it were not given to the cache.
    std::optional<types::SequenceNumber> refused_from;
  };
  // Gives released changes to the cache in their order; a failure leaves the others still
  // given, a refusal for want of room stops there. Called with the road's writer record still
  // locked, so that two threads delivering one writer's changes keep their order. Filled into
  // the road's own, empty, `delivery`.
  void deliver_to_cache(std::vector<history::CacheChange> released, Delivery& delivery);
  // The same for a single released change, without a list.
  void deliver_one_to_cache(history::CacheChange&& change, Delivery& delivery);
  // With every lock released: what `notify_new_change` does, for each accepted change in
  // order, with the listeners read once; the changes are handed on (moved out).
  void announce_changes(Delivery& delivery);
  // The road's answer: the cache's first failure, if any.
  static RtpsResult<void> result_of(Delivery&& delivery);

  std::shared_ptr<history::ReaderHistoryCacheCell> reader_cache_;
  types::Guid guid_;

 private:
  // The status and change listeners and the events as one replacement left them, read
  // together without a lock: every change delivered is announced to the events when there are
  // some, else to both listeners.
  struct Listeners {
    std::shared_ptr<const endpoint::StatusCallback> status;
    std::shared_ptr<const endpoint::ChangeCallback> change;
    std::shared_ptr<const endpoint::ReaderEvents> events;
  };
  // What a delivery announces to: the events alone when there are some.
  Listeners listeners() const;

  // Whether DATA_AVAILABLE for `owner` waits for the end of the thread's receive batch (or of
  // its `ThreadBatch`, without one), kept now as `run` on it or already; false: it is to be
  // said at once. The owner is shared with the batch only when it keeps the call.
  template <class Owner>
  bool data_available_waits(const std::shared_ptr<const Owner>& owner,
                            void (*run)(const void*, std::string_view));
  // DATA_AVAILABLE, then the change listener (or the events), given `change`.
  void announce_to_listeners(const Listeners& current, history::SharedCacheChange& change);

  std::string_view component_;
  std::string_view debug_name_;
  std::vector<types::Locator> unicast_locator_list_;
  std::vector<types::Locator> multicast_locator_list_;
  // The status listener's cell, which the writer proxies report lost samples through; kept
  // equal to `listeners_.status` by `set_listener`.
  endpoint::StatusListenerCell status_listener_;
  // Serialises the replacements of `listeners_`; before the cell's lock in lock order.
  std::mutex listeners_mutex_;
  common::Published<Listeners> listeners_;
  std::shared_ptr<common::Mutexed<infrastructure::qos::DataReaderQos>> qos_;
  std::shared_ptr<common::Mutexed<infrastructure::SubscriptionMatchedStatus>>
      subscription_matched_status_;
  std::shared_ptr<common::Mutexed<infrastructure::RequestedIncompatibleQosStatus>>
      requested_incompatible_qos_status_;
  std::shared_ptr<common::Mutexed<infrastructure::RequestedIncompatibleTypeStatus>>
      requested_incompatible_type_status_;
  std::atomic<std::uint64_t> processing_{0};
  types::EntityId entity_id_;
  types::TopicKind topic_kind_;
  endpoint::ReliabilityKind reliability_level_;
  bool expects_inline_qos_;
  std::optional<std::uint32_t> max_sample_size_;
};

}  // namespace zorvane::rtps::entities::reader
