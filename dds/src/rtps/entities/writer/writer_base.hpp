#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "common/mutexed.hpp"
#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/status.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"

namespace zorvane::rtps::entities::writer {

// What a writer is made with, filled with designated initializers. The entity id is the
// GUID's.
struct WriterAttributes {
  types::Guid guid{};
  std::vector<types::Locator> unicast_locator_list{};
  std::vector<types::Locator> multicast_locator_list{};
  endpoint::ReliabilityKind reliability_level{};
  types::TopicKind topic_kind{};
  std::int32_t fragment_size = 0;
  // May be null.
  std::shared_ptr<const endpoint::StatusCallback> status_listener{};
  zorvane::builtin::topic::PublicationBuiltinTopicData publication_data{};
  // The participant's services, held weakly; may be empty (builtin writers of tests, say):
  // the writer then starts no timer and sends nothing.
  std::weak_ptr<WriterHistoryOwner> owner{};
};

// What every RTPS writer does alike, reliable or not: the endpoint answers, change numbering
// and building, the history, the publication data and the writer-side matched and
// incompatible statuses. `StatefulWriter` and `StatelessWriter` add their own records of the
// matched readers and their protocol roads.
//
// Thread-safe: each field has a lock of its own and none is held while another is taken.
// Status listeners are called with none of these locks held.
class WriterBase : public RtpsWriter {
 public:
  // RtpsEndpoint
  types::Guid guid() const override { return guid_; }
  void set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) override;
  // Calls the listener through the guarded call, naming the writer's component.
  void notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) override;
  // Writers report no changes: the callback is released at once.
  void set_change_listener(std::shared_ptr<const endpoint::ChangeCallback> listener) override;
  endpoint::StatusListenerCell status_listener() const override;
  types::TopicKind topic_kind() const override { return topic_kind_; }
  endpoint::ReliabilityKind reliability_level() const override { return reliability_level_; }
  std::vector<types::Locator> unicast_locator_list() const override;
  std::vector<types::Locator> multicast_locator_list() const override;
  types::EntityId entity_id() const override { return entity_id_; }

  // RtpsWriter, the parts both writers share.
  void remove_timers(utils::timer::TimerHandler& /*timers*/) override {}
  history::CacheChange new_change(history::ChangeKind kind, std::span<const std::uint8_t> payload,
                                  const types::InstanceHandle& instance_handle,
                                  std::optional<types::RtpsTime> source_timestamp) override;
  history::CacheChange new_change_with(history::ChangeKind kind,
                                       const types::InstanceHandle& instance_handle,
                                       std::optional<types::RtpsTime> source_timestamp,
                                       const PayloadProducer& producer) override;
  types::SequenceNumber next_sequence_number() override;
  types::SequenceNumber last_change_sequence_number() const override;
  std::int32_t fragment_size() const override { return fragment_size_; }
  std::uint32_t max_message_size() const override { return max_message_size_; }
  const SharedWriterCache& writer_cache() const override { return writer_cache_; }
  RtpsResult<infrastructure::qos::LivelinessQosPolicy> liveliness_qos() const override;
  RtpsResult<zorvane::builtin::topic::PublicationBuiltinTopicData> publication_data()
      const override;
  RtpsResult<void> set_publication_data(
      zorvane::builtin::topic::PublicationBuiltinTopicData data) override;

  // Statuses; each update reports a snapshot to the status listener after its lock is
  // released, then the change counters start again from 0.
  void update_publication_matched(std::int32_t change,
                                  const types::InstanceHandle& subscription_handle);
  void update_offered_incompatible_qos(infrastructure::QosPolicyId policy_id);
  void update_offered_incompatible_type();
  infrastructure::PublicationMatchedStatus publication_matched_status() const;
  infrastructure::OfferedIncompatibleQosStatus offered_incompatible_qos_status() const;
  infrastructure::OfferedIncompatibleTypeStatus offered_incompatible_type_status() const;

 protected:
  // `component` names the writer in contained listener faults and must outlive it (a
  // literal).
  WriterBase(std::string_view component, WriterAttributes attributes);

  // The participant's services; null once the participant is gone (or without one).
  std::shared_ptr<WriterHistoryOwner> owner() const { return owner_.lock(); }
  const std::weak_ptr<WriterHistoryOwner>& owner_link() const { return owner_; }

 private:
  history::CacheChange build_change(history::ChangeKind kind, types::SequenceNumber sn,
                                    std::span<const std::uint8_t> payload,
                                    const types::InstanceHandle& instance_handle,
                                    std::optional<types::RtpsTime> source_timestamp) const;

  const std::string_view component_;
  const std::weak_ptr<WriterHistoryOwner> owner_;
  const types::Guid guid_;
  const std::vector<types::Locator> unicast_locator_list_;
  const std::vector<types::Locator> multicast_locator_list_;
  const types::EntityId entity_id_;
  const std::int32_t fragment_size_;
  const std::uint32_t max_message_size_;
  const types::TopicKind topic_kind_;
  const endpoint::ReliabilityKind reliability_level_;
  // Raised once per change: a counter, no lock.
  std::atomic<std::int64_t> last_change_sequence_number_{0};
  const SharedWriterCache writer_cache_;
  const endpoint::StatusListenerCell status_listener_;
  mutable common::Mutexed<zorvane::builtin::topic::PublicationBuiltinTopicData> publication_data_;
  mutable common::Mutexed<infrastructure::PublicationMatchedStatus> publication_matched_status_;
  mutable common::Mutexed<infrastructure::OfferedIncompatibleQosStatus>
      offered_incompatible_qos_status_;
  mutable common::Mutexed<infrastructure::OfferedIncompatibleTypeStatus>
      offered_incompatible_type_status_;
};

}  // namespace zorvane::rtps::entities::writer
