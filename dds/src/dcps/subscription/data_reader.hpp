#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "builtin/parameter_list/content_filter.hpp"
#include "common/mutexed.hpp"
#include "common/published.hpp"
#include "common/small_vector.hpp"
#include "dcps/subscription/instance_info.hpp"
#include "dcps/subscription/reader_history_owner.hpp"
#include "dcps/subscription/sample_info.hpp"
#include "infrastructure/entity_interface.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/sample_state.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::builtin::topic {
struct PublicationBuiltinTopicData;
struct SubscriptionBuiltinTopicData;
}  // namespace zorvane::builtin::topic
namespace zorvane::infrastructure {
class DeadlineMonitor;
template <class Rules>
class EndpointLifecycle;
}  // namespace zorvane::infrastructure
namespace zorvane::dcps::topic {
class ContentFilteredTopic;
class Topic;
class TopicDescription;
}  // namespace zorvane::dcps::topic
namespace zorvane::rtps::entities::reader {
class RtpsReader;
}
namespace zorvane::xtypes {
class TypeSupport;
}

namespace zorvane::dcps::subscription {

class AnyReadCondition;
class DataReaderListener;
class QueriedSample;
class QueryCondition;
class ReadCondition;
class Subscriber;
class SubscriberListener;

// A serialized read or take whose first fitting sample needs a bigger buffer: the bytes it
// needs. The sample stays as it was.
struct BufferTooSmall {
  std::size_t needed = 0;
};

// The sample type a reader serves; readers of different sample types are told apart by it.
enum class SampleType : std::uint8_t {
  ZorvaneData,
  DynamicData,
  ParticipantBuiltinTopicData,
  PublicationBuiltinTopicData,
  SubscriptionBuiltinTopicData,
  ParticipantMessageData,
};

// What a data reader is made from. A builtin reader is given the RTPS builtin reader that feeds
// it; an application reader is given none and gets its own when it is enabled. A reader of a
// content-filtered topic is given that instead of a topic.
struct DataReaderAttributes {
  bool builtin = false;
  SampleType sample_type = SampleType::ZorvaneData;
  types::Guid guid;
  std::shared_ptr<const xtypes::TypeSupport> type_support;
  std::shared_ptr<topic::Topic> topic;
  std::weak_ptr<topic::ContentFilteredTopic> content_filtered_topic{};
  infrastructure::qos::DataReaderQos qos;
  std::shared_ptr<DataReaderListener> listener;
  infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL;
  std::weak_ptr<Subscriber> subscriber;
  std::shared_ptr<rtps::entities::reader::RtpsReader> rtps_reader;
};

// The data reader of one topic: its QoS, listener and status condition, its seven
// communication statuses and their dispatch to the listeners of the reader, its subscriber
// and its participant, its reader history, and once enabled its RTPS reader and subscription
// announcement.
//
// Always held shared (`create`). Its subscriber's tables, the status condition, the callbacks
// given to the RTPS reader, the history and the deadline monitor refer to it weakly, so an event
// for a reader that is gone is dropped. Application handles are counted explicitly: the release
// that takes the count to 0 of an undeleted application reader asks its subscriber to retain
// it, so it keeps receiving until it is deleted.
//
// Thread-safe. Each status record, the listener with its mask (one `ListenerSlot`), the RTPS
// reader slot, the deadline monitor slot and the instance records have a lock of their own,
// held only to copy or update them; no lock of the reader is held while a listener runs. Enabling
// is serialised by its own lock, taken before the participant's bridge lock. Lock order with the
// history: the history's cell first, then the instance records.
class DataReader final : public infrastructure::EntityInternal,
                         public ReaderHistoryOwner,
                         public std::enable_shared_from_this<DataReader> {
 public:
  using StatusSnapshot = rtps::entities::endpoint::StatusSnapshot;
  using QosPtr = std::shared_ptr<const infrastructure::qos::DataReaderQos>;

  // A new, disabled reader with its history and, for a finite deadline, its deadline monitor.
  // PreconditionNotMet unless an RTPS reader is given exactly for a builtin reader;
  // BadParameter for a topic or content-filtered topic that is not one of the subscriber's
  // participant's own; Error "Subscriber reference is invalid or expired" without a subscriber.
  // A reader of a content-filtered topic gets its content filter.
  static infrastructure::DdsResult<std::shared_ptr<DataReader>> create(
      DataReaderAttributes attributes);
  ~DataReader() override;
  DataReader(const DataReader&) = delete;
  DataReader& operator=(const DataReader&) = delete;

  // Operations answering a result answer AlreadyDeleted once the reader is deleted, unless
  // said otherwise.

  // Entity operations.
  infrastructure::DdsResult<infrastructure::StatusMask> get_status_changes() const;
  // Enables once: checks the subscriber (PreconditionNotMet while it is disabled), the QoS
  // (BadParameter, Unsupported, InconsistentPolicy) and makes the RTPS side (`enable_rtps`).
  // Enabling an enabled reader whose RTPS reader is alive does nothing; two enables at once make
  // one RTPS reader. Status events that the matching inside raises on this thread reach the
  // listeners once the bridge lock is released.
  infrastructure::DdsResult<void> enable();
  infrastructure::DdsResult<types::InstanceHandle> get_instance_handle() const;
  infrastructure::DdsResult<infrastructure::StatusCondition> get_statuscondition() const;
  infrastructure::DdsResult<infrastructure::qos::DataReaderQos> get_qos() const;
  // The current QoS as a shared value that later changes leave as it is.
  infrastructure::DdsResult<QosPtr> qos_arc() const;

  // The topic or content-filtered topic the reader was created on: Error "ContentFilteredTopic
  // has been deleted" once the content-filtered topic is gone; "No topic description" without
  // one, "Topic has been deleted" once the topic is gone.
  infrastructure::DdsResult<std::shared_ptr<topic::TopicDescription>> get_topicdescription() const;
  // Error "Subscriber reference is invalid or expired" once the subscriber is gone.
  infrastructure::DdsResult<std::shared_ptr<Subscriber>> get_subscriber() const;
  // Also on a deleted reader; Error "Topic reference is invalid or expired" once the topic is
  // gone, and always for a reader of a content-filtered topic.
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> get_topic() const;
  // The name the subscriber files the reader under (a content-filtered topic's related topic's),
  // read without any check.
  const std::string& topic_name() const { return topic_name_; }
  // The last step of deletion: stops the deadline monitor and sets the deleted flag. The RTPS
  // reader, statuses and samples stay.
  void mark_deleted();
  // Deletes the reader's read and query conditions in creation order; the first failure stops
  // and is answered, the conditions not reached yet staying.
  infrastructure::DdsResult<void> delete_contained_entities();

  // Read and query conditions (reader_conditions.cpp). Each operation answers AlreadyDeleted
  // first on a deleted reader. A condition may be made on a reader that is not enabled; it
  // holds the reader weakly, and the reader's list holds the only strong references to the
  // reader's own copy of it, which is what arrivals and reads and takes trigger. A new condition
  // is false whatever the reader holds, until the next arrival or read or take.
  infrastructure::DdsResult<ReadCondition> create_readcondition(StateList sample_states,
                                                                StateList view_states,
                                                                StateList instance_states);
  // The errors of `QueryCondition::create`; nothing is registered then.
  infrastructure::DdsResult<QueryCondition> create_querycondition(
      StateList sample_states, StateList view_states, StateList instance_states,
      std::string expression, std::vector<std::string> parameters);
  // Removes the registered copy of this very condition (look-alikes are other conditions):
  // the ownership check's errors, Error "ReadCondition not found." when none is registered. The
  // condition stays attached to its wait-sets and keeps its last trigger value.
  infrastructure::DdsResult<void> delete_readcondition(ReadCondition condition);
  infrastructure::DdsResult<void> delete_readcondition(QueryCondition condition);
  // Removes that very entry of the list, as `delete_readcondition`.
  infrastructure::DdsResult<void> delete_registered_condition(
      const std::shared_ptr<AnyReadCondition>& condition);
  // Whether the condition was made on this reader: BadParameter for no read or query condition,
  // Error "DataReader reference is invalid or expired" when its reader is gone or of another
  // sample type, AlreadyDeleted when its reader is deleted, PreconditionNotMet for another
  // reader's.
  infrastructure::DdsResult<void> check_condition_ownership(
      const std::shared_ptr<AnyReadCondition>& condition) const;
  // The registered copies in creation order, as they are now (also on a deleted reader).
  using ReadConditionList = std::vector<std::shared_ptr<AnyReadCondition>>;
  std::shared_ptr<const ReadConditionList> snapshot_read_conditions() const;
  // The change callback (condition_evaluation.cpp): sets the trigger of every condition that the
  // new change, stored a moment ago, satisfies; false is never set here. A change no longer
  // held (taken meanwhile) or of an instance the reader has no record of triggers nothing.
  void on_new_change(const rtps::entities::history::SharedCacheChange& change);

  // Status-changed bits: the kind on the reader's, its subscriber's and its participant's
  // status conditions. A deleted reader changes nothing (AlreadyDeleted); without a subscriber
  // only the reader's bit changes ("Subscriber reference is invalid or expired"), without a
  // participant the reader's and the subscriber's ("Participant reference is invalid or
  // expired").
  infrastructure::DdsResult<void> set_status_changed(infrastructure::StatusKind kind, bool set);
  // DATA_AVAILABLE on the reader's, DATA_ON_READERS and DATA_AVAILABLE on the subscriber's and
  // the participant's conditions; the failures as above.
  infrastructure::DdsResult<void> set_data_available_changed(bool set);
  // Sets or clears the kind on the reader's own condition only.
  infrastructure::DdsResult<void> trigger_status(infrastructure::StatusKind kind, bool set);

  // The listener slot. `clear_listener` stores none with mask 0x7fff.
  infrastructure::DdsResult<void> set_listener(std::shared_ptr<DataReaderListener> listener,
                                               infrastructure::StatusMask mask);
  infrastructure::DdsResult<void> clear_listener();
  // Calls the listener's `on_data_available`, also on a deleted reader and whatever the mask.
  void notify_data_available();
  infrastructure::DdsResult<std::shared_ptr<DataReaderListener>> current_listener() const;
  // Also on a deleted reader.
  infrastructure::StatusMask current_mask() const;

  // Enabling and announcing.
  infrastructure::DdsResult<void> enable_contained() { return {}; }
  // A builtin reader connects its history to its RTPS reader ("RTPS Reader is not initialized"
  // once that is gone). Another makes its RTPS reader through the bridge ("DCPS Bridge is not
  // initialized" without one; the bridge's failure as Error with its message), with its
  // history installed before it is matched, and is announced by SEDP.
  infrastructure::DdsResult<void> enable_rtps();
  // Announces the reader again with `qos`: "RTPS Reader is not initialized" for one never
  // enabled.
  infrastructure::DdsResult<void> announce(const infrastructure::qos::DataReaderQos& qos);
  // AlreadyDeleted for a deleted subscriber, PreconditionNotMet for a disabled one.
  infrastructure::DdsResult<void> check_parent_enabled() const;
  // Error "RTPS Reader is not initialized" while the reader has none alive. No deleted check.
  infrastructure::DdsResult<std::shared_ptr<rtps::entities::reader::RtpsReader>> get_rtps_reader()
      const;

  // Communication statuses: each getter clears its changed bit (`set_status_changed`, whose
  // failure is answered before anything is read), then answers the status and zeroes its change
  // counts. Not enabled is no failure.
  infrastructure::DdsResult<infrastructure::LivelinessChangedStatus>
  get_liveliness_changed_status();
  infrastructure::DdsResult<infrastructure::RequestedDeadlineMissedStatus>
  get_requested_deadline_missed_status();
  infrastructure::DdsResult<infrastructure::RequestedIncompatibleQosStatus>
  get_requested_incompatible_qos_status();
  infrastructure::DdsResult<infrastructure::RequestedIncompatibleTypeStatus>
  get_requested_incompatible_type_status();
  infrastructure::DdsResult<infrastructure::SampleLostStatus> get_sample_lost_status();
  infrastructure::DdsResult<infrastructure::SampleRejectedStatus> get_sample_rejected_status();
  infrastructure::DdsResult<infrastructure::SubscriptionMatchedStatus>
  get_subscription_matched_status();
  // The same without the deleted check and the bit: copy, then zero the change counts, under
  // the record's lock.
  infrastructure::LivelinessChangedStatus read_reset_liveliness_changed_status();
  infrastructure::RequestedDeadlineMissedStatus read_reset_requested_deadline_missed_status();
  infrastructure::RequestedIncompatibleQosStatus read_reset_requested_incompatible_qos_status();
  infrastructure::RequestedIncompatibleTypeStatus read_reset_requested_incompatible_type_status();
  infrastructure::SampleLostStatus read_reset_sample_lost_status();
  infrastructure::SampleRejectedStatus read_reset_sample_rejected_status();
  infrastructure::SubscriptionMatchedStatus read_reset_subscription_matched_status();
  // NotEnabled before the reader is enabled; the handles of the matched writers in the RTPS
  // reader's order.
  infrastructure::DdsResult<std::vector<types::InstanceHandle>> get_matched_publications() const;
  // BadParameter for a handle of no matched writer.
  infrastructure::DdsResult<zorvane::builtin::topic::PublicationBuiltinTopicData>
  get_matched_publication_data(const types::InstanceHandle& publication) const;

  // The status dispatcher: a status kind bit and its payload (a `std::any` of the kind's status
  // record, none for DATA_AVAILABLE and SAMPLE_LOST); BadParameter for any other kind or a
  // payload of the wrong type. Updates the record, sets the changed bits, calls the reader's,
  // the subscriber's and the participant's listeners when the reader's mask has the kind
  // (DATA_AVAILABLE always) and, when one was called, resets the record and clears the
  // reader's bit.
  infrastructure::DdsResult<void> on_status_event(std::uint32_t kind, StatusSnapshot payload);
  // What the RTPS reader, the history and the deadline monitor are given: they hold the reader
  // weakly and run the dispatcher inside the guarded invocation (the events: DATA_AVAILABLE's
  // dispatch and `on_new_change`, with one lock of the reader per change).
  const std::shared_ptr<const rtps::entities::endpoint::StatusCallback>& status_callback() const {
    return status_callback_;
  }
  const std::shared_ptr<const rtps::entities::endpoint::ReaderEvents>& events() const {
    return events_;
  }

  // Application handles. The release that takes the count to 0 of an undeleted application
  // reader of a live topic or content-filtered topic asks its subscriber to retain it; for a
  // deleted one it writes "Failed to get topic handle: AlreadyDeleted" to stderr and retains
  // nothing.
  void acquire_handle() { application_handles_.fetch_add(1); }
  void release_handle();
  std::int64_t application_handles() const { return application_handles_.load(); }

  // The reader history's view of its reader.
  infrastructure::DdsResult<types::InstanceHandle> instance_handle_of_change(
      const rtps::entities::history::CacheChange& change) override;
  // The subscriber's presentation coherent access; false once the reader or the subscriber is
  // deleted or gone.
  bool is_coherent_access() override;
  bool never_coherent_access() override { return coherent_access_.get() == false; }
  infrastructure::qos::LifespanReferenceQosPolicyKind lifespan_reference() override;
  // The content filter (content_filter.cpp), which fails open: the callback drops a change only
  // when `passes_content_filter` answers false.
  bool content_filter_callback(const rtps::entities::history::CacheChange& change) override;
  // True without a live content-filtered topic, AlreadyDeleted for a deleted one, true while
  // filtering is off and for a dispose or unregistration; for a payload that does not decode as
  // the reader's sample type and for an evaluation error true as well; else the filter's answer
  // on the sample with the parameters checked against its expression.
  infrastructure::DdsResult<bool> passes_content_filter(
      const rtps::entities::history::CacheChange& change);
  // The instance state machine: the instance (made when unknown) moves to `state`; answers
  // whether its state changed. ALIVE from a not-alive state counts a generation and makes the
  // instance NEW again; a not-alive state is taken only from ALIVE. Learns the instance's key
  // while it has none (decoded from the change; the key hash when it does not decode), keeps
  // the deadline monitor's instances, and asks for the autopurge of an instance that stops
  // being alive (AlreadyDeleted on a deleted reader, the new state kept).
  infrastructure::DdsResult<bool> update_instance_state(
      const types::InstanceHandle& instance, infrastructure::InstanceStateKind state,
      const rtps::entities::history::CacheChange* change) override;
  infrastructure::DdsResult<void> set_pending_notification(
      const types::InstanceHandle& instance) override;
  void remove_instance_info(const types::InstanceHandle& instance) override;
  void changes_expired(
      const std::vector<rtps::entities::history::SharedCacheChange>& changes) override;
  void on_sample_rejected(const infrastructure::SampleRejectedStatus& status) override;
  // The time-based filter's view of the reader. The deferred delivery takes the held-back
  // sample out of the history (the instance's entry is idle from then on), hands a copy to the
  // RTPS reader cache with the filter off and announces what the cache accepts, as for a change
  // just received; without an RTPS reader the sample is dropped.
  infrastructure::Duration minimum_separation() override;
  // Both from the words kept beside the QoS: an add asks on every change.
  AddTerms add_terms() override;
  std::optional<types::Guid> rtps_reader_guid() override;
  void deliver_filtered_change(const types::InstanceHandle& instance) override;

  // "DataReader { guid: .., qos: .., listener: .., mask: .., status_condition: .., self_ref: ..,
  // enabled: .., deleted: .., topic: .., type_support: .., publisher: .., rtps_reader: ..,
  // instance_infos: .., read_samples: .., <statuses>.., _phantom: .. }".
  std::string debug_string() const;

  const types::Guid& guid() const { return guid_; }
  types::InstanceHandle instance_handle() const { return types::InstanceHandle::from_guid(guid_); }
  bool is_builtin() const { return builtin_; }
  SampleType sample_type() const { return sample_type_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  infrastructure::DdsResult<void> check_deleted() const;
  const std::shared_ptr<const xtypes::TypeSupport>& type_support() const { return type_support_; }
  // The reader history's cell (lock it to reach the history).
  const std::shared_ptr<rtps::entities::history::DataReaderHistoryCell>& history_cell() const {
    return history_;
  }
  // The instance records' states, for diagnostics and tests.
  std::map<types::InstanceHandle, infrastructure::InstanceStateKind> instance_states() const;

  // Sample access. Reads and takes of one reader run one at a time; a read marks what it
  // returns as read, a take removes it from the history and the RTPS reader cache. Every form
  // answers AlreadyDeleted for a deleted reader, NotEnabled for a disabled one, Error "RTPS
  // Reader is not initialized" without a live RTPS reader, BadParameter for `max_samples` 0
  // (-1: no limit; another negative value selects nothing), and NoData when nothing is
  // selected. From the first step that selects on, DATA_AVAILABLE is cleared.

  // The general read or take: at most `max_samples` entries whose sample, view and instance
  // states pass the three lists (BadParameter when one is absent without a condition; a
  // condition's own lists replace them, and a query condition's query selects and orders as in
  // `read_or_take_w_condition`), of the instance `handle` only (`instance_only`;
  // BadParameter for the nil handle), or of the instance following `handle` in handle order
  // (`next_instance`; from the first for the nil handle), else of every instance. After the
  // samples come entries without data for instances that lost all their writers since the
  // last report. `sample_rank` counts the later entries of the same instance.
  infrastructure::DdsResult<std::vector<Sample>> take_filtered(
      std::int32_t max_samples, const types::InstanceHandle& handle, StateListArg sample_states,
      StateListArg view_states, StateListArg instance_states,
      const std::shared_ptr<AnyReadCondition>& condition, bool next_instance, bool instance_only,
      bool take);

  // Reads and takes through a read or query condition: the condition's own masks, every
  // instance, and for a query condition its query with the parameters as they are at the call,
  // in the order of its ORDER BY items when it has them (`OrderByKeys`). A query is evaluated on
  // every candidate it needs before any is marked or removed, so an error of the evaluation, or
  // of decoding a sample it reaches, returns with nothing read or taken; a change without data
  // never satisfies a query and is passed over. `read_w_condition` and `take_w_condition` first
  // check that the condition is this reader's (`check_condition_ownership`'s errors, nothing
  // else happening then).
  infrastructure::DdsResult<std::vector<Sample>> read_w_condition(std::int32_t max_samples,
                                                                  QueryCondition condition);
  infrastructure::DdsResult<std::vector<Sample>> take_w_condition(std::int32_t max_samples,
                                                                  QueryCondition condition);
  // BadParameter without a condition.
  infrastructure::DdsResult<std::vector<Sample>> read_or_take_w_condition(
      std::int32_t max_samples, const std::shared_ptr<AnyReadCondition>& condition, bool take);

  // The serialized read or take: the payloads as stored, with their sample information. With
  // `buffer_capacity`, the first selected sample with data longer than it ends the call with
  // BufferTooSmall, leaving it (and every later one) as it was; the samples taken before stay
  // taken and are dropped from the answer. `instance`: only that instance (BadParameter for
  // the nil handle).
  using SerializedOutcome = std::variant<std::vector<SerializedSample>, BufferTooSmall>;
  infrastructure::DdsResult<SerializedOutcome> read_or_take_serialized(
      std::int32_t max_samples, const StateList& sample_states, const StateList& view_states,
      const StateList& instance_states, bool take, std::optional<std::size_t> buffer_capacity,
      std::optional<types::InstanceHandle> instance);
  // One sample of any instance, or BufferTooSmall.
  using OneSerializedOutcome = std::variant<SerializedSample, BufferTooSmall>;
  infrastructure::DdsResult<OneSerializedOutcome> read_or_take_one_serialized(
      const StateList& sample_states, const StateList& view_states,
      const StateList& instance_states, bool take, std::size_t buffer_capacity);
  // Whether the history holds a change once expired ones are gone; read ones count. Also on a
  // deleted or disabled reader.
  infrastructure::DdsResult<bool> has_data();

  // Keys. `get_key_value`: the instance's key bytes (BadParameter for the nil handle or an
  // unknown instance, Error "Unknown Key" while the key is not known; NotEnabled before
  // enabling). `lookup_instance`: the instance holding exactly these key bytes, nil when none
  // does or for empty bytes (also before enabling).
  infrastructure::DdsResult<serialize::SharedBytes> get_key_value(
      const types::InstanceHandle& handle) const;
  infrastructure::DdsResult<types::InstanceHandle> lookup_instance(
      std::span<const std::uint8_t> key) const;

  // The steps the read and take forms share.

  // The history's changes once expired ones left it, the first `limit` of them (of `instance`
  // alone when given): instance by instance in handle order, or merged across instances in
  // destination order when the subscriber asks for ordered access of topic scope.
  infrastructure::DdsResult<std::vector<rtps::entities::history::SharedCacheChange>>
  collect_changes(const std::optional<types::InstanceHandle>& instance = std::nullopt,
                  std::size_t limit = static_cast<std::size_t>(-1));
  // A copy of the instance records (key bytes shared).
  infrastructure::DdsResult<InstanceInfoMap> snapshot_instance_infos() const;
  // A copy of the records a read of `changes` needs: those of the changes' instances and of
  // the instances with a loss of writers waiting to be reported. It costs what the changes
  // cost, however many instances the reader holds.
  infrastructure::DdsResult<InstanceSnapshot> snapshot_instance_infos(
      const std::vector<rtps::entities::history::SharedCacheChange>& changes) const;
  // READ when the change carries a read mark or is no longer in the history.
  infrastructure::DdsResult<infrastructure::SampleStateKind> compute_sample_state(
      const types::Guid& writer, types::SequenceNumber sn);
  infrastructure::DdsResult<void> mark_sample_read(const types::Guid& writer,
                                                   types::SequenceNumber sn);
  // Removes a taken change from the history (the RTPS reader cache holds none), then answers
  // `check_rtps_reader_slot`.
  infrastructure::DdsResult<void> remove_change(rtps::entities::history::SharedCacheChange change);
  void mark_instance_viewed(const types::InstanceHandle& handle);
  // The same for each of `handles`, under one lock.
  void mark_instances_viewed(std::span<const types::InstanceHandle> handles);
  // Drops every read mark of a change the history no longer holds.
  void prune_read_samples();
  // Recomputes the trigger value of every read and query condition over what the history holds
  // now (condition_evaluation.cpp): in one walk under the history's lock, in which each
  // condition stops looking at its first satisfying change. A change whose sample cannot be
  // built or decoded satisfies no query; a query whose evaluation fails on a change is not
  // satisfied by it, and the first such error is answered once every trigger is set. Inline,
  // the answer of a reader without conditions, which every take of such a reader asks.
  infrastructure::DdsResult<void> refresh_read_conditions() {
    if (!any_read_conditions_.load(std::memory_order_acquire)) return {};
    return refresh_listed_conditions();
  }
  infrastructure::DdsResult<void> refresh_listed_conditions();
  // Entries without data for the instances whose loss of writers waits to be reported (of
  // `instance` only when given), at most `limit`; clears what it reports.
  infrastructure::DdsResult<std::vector<SampleInfo>> collect_pending_notifications(
      const InstanceSnapshot& snapshot, const StateList& sample_states,
      const StateList& view_states, const StateList& instance_states,
      std::optional<types::InstanceHandle> instance, std::int32_t limit);
  // The entry of one change with the instance's states from `info` (as the walk found it in
  // its snapshot: an instance absent there counts as ALIVE and NEW); a change without a source
  // timestamp gives its reception time.
  infrastructure::DdsResult<Sample> change_to_sample(
      const rtps::entities::history::SharedCacheChange& change, const types::InstanceHandle& handle,
      infrastructure::SampleStateKind sample_state, const InstanceInfo& info);

  // Replaces the QoS. PreconditionNotMet for a builtin reader (deleted or not), then
  // AlreadyDeleted, BadParameter, Unsupported and InconsistentPolicy as at enabling, and on an
  // enabled reader ImmutablePolicy for a change of a policy it keeps for its life
  // (`check_immutable_policies`); nothing is stored then. Otherwise the QoS is stored, the deadline
  // monitor follows its period, and an enabled reader is announced again (the announcement's
  // failure is answered; the QoS stays). A reader not enabled yet gets a history of the new QoS and
  // announces it when it is enabled.
  infrastructure::DdsResult<void> set_qos(infrastructure::qos::DataReaderQos qos);
  // No historical data is fetched from other services: Unsupported, AlreadyDeleted once
  // deleted. Never waits, whatever `max_wait` says.
  infrastructure::DdsResult<void> wait_for_historical_data(
      const infrastructure::Duration& max_wait) const;

  // The autopurge of an instance that stopped being alive (`info` is its record in the new
  // state): arms the instance's own timer of the kind, in place of one still pending, to purge
  // it `delay` later. Called by the state machine with the instance records locked. Nothing is
  // armed for an infinite delay or once the participant's timer service is gone.
  infrastructure::DdsResult<void> schedule_autopurge(const AutopurgeKey& key,
                                                     const infrastructure::Duration& delay,
                                                     const InstanceInfo& info);
  // What a purge timer runs. Nothing happens on a deleted reader, or when the instance is no
  // longer in the state and generations `armed` records (it came back to life, or is gone).
  // Otherwise, in one go under the history lock, its changes leave the history (for no writers
  // the instance and its record too), and then the RTPS reader cache: Error "RTPS Reader is not
  // initialized" when there is none to remove them from.
  infrastructure::DdsResult<void> autopurge_instance(const AutopurgeKey& key,
                                                     const InstanceInfo& armed);

 private:
  // The participant's services the reader's own timers run on (data_reader_internal.hpp).
  struct Timers;
  std::shared_ptr<const Timers> timers_;
  // The deadline monitor of `period`, raising REQUESTED_DEADLINE_MISSED; none when infinite.
  std::unique_ptr<infrastructure::DeadlineMonitor> make_deadline_monitor(
      const infrastructure::Duration& period);
  // A monitor of `period` (none when infinite) replaces the current one and watches the
  // instances that are alive. Answers the one replaced, for the caller to stop once it holds
  // no lock a listener may take.
  std::unique_ptr<infrastructure::DeadlineMonitor> follow_deadline(
      const infrastructure::Duration& period);

  using ReadMarks = std::unordered_map<types::Guid, std::set<types::SequenceNumber>>;

  // What a walk over the collected changes admits: the three state lists and the instance;
  // whether the lists are a condition's, which the common walk leaves to the general one.
  struct Selection {
    const StateList& sample_states;
    const StateList& view_states;
    const StateList& instance_states;
    std::optional<types::InstanceHandle> instance;
    bool through_condition = false;
  };
  // Calls `visit(change, sample_state, info)` for each change of the history in return order
  // that passes the selection while `remaining` is at least 1; `visit` answers whether it made
  // an entry (which counts against `remaining`) or an error that ends the walk. The history is
  // collected in passes of growing length, so that a call for a few samples costs what they
  // cost, not what the history holds. Answers the instance records of the last pass.
  template <class Visit>
  infrastructure::DdsResult<InstanceSnapshot> walk_history(const Selection& selection,
                                                           std::int32_t& remaining, Visit&& visit);
  // A walk's caller that sizes nothing beforehand.
  struct NoExpectation {
    void operator()(std::size_t /*most*/) const {}
  };
  // A walk's caller that does nothing more under the walk's locks.
  struct NoSettlement {
    template <class History, class Infos>
    void operator()(History& /*history*/, Infos& /*infos*/) const {}
  };
  // The walk of the common read and take, in place of `walk_history`: no instance given, every
  // view and instance state admitted, no subscriber-wide order and no loss of writers waiting
  // to be reported. It visits the history's changes where they are, under the history's lock
  // and the instance table's, with the instance records as they stand (nothing is copied), and
  // stops at the last entry wanted. Answers false, having visited nothing, for any other call.
  // When every change passes the masks, each is an entry but for those the visit refuses:
  // `expect` hears beforehand how many entries the walk may make at most, so that the caller
  // sizes its results once. Once a walk made its entries, `settle(history, infos)` runs under
  // the same two locks, so that what follows it needs neither again.
  template <class Visit, class Expect = NoExpectation, class Settle = NoSettlement>
  infrastructure::DdsResult<bool> walk_common(const Selection& selection, std::int32_t& remaining,
                                              Visit&& visit, Expect&& expect = {},
                                              Settle&& settle = {});
  // `walk_common` when it applies (with no instance records to answer), else `walk_history`.
  template <class Visit, class Expect = NoExpectation, class Settle = NoSettlement>
  infrastructure::DdsResult<InstanceSnapshot> walk_selection(const Selection& selection,
                                                             std::int32_t& remaining, Visit&& visit,
                                                             Expect&& expect = {},
                                                             Settle&& settle = {});
  // Whether the subscriber asks for ordered access across its topics; any trouble reaching it
  // means instance order. Asked of the subscriber until it is enabled, when its presentation
  // is fixed; remembered after that.
  bool topic_ordered_access() const;
  // One pass of `walk_history` over `changes`, skipping those in `skip`.
  template <class Visit>
  infrastructure::DdsResult<void> walk_changes(
      const std::vector<rtps::entities::history::SharedCacheChange>& changes,
      const InstanceSnapshot& snapshot, const Selection& selection, std::int32_t& remaining,
      const std::unordered_set<const rtps::entities::history::CacheChange*>& skip, Visit&& visit);
  // The changes a read or take chose: a few as a rule, kept in place.
  using ChosenChanges = common::SmallVector<rtps::entities::history::SharedCacheChange, 4>;
  // What a read or take returns: the changes and their entries, side by side. `settled`: the
  // common walk already took the changes out of the history (for a take) and marked their
  // instances viewed, under the locks it held.
  struct Chosen {
    bool take = false;
    ChosenChanges changes;
    std::vector<Sample> entries;
    bool settled = false;
  };
  // The changes that pass the selection (and `query`, when given), at most `remaining` of them
  // (less what is chosen), in return order (query_selection.cpp). Nothing is marked or removed:
  // an error returns before anything changed. Answers the instance records of the walk.
  infrastructure::DdsResult<InstanceSnapshot> choose_changes(const Selection& selection,
                                                             std::int32_t& remaining,
                                                             const QueryCondition* query,
                                                             Chosen& chosen);
  // What every read and take does once its checks passed and DATA_AVAILABLE is cleared: chooses
  // the changes, marks or removes them, adds the reports of instances without writers and
  // concludes.
  infrastructure::DdsResult<std::vector<Sample>> read_or_take_chosen(const Selection& selection,
                                                                     std::int32_t remaining,
                                                                     const QueryCondition* query,
                                                                     bool take);
  // The instance after `from` (the first for the nil handle) among those with a change or a
  // report waiting; none when there is none or it is the nil handle.
  infrastructure::DdsResult<std::optional<types::InstanceHandle>> next_instance_after(
      const types::InstanceHandle& from);
  // What follows the walk: the taken changes leave the RTPS reader cache (a failure is logged:
  // what was taken is answered all the same), the instances of the entries stop being NEW,
  // the read marks of changes gone are dropped and the conditions refreshed.
  infrastructure::DdsResult<void> finish_read_or_take(
      std::span<const rtps::entities::history::SharedCacheChange> taken,
      std::span<const types::InstanceHandle> returned);
  // `finish_read_or_take` for the entries (their instances already marked viewed when
  // `viewed`), then NoData when there are none, else the entries with their ranks.
  template <class Entry>
  infrastructure::DdsResult<std::vector<Entry>> conclude_read_or_take(
      std::vector<Entry> entries, std::span<const rtps::entities::history::SharedCacheChange> taken,
      bool viewed = false);
  // The read marks of `taken` go at once; the marks of changes that left the history by other
  // roads (eviction, expiry, purges) once they outnumber what the history holds, so that the
  // marks stay bounded at a constant cost per mark. Inline, the answer of a reader without
  // marks, which every take of a reader that never reads asks.
  void forget_read_marks(std::span<const rtps::entities::history::SharedCacheChange> taken) {
    if (read_marks_held_.load(std::memory_order_acquire)) forget_held_marks(taken);
  }
  void forget_held_marks(std::span<const rtps::entities::history::SharedCacheChange> taken);
  // Conditions: appends a registered copy; removes the first entry `match` accepts.
  void register_condition(std::shared_ptr<AnyReadCondition> copy);
  infrastructure::DdsResult<void> remove_registered(
      const std::function<bool(const AnyReadCondition&)>& match);
  template <class Kind>
  infrastructure::DdsResult<void> delete_copy_of(Kind condition);
  // A condition's masks and query for `take_filtered`, in place of the given lists: the
  // ownership check's errors; without a condition the given lists, BadParameter when one is
  // absent.
  struct StateMasks {
    const StateList& sample_states;
    const StateList& view_states;
    const StateList& instance_states;
    const QueryCondition* query = nullptr;
  };
  infrastructure::DdsResult<StateMasks> masks_of(const std::shared_ptr<AnyReadCondition>& condition,
                                                 StateListArg sample_states,
                                                 StateListArg view_states,
                                                 StateListArg instance_states);
  // The checks every read and take begins with: deleted, enabled, a live RTPS reader.
  infrastructure::DdsResult<void> check_readable() const;
  bool is_marked_read(const types::Guid& writer, types::SequenceNumber sn) const;
  void remove_from_history(const rtps::entities::history::CacheChange& change);
  // What a take chose, out of the history under one lock.
  void remove_from_history(std::span<const rtps::entities::history::SharedCacheChange> taken);
  // Whether the RTPS reader slot holds a live reader: "RTPS Reader is not initialized" when it
  // was never filled, "Failed to upgrade rtps reader weak" when the reader is gone.
  infrastructure::DdsResult<void> check_rtps_reader_slot() const;

  DataReader(DataReaderAttributes& attributes, std::string topic_name);

  // One decoded sample per arrival (arrival_sample.cpp): the sample of the change being
  // received, decoded by whichever of the key step, the content filter and the arrival's
  // condition evaluation needs it first, and kept for the others. One slot: changes that
  // arrive on two threads at once, or in a batch, may each be decoded again.
  struct ArrivalSample {
    types::Guid writer;
    types::SequenceNumber sn;
    // Null when the change has no data or its data does not decode as the reader's samples.
    std::shared_ptr<const QueriedSample> sample;
  };
  // The arrival's sample, decoded unless it was already for this change; kept for the later
  // steps of the arrival.
  std::shared_ptr<const QueriedSample> arrival_sample(
      const rtps::entities::history::CacheChange& change);
  // The sample decoded for `change`, when one was, taken out of the slot.
  std::optional<std::shared_ptr<const QueriedSample>> take_arrival_sample(
      const rtps::entities::history::CacheChange& change);

  // Runs the dispatcher for an event of the callbacks, inside the guarded invocation; while this
  // thread has a deferral scope open (it may hold the bridge lock), once that is released.
  void raise_status(std::uint32_t kind, StatusSnapshot payload);
  // The same for a caller that already holds the reader alive (the status callback).
  void raise_status_held(const std::shared_ptr<DataReader>& self, std::uint32_t kind,
                         StatusSnapshot payload);
  // The same for DATA_AVAILABLE, which carries nothing.
  void raise_data_available(const std::shared_ptr<DataReader>& self);
  // The events the RTPS reader is given (data_reader.cpp).
  class Events;
  // The reader's side of the steps it shares with the writer (`infrastructure::EndpointLifecycle`;
  // data_reader_qos.cpp, data_reader_enable.cpp).
  struct LifecycleRules {
    using Endpoint = DataReader;
    using Qos = infrastructure::qos::DataReaderQos;
    static infrastructure::DdsResult<void> check(const Qos& qos);
    static infrastructure::DdsResult<void> check_change(const Qos& current, const Qos& next);
    // Made again only when the one it has does not serve the new QoS.
    static void remake_history(DataReader& reader, const Qos& current, const Qos& next);
    static bool rtps_endpoint_alive(const DataReader& reader);
  };
  using Lifecycle = infrastructure::EndpointLifecycle<LifecycleRules>;
  friend Lifecycle;
  infrastructure::DdsResult<void> connect_history(rtps::entities::reader::RtpsReader& reader);
  infrastructure::DdsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
  subscription_data(const infrastructure::qos::DataReaderQos& qos, const topic::Topic& topic,
                    const Subscriber& subscriber) const;
  // What a reader of a content-filtered topic is announced with: the related topic, whose name
  // and QoS it subscribes to, and the "DDSSQL" filter as it is now. Error "ContentFilteredTopic
  // has been deleted" once it is gone, and the errors of `get_related_topic`.
  struct FilteredSubscription {
    std::shared_ptr<topic::Topic> related_topic;
    zorvane::builtin::parameter_list::ContentFilterProperty filter;
  };
  infrastructure::DdsResult<FilteredSubscription> filtered_subscription() const;
  // The dispatch of one kind with a record (see `on_status_event`).
  template <class Status, class Update, class Call>
  infrastructure::DdsResult<void> dispatch_record(infrastructure::StatusKind kind,
                                                  common::Mutexed<Status>& record, Update update,
                                                  Call call, Status (DataReader::*read_reset)());
  infrastructure::DdsResult<void> dispatch_data_available();
  // `set_data_available_changed`, answering the subscriber it reached.
  infrastructure::DdsResult<std::shared_ptr<Subscriber>> change_data_available(bool set);
  infrastructure::DdsResult<void> remove_dead_writer(
      const infrastructure::LivelinessChangedStatus&);
  infrastructure::DdsResult<void> release_instance_owner(const types::InstanceHandle&);
  // The participant's listener through the subscriber.
  infrastructure::DdsResult<std::shared_ptr<SubscriberListener>> participant_listener(
      const Subscriber& subscriber) const;

  const types::Guid guid_;
  const bool builtin_;
  const SampleType sample_type_;
  const std::shared_ptr<const xtypes::TypeSupport> type_support_;
  const std::weak_ptr<topic::Topic> topic_;
  const std::weak_ptr<topic::ContentFilteredTopic> content_filtered_topic_;
  // Made on a content-filtered topic (it has no topic then).
  const bool content_filtered_;
  const std::string topic_name_;
  const std::weak_ptr<Subscriber> subscriber_;
  std::atomic<QosPtr> qos_;
  std::mutex qos_lock_;
  infrastructure::ListenerSlot<DataReaderListener> listener_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  // A yes or no of the subscriber's presentation, kept once read from the enabled subscriber:
  // its presentation cannot change from then on, so arrivals and takes need not read its QoS
  // again. Unknown until then.
  class KeptAnswer {
   public:
    std::optional<bool> get() const {
      const std::uint8_t known = state_.load(std::memory_order_relaxed);
      if (known == 0) return std::nullopt;
      return known == 2;
    }
    void keep(bool answer) { state_.store(answer ? 2 : 1, std::memory_order_relaxed); }

   private:
    std::atomic<std::uint8_t> state_{0};
  };
  // The subscriber's coherent access.
  KeptAnswer coherent_access_;
  // What an add reads of the QoS, kept in words beside it so that an add per change loads no
  // shared QoS: stored at creation and by set_qos under `qos_lock_` after every store of
  // `qos_`, so the last one kept is the QoS stored last.
  class KeptAddTerms {
   public:
    explicit KeptAddTerms(const infrastructure::qos::DataReaderQos& qos) { keep(qos); }
    void keep(const infrastructure::qos::DataReaderQos& qos) {
      const infrastructure::Duration& separation = qos.time_based_filter.minimum_separation;
      separation_.store(
          (std::uint64_t{static_cast<std::uint32_t>(separation.sec)} << 32) | separation.nanosec,
          std::memory_order_relaxed);
      reference_.store(qos.lifespan_reference.kind, std::memory_order_relaxed);
    }
    AddTerms get() const {
      const std::uint64_t separation = separation_.load(std::memory_order_relaxed);
      return {.minimum_separation = {.sec = static_cast<std::int32_t>(
                                         static_cast<std::uint32_t>(separation >> 32)),
                                     .nanosec = static_cast<std::uint32_t>(separation)},
              .lifespan_reference = reference_.load(std::memory_order_relaxed)};
    }

   private:
    std::atomic<std::uint64_t> separation_{0};
    std::atomic<infrastructure::qos::LifespanReferenceQosPolicyKind> reference_{};
  };
  KeptAddTerms add_terms_;
  std::atomic<std::int64_t> application_handles_{0};
  // The RTPS reader as it was last set, read by every read and take without a lock; one is
  // set at construction. An enable after the RTPS reader's loss sets a new slot while a take
  // may still read the old.
  struct RtpsReaderSlot {
    std::weak_ptr<rtps::entities::reader::RtpsReader> reader;
  };
  void set_rtps_reader(std::weak_ptr<rtps::entities::reader::RtpsReader> reader);
  const std::weak_ptr<rtps::entities::reader::RtpsReader>& rtps_reader_slot() const {
    return rtps_reader_.current()->reader;
  }
  common::KeptPublished<RtpsReaderSlot> rtps_reader_;
  std::mutex enable_lock_;
  mutable common::Mutexed<InstanceInfoTable> instance_infos_;
  mutable common::Mutexed<ReadMarks> read_samples_;
  // Whether `read_samples_` holds any mark, stored under its lock after each change: a take of
  // a reader that never reads asks it without the lock.
  std::atomic<bool> read_marks_held_{false};
  // Serialises reads and takes, so that two never select the same change.
  std::mutex access_lock_;
  mutable common::Mutexed<infrastructure::LivelinessChangedStatus> liveliness_changed_status_;
  mutable common::Mutexed<infrastructure::SampleRejectedStatus> sample_rejected_status_;
  mutable common::Mutexed<infrastructure::RequestedDeadlineMissedStatus>
      requested_deadline_missed_status_;
  mutable common::Mutexed<infrastructure::RequestedIncompatibleQosStatus>
      requested_incompatible_qos_status_;
  mutable common::Mutexed<infrastructure::RequestedIncompatibleTypeStatus>
      requested_incompatible_type_status_;
  mutable common::Mutexed<infrastructure::SubscriptionMatchedStatus> subscription_matched_status_;
  mutable common::Mutexed<infrastructure::SampleLostStatus> sample_lost_status_;
  common::Mutexed<std::unique_ptr<infrastructure::DeadlineMonitor>> deadline_monitor_;
  // Whether the slot above was last given a monitor (the deadline is finite): written with the
  // instance records' and the slot's locks held, read by the state machine with the records'
  // lock held, so that a state change either reaches the new monitor or comes before it
  // registers every live instance (`add_terms` reads it without: what it lets pass is no state
  // change). Deletion empties the slot and leaves this set, which only costs a look.
  std::atomic<bool> deadline_watched_{false};
  // Counts the moves of the state machine that can unsettle an instance's record (out of ALIVE,
  // a record forgotten); each happens under the history lock, so an add, which holds it, may
  // trust a record settled at the count it reads (`AddTerms::settled_epoch`). Starts at 1: 0
  // settles nothing.
  std::atomic<std::uint64_t> instance_moves_{1};
  std::shared_ptr<const rtps::entities::endpoint::StatusCallback> status_callback_;
  std::shared_ptr<const rtps::entities::endpoint::ReaderEvents> events_;
  std::shared_ptr<rtps::entities::history::DataReaderHistoryCell> history_;
  // Whether the subscriber's access is in topic order, as `topic_ordered_access` keeps it.
  mutable KeptAnswer topic_order_;
  common::Mutexed<std::optional<ArrivalSample>> arrival_;
  // Whether `arrival_` holds a sample, kept under its lock: an arrival that decoded nothing
  // passes it without the lock.
  std::atomic<bool> arrival_held_{false};
  // Replaced whole on each change, so that a snapshot is one shared reference. After the
  // history and the instance records in lock order.
  mutable common::Mutexed<std::shared_ptr<const ReadConditionList>> read_conditions_{
      std::make_shared<const ReadConditionList>()};
  // Whether the list has an entry, kept under its lock: a reader without conditions snapshots
  // an empty list per arrival and per take without the lock.
  std::atomic<bool> any_read_conditions_{false};
};

}  // namespace zorvane::dcps::subscription
