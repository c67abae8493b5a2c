#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "common/mutexed.hpp"
#include "common/published.hpp"
#include "dcps/publication/data_writer_history.hpp"
#include "infrastructure/entity_interface.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/status_kind.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/endpoint/rtps_endpoint.hpp"
#include "rtps/entities/history/change_kind.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::builtin::topic {
struct SubscriptionBuiltinTopicData;
}
namespace zorvane::infrastructure {
class DeadlineMonitor;
template <class Rules>
class EndpointLifecycle;
}  // namespace zorvane::infrastructure
namespace zorvane::rtps::entities::ports {
class UserLogic;
class WlpLogic;
}  // namespace zorvane::rtps::entities::ports
namespace zorvane::rtps::entities::writer {
class RtpsWriter;
class StatefulWriter;
}  // namespace zorvane::rtps::entities::writer
namespace zorvane::xtypes {
class DynamicData;
class DynamicTypeSupport;
class TypeSupport;
}  // namespace zorvane::xtypes
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::publication {

class DataWriterListener;
class Publisher;

// The state of an instance as its writer records it.
enum class WriterInstanceState : std::uint8_t { Registered = 0, Unregistered = 1, Disposed = 2 };

struct DataWriterAttributes {
  bool builtin = false;
  // Entity kind 0x02 for a keyed type, 0x03 otherwise; its instance handle is this GUID.
  types::Guid guid;
  std::shared_ptr<const xtypes::TypeSupport> type_support;
  std::shared_ptr<topic::Topic> topic;
  infrastructure::qos::DataWriterQos qos;
  std::shared_ptr<DataWriterListener> listener;
  infrastructure::StatusMask mask = infrastructure::STATUS_MASK_ALL;
  std::weak_ptr<Publisher> publisher;
  // The participant's writer-liveliness and user-traffic logics, when set up.
  std::shared_ptr<rtps::entities::ports::WlpLogic> wlp;
  std::shared_ptr<rtps::entities::ports::UserLogic> user_logic;
  // The participant's timer service, for the lifespan timer.
  std::weak_ptr<utils::timer::TimerHandler> timer_service;
};

// A payload writer borrowed for one call: a write builds no std::function for it.
class FillRef {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FillRef>)
      FillRef(F&& fill)  // NOLINT(google-explicit-constructor): a lambda converts in place
      : object_(static_cast<const void*>(std::addressof(fill))),
        call_([](const void* object, std::vector<std::uint8_t>& out) {
          return (*static_cast<const std::remove_reference_t<F>*>(object))(out);
        }) {}

  infrastructure::DdsResult<void> operator()(std::vector<std::uint8_t>& out) const {
    return call_(object_, out);
  }

 private:
  const void* object_;
  infrastructure::DdsResult<void> (*call_)(const void*, std::vector<std::uint8_t>&);
};

// A data writer: the samples of one topic, written on behalf of one publisher, kept in the
// writer's history and sent through its RTPS writer once enabled. Serves both sample types:
// serialized samples (CDR payloads with their encapsulation header, and loans of them) and
// dynamic data, which the writer serializes itself.
//
// Held shared: its publisher files it weakly and, once its application handles are all
// released while it is not deleted, retains it (`release_handle`); the status condition, the
// history, the status callback and the timers refer to it weakly, and it refers to its
// publisher and topic weakly.
//
// Thread-safe: the QoS is an atomically replaced shared value, the flags are atomic, each table
// has its own lock and no two are held at once, except that a write holds the history while
// the RTPS writer's cache sends, and a dispose or unregister holds the instance records across
// its whole change (the history, then the deadline monitor's slot, inside), so they run one
// after the other; a deadline change takes the records, then the monitor's slot; the
// coherent-set start is taken last and alone, before the history. A QoS change
// takes the QoS lock, then the enable lock (so that enabling comes wholly before or after it),
// then the participant's bridge to announce; enabling takes the enable lock, then the bridge.
// No lock is held while a listener runs.
class DataWriter final : public infrastructure::EntityInternal,
                         public HistoryWriter,
                         public std::enable_shared_from_this<DataWriter> {
 public:
  // A new, disabled writer whose status condition and history refer back to it; with a finite
  // deadline its monitor runs ("deadline_monitor" thread). Never fails.
  static std::shared_ptr<DataWriter> create(DataWriterAttributes attributes);
  ~DataWriter() override;
  DataWriter(const DataWriter&) = delete;
  DataWriter& operator=(const DataWriter&) = delete;

  // Operations answering a result answer AlreadyDeleted once the writer is deleted, unless
  // said otherwise.

  // Entity operations.
  infrastructure::DdsResult<infrastructure::StatusMask> get_status_changes() const;
  // Enabling an enabled writer whose RTPS writer lives does nothing. Otherwise
  // PreconditionNotMet while the publisher is not enabled, Unsupported or InconsistentPolicy
  // for the QoS, then the RTPS writer is made and announced (`enable_rtps`).
  // Two enables at once make one RTPS writer.
  infrastructure::DdsResult<void> enable();
  infrastructure::DdsResult<types::InstanceHandle> get_instance_handle() const;
  infrastructure::DdsResult<infrastructure::StatusCondition> get_statuscondition() const;
  infrastructure::DdsResult<infrastructure::qos::DataWriterQos> get_qos() const;
  infrastructure::DdsResult<std::shared_ptr<const infrastructure::qos::DataWriterQos>> qos_arc()
      const;
  // AlreadyDeleted for a deleted publisher, PreconditionNotMet for a disabled one.
  infrastructure::DdsResult<void> check_parent_enabled() const;
  // Also on a deleted writer.
  infrastructure::StatusMask get_listener_mask() const;
  infrastructure::DdsResult<std::shared_ptr<DataWriterListener>> get_listener() const;
  infrastructure::DdsResult<void> set_listener(std::shared_ptr<DataWriterListener> listener,
                                               infrastructure::StatusMask mask);
  // No listener, mask 0x7fff.
  infrastructure::DdsResult<void> remove_listener();

  // Lifecycle steps. The RTPS writer through the participant's bridge (announced and matched
  // there), linked to the history; a reliable keep-all writer is told of acknowledgements,
  // and a volatile non-strict one drops what every reader acknowledged. Errors of the bridge
  // carry the RTPS error's message.
  infrastructure::DdsResult<void> enable_rtps();
  // Announces the publication again with `qos`; Error "RTPS Writer is not initialized" before
  // enabling.
  infrastructure::DdsResult<void> announce(const infrastructure::qos::DataWriterQos& qos);

  // Error "Publisher reference is invalid or expired" / "Topic reference is invalid or
  // expired" once they are gone.
  infrastructure::DdsResult<std::shared_ptr<Publisher>> get_publisher() const;
  infrastructure::DdsResult<std::shared_ptr<topic::Topic>> get_topic() const;
  // Error "RTPS Writer is not initialized" before enabling or once it is gone.
  infrastructure::DdsResult<std::shared_ptr<rtps::entities::writer::RtpsWriter>> get_rtps_writer()
      const;

  // Writing. NotEnabled before enabling. A write stamped with the participant's clock, or with
  // `timestamp` (BadParameter for negative seconds, nanoseconds of 10^9 up to 0xfffffffe, and
  // the infinite time). The key of a keyed sample names its instance, registered on first use
  // (OutOfResources beyond max_instances, nothing recorded then) and again when it was
  // unregistered or disposed; a given handle that is not nil and not the instance's is
  // PreconditionNotMet. The history's refusals come back as they are (OutOfResources once a
  // reliable keep-all writer waited max_blocking_time). A manual
  // liveliness kind without the liveliness logic is Error "WLP not initialized", before
  // anything is sent.
  infrastructure::DdsResult<void> write(std::span<const std::uint8_t> data,
                                        std::optional<types::InstanceHandle> handle = std::nullopt);
  infrastructure::DdsResult<void> write_w_timestamp(std::span<const std::uint8_t> data,
                                                    std::optional<types::InstanceHandle> handle,
                                                    const infrastructure::Time& timestamp);
  // Serialized samples carry their encapsulation header: one that the data representation QoS
  // does not allow (an empty list allows XCDR1), or a payload of 1 to 3 bytes, is BadParameter
  // with a text naming the header; an empty payload is written as it is.
  //
  // A dynamic-data sample, serialized in the first representation of the QoS that is not XML
  // (Error "No supported DataRepresentationId found in QoS policy" when there is none). A
  // sample of another type than the writer's (by type identifier, else by name) is
  // BadParameter with a text naming both types; nothing is recorded or sent then.
  infrastructure::DdsResult<void> write(const xtypes::DynamicData& sample,
                                        const types::InstanceHandle& handle);
  // A loan: a pooled change whose owned buffer holds at least `capacity` bytes, for the caller
  // to serialize a whole sample into (OutOfResources when it cannot be had). The commit takes
  // it back in every case and writes its first `length` bytes (BadParameter above the
  // buffer's capacity, before any other check).
  infrastructure::DdsResult<CacheChange> prepare_serialized_write(std::size_t capacity);
  infrastructure::DdsResult<void> commit_serialized_write(CacheChange change, std::size_t length);

  // Instances of serialized samples (data_writer_instances.cpp). Register, unregister and
  // dispose first check the writer as a write does and take the participant's time; a keyless
  // type or empty data has no instance: register answers the nil handle, unregister and dispose
  // succeed and send nothing. A given handle that is not nil and not the instance's is
  // PreconditionNotMet; the by-handle forms refuse the nil handle and a handle without record
  // with BadParameter.
  //
  // The instance of the sample's key, Registered again when it was unregistered or disposed
  // (OutOfResources for a new one beyond max_instances). Sends nothing.
  infrastructure::DdsResult<types::InstanceHandle> register_instance(
      std::span<const std::uint8_t> data);
  // Sends NotAliveUnregistered (NotAliveDisposedUnregistered when the QoS autodisposes) with
  // a key-only payload. BadParameter for a key without record or one already unregistered.
  infrastructure::DdsResult<void> unregister_instance(
      std::span<const std::uint8_t> data, const types::InstanceHandle& handle = types::HANDLE_NIL);
  infrastructure::DdsResult<void> unregister_instance_by_handle(
      const types::InstanceHandle& handle);
  // Sends NotAliveDisposed with a key-only payload; a disposed instance sends nothing again.
  // BadParameter for a key without record.
  infrastructure::DdsResult<void> dispose(std::span<const std::uint8_t> data,
                                          const types::InstanceHandle& handle = types::HANDLE_NIL);
  infrastructure::DdsResult<void> dispose_by_handle(const types::InstanceHandle& handle);
  // The handle the sample's key is recorded under, else nil. Also on a deleted or disabled
  // writer.
  infrastructure::DdsResult<types::InstanceHandle> lookup_instance(
      std::span<const std::uint8_t> data) const;
  // The serialized key (without encapsulation header) of a recorded instance, whatever its
  // state; BadParameter for another handle. Also on a deleted writer.
  infrastructure::DdsResult<serialize::SharedBytes> get_key_value(
      const types::InstanceHandle& handle) const;
  // The recorded state of an instance; none without a record.
  std::optional<WriterInstanceState> instance_state(const types::InstanceHandle& handle) const;

  // QoS, liveliness, acknowledgements and matched subscriptions (data_writer_qos.cpp,
  // data_writer_matching.cpp).
  //
  // Replaces the QoS: PreconditionNotMet for a builtin writer, Unsupported and
  // InconsistentPolicy as enabling refuses, and once enabled ImmutablePolicy for a change of a
  // policy the writer keeps (`check_writer_qos_change`). An enabled writer announces the new
  // QoS (that announcement's error is answered, the QoS stays stored); a writer not enabled
  // only stores it, for its enabling to announce, and makes its history again for it (nothing
  // was written to it yet). An enabled writer is checked, stored and announced under the
  // enable lock, whether its RTPS writer lives or not. A changed deadline period takes effect at
  // once: the deadline monitor is made anew for the registered instances (none for an
  // infinite period).
  infrastructure::DdsResult<void> set_qos(infrastructure::qos::DataWriterQos qos);
  // NotEnabled before enabling. Automatic: nothing. ManualByParticipant: the participant asserts
  // its liveliness (one participant message). ManualByTopic: the RTPS writer asserts this
  // writer's, Error "Failed to assert writer liveliness" when it could not.
  infrastructure::DdsResult<void> assert_liveliness();
  // Waits up to `max_wait` until every matched reliable reader acknowledged every change:
  // NotEnabled before enabling, Timeout when the time runs out. A best-effort writer never
  // waits.
  infrastructure::DdsResult<void> wait_for_acknowledgments(
      const infrastructure::Duration& max_wait);
  // The matched remote readers' handles, in the RTPS writer's order; NotEnabled before
  // enabling.
  infrastructure::DdsResult<std::vector<types::InstanceHandle>> get_matched_subscriptions() const;
  // What the RTPS writer holds of a matched reader; BadParameter for a handle that is not one.
  infrastructure::DdsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData>
  get_matched_subscription_data(const types::InstanceHandle& subscription) const;

  // Status events and getters (data_writer_dispatch.cpp, data_writer_statuses.cpp). An event
  // is a status kind and a payload of the kind's status record (none for LIVELINESS_LOST):
  // OFFERED_DEADLINE_MISSED, OFFERED_INCOMPATIBLE_TYPE, OFFERED_INCOMPATIBLE_QOS,
  // LIVELINESS_LOST or PUBLICATION_MATCHED; INCONSISTENT_TOPIC goes to the topic; anything
  // else, or a payload of another type, is BadParameter and changes nothing. The writer keeps
  // its own counts (of a payload it takes only the handles, the policies and the matched
  // change), sets the status bit on its, its publisher's and its participant's status
  // conditions, and, when its mask holds the kind, calls the listeners of writer, publisher and
  // participant in that order (OFFERED_INCOMPATIBLE_TYPE has none); once one of them was
  // called the change counts start again from 0. The bit stays set until the status is read.
  using StatusSnapshot = rtps::entities::endpoint::StatusSnapshot;
  infrastructure::DdsResult<void> on_status_event(std::uint32_t kind, StatusSnapshot payload);
  // How the RTPS side and the deadline monitor deliver events: once the thread's deferred-call
  // scope (if any) is released, inside the guarded invocation. Dropped once the writer is gone.
  void raise_status(std::uint32_t kind, StatusSnapshot payload);
  // Sets or clears the bit on the writer's, the publisher's and the participant's status
  // conditions; `trigger_status` only on the writer's.
  infrastructure::DdsResult<void> set_status_changed(infrastructure::StatusKind kind, bool on);
  infrastructure::DdsResult<void> trigger_status(infrastructure::StatusKind kind, bool on);
  // The getters: the record, its change counts reset and its bit cleared on the three
  // conditions. AlreadyDeleted once deleted.
  infrastructure::DdsResult<infrastructure::LivelinessLostStatus> get_liveliness_lost_status();
  infrastructure::DdsResult<infrastructure::OfferedDeadlineMissedStatus>
  get_offered_deadline_missed_status();
  infrastructure::DdsResult<infrastructure::OfferedIncompatibleQosStatus>
  get_offered_incompatible_qos_status();
  infrastructure::DdsResult<infrastructure::OfferedIncompatibleTypeStatus>
  get_offered_incompatible_type_status();
  infrastructure::DdsResult<infrastructure::PublicationMatchedStatus>
  get_publication_matched_status();
  // The record with its change counts reset, bits untouched.
  infrastructure::LivelinessLostStatus take_liveliness_lost_status();
  infrastructure::OfferedDeadlineMissedStatus take_offered_deadline_missed_status();
  infrastructure::OfferedIncompatibleQosStatus take_offered_incompatible_qos_status();
  infrastructure::OfferedIncompatibleTypeStatus take_offered_incompatible_type_status();
  infrastructure::PublicationMatchedStatus take_publication_matched_status();

  // Closes the writer's coherent set, if one is open: an empty change (no payload, nil
  // instance, no coherent-set tag) numbered after the set's changes tells readers it is
  // complete. Without an open set it succeeds and writes nothing, also once deleted.
  infrastructure::DdsResult<void> end_coherent_set();
  // The first sequence number of the writer's open coherent set; none when it has none.
  std::optional<types::SequenceNumber> coherent_set_start() const {
    return *coherent_set_start_.lock();
  }

  // The instance a key was registered under, if any.
  std::optional<types::InstanceHandle> lookup_key(const serialize::SharedBytes& key) const;
  // Marks the writer deleted: its deadline monitor stops, its lifespan timer goes, every later
  // operation answers AlreadyDeleted. Called by its publisher.
  void mark_deleted();

  // Application handles, counted explicitly by the C API. The release that takes the count to
  // 0 of an undeleted, non-builtin writer has its publisher retain it.
  void acquire_handle() { application_handles_.fetch_add(1); }
  void release_handle();
  std::int64_t application_handles() const { return application_handles_.load(); }

  // HistoryWriter
  std::optional<infrastructure::Duration> tracked_lifespan() const override;
  utils::timer::TimerCallback lifespan_callback_locked(
      const types::Guid& writer, const infrastructure::Duration& lifespan,
      std::shared_ptr<LifespanTimers> timers) override;

  const std::shared_ptr<HistoryCell>& history() const { return history_; }
  const std::shared_ptr<const xtypes::TypeSupport>& type_support() const { return type_support_; }
  types::InstanceHandle instance_handle() const { return types::InstanceHandle::from_guid(guid_); }
  const types::Guid& guid() const { return guid_; }
  bool is_builtin() const { return builtin_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  bool has_deadline_monitor() const;
  // "DataWriter { guid: .., qos: .., listener: .., mask: .., status_condition: .., self_ref: ..,
  // enabled: .., deleted: .., topic: .., type_support: .., publisher: .., rtps_writer: ..,
  // key_instances: .., instances: .., <the five status records> }".
  std::string debug_string() const;

 private:
  struct InstanceRecord {
    serialize::SharedBytes key;
    infrastructure::Time time;
    WriterInstanceState state = WriterInstanceState::Registered;
  };
  struct Key {
    serialize::SharedBytes bytes;
    types::InstanceHandle handle;
  };

  // The writer's side of the steps it shares with the reader (`infrastructure::EndpointLifecycle`;
  // data_writer_qos.cpp, data_writer_enable.cpp).
  struct LifecycleRules {
    using Endpoint = DataWriter;
    using Qos = infrastructure::qos::DataWriterQos;
    static infrastructure::DdsResult<void> check(const Qos& qos);
    static infrastructure::DdsResult<void> check_change(const Qos& current, const Qos& next);
    // Always made again: nothing is written before enabling.
    static void remake_history(DataWriter& writer, const Qos& current, const Qos& next);
    static bool rtps_endpoint_alive(const DataWriter& writer);
  };
  using Lifecycle = infrastructure::EndpointLifecycle<LifecycleRules>;
  friend Lifecycle;

  explicit DataWriter(DataWriterAttributes attributes);
  // What the history is made from under `qos`.
  HistoryAttributes history_attributes(const infrastructure::qos::DataWriterQos& qos) const;
  infrastructure::DdsResult<void> check_writable() const;
  // The RTPS writer as one write uses it: taken once, so that the write locks the writer's slot
  // once; `stateful` is the writer's stateful form or null.
  struct WriterRef {
    std::shared_ptr<rtps::entities::writer::RtpsWriter> writer;
    rtps::entities::writer::StatefulWriter* stateful = nullptr;
  };
  // The checks of `check_writable`, answering the live writer.
  infrastructure::DdsResult<WriterRef> writable_writer() const;
  infrastructure::DdsResult<infrastructure::Time> current_time() const;
  // The same through `publisher`, which the caller holds (null: it was gone).
  infrastructure::DdsResult<infrastructure::Time> current_time_of(const Publisher* publisher) const;
  infrastructure::DdsResult<std::optional<Key>> compute_instance_key(
      std::span<const std::uint8_t> payload) const;
  // The key of a sample being written. The bytes of a run-time defined type are decoded once,
  // keyless or not, so that a sample no reader could decode is refused (Error with the
  // decoder's text) before anything is recorded or sent; the decoded sample gives the key.
  infrastructure::DdsResult<std::optional<Key>> written_sample_key(
      std::span<const std::uint8_t> payload) const;
  infrastructure::DdsResult<types::InstanceHandle> resolve_instance(
      const std::optional<Key>& key, const std::optional<types::InstanceHandle>& given,
      const infrastructure::Time& timestamp);
  static bool register_again(InstanceRecord& record, const infrastructure::Time& timestamp);
  // As `resolve_instance` for an instance already recorded under `hashed`, the hash of its key,
  // without the key's bytes; none when no instance is recorded so.
  std::optional<infrastructure::DdsResult<types::InstanceHandle>> resolve_recorded_instance(
      const types::InstanceHandle& hashed, const std::optional<types::InstanceHandle>& given,
      const infrastructure::Time& timestamp);
  // The end of both: `given` must name `handle`; the deadline watches the instance.
  infrastructure::DdsResult<types::InstanceHandle> watch_written_instance(
      const types::InstanceHandle& handle, bool registered_now,
      const std::optional<types::InstanceHandle>& given);
  // Numbers and stamps `change` (taken from the pool), tags it with the open coherent set
  // unless `coherent` is false, has `fill` write its payload and adds it to the history.
  infrastructure::DdsResult<types::SequenceNumber> publish_change(
      CacheChange change, const types::InstanceHandle& handle, const types::RtpsTime& source_time,
      rtps::entities::history::ChangeKind kind, FillRef fill, bool coherent = true);
  // The same through `writer`, which the caller holds, under the QoS the caller read; the open
  // set is asked of `held_publisher` when given. The change is a `CacheChange` or a
  // `PooledChange` filled in its pool's slot.
  template <class Change>
  infrastructure::DdsResult<types::SequenceNumber> publish_change_to(
      const std::shared_ptr<rtps::entities::writer::RtpsWriter>& writer,
      const infrastructure::qos::DataWriterQos& qos, Change&& change,
      const types::InstanceHandle& handle, const types::RtpsTime& source_time,
      rtps::entities::history::ChangeKind kind, FillRef fill, bool coherent = true,
      const Publisher* held_publisher = nullptr);
  // While the publisher has a coherent set open: the first change since the writer's set
  // opened starts it, and every change names that start.
  // `held` is the publisher when the caller holds it already; null: reached here.
  void apply_coherent_set(CacheChange& change, const types::SequenceNumber& sn,
                          const Publisher* held = nullptr);
  // What register, unregister and dispose check first: the write's checks and the time,
  // which is the operation's. `refuse_nil` makes a nil handle BadParameter with a bad time.
  infrastructure::DdsResult<infrastructure::Time> instance_operation_time(
      const types::InstanceHandle& handle, bool refuse_nil) const;
  // The handle recorded for a key; none when it has no record.
  std::optional<types::InstanceHandle> recorded_handle(const Key& key) const;
  // Dispose or unregister by sample.
  infrastructure::DdsResult<void> end_instance(std::span<const std::uint8_t> data,
                                               const types::InstanceHandle& handle,
                                               bool unregister);
  // Sends a not-alive change of a recorded instance and only then records its new state, so a
  // refused change leaves the instance as it was. BadParameter without a record.
  infrastructure::DdsResult<void> dispose_known_instance(const serialize::SharedBytes& key,
                                                         const types::InstanceHandle& handle,
                                                         const infrastructure::Time& time);
  infrastructure::DdsResult<void> unregister_known_instance(const serialize::SharedBytes& key,
                                                            const types::InstanceHandle& handle,
                                                            const infrastructure::Time& time);
  // Publishes `kind` for a recorded instance with the key-only payload of `key`.
  infrastructure::DdsResult<void> publish_key_change(rtps::entities::history::ChangeKind kind,
                                                     const serialize::SharedBytes& key,
                                                     const types::InstanceHandle& handle,
                                                     const infrastructure::Time& time);
  // The key-only payload: the key's sample encoded by the type support under the writer's
  // representation.
  infrastructure::DdsResult<serialize::SharedBytes> key_payload(
      const serialize::SharedBytes& key) const;
  infrastructure::DdsResult<void> check_liveliness_logic() const;
  infrastructure::DdsResult<void> assert_liveliness_on_write();
  // The same under a QoS the write read once for all its steps.
  infrastructure::DdsResult<void> check_liveliness_logic(
      const infrastructure::qos::DataWriterQos& qos) const;
  infrastructure::DdsResult<void> assert_liveliness_on_write(
      const infrastructure::qos::DataWriterQos& qos);
  std::optional<infrastructure::Duration> tracked_lifespan(
      const infrastructure::qos::DataWriterQos& qos) const {
    if (is_deleted() || qos.lifespan.duration.is_infinite()) return std::nullopt;
    return qos.lifespan.duration;
  }
  // Tells a stateful RTPS writer, if it lives, that a change was added.
  void notify_all_acked() const;
  static void notify_all_acked(const WriterRef& writer);
  // A monitor of `period` on the writer's behalf (none for an infinite period).
  std::unique_ptr<infrastructure::DeadlineMonitor> make_deadline_monitor(
      const infrastructure::Duration& period);
  // Swaps in a monitor of the new period, watching every registered instance; answers the
  // previous one, for the caller to stop once it holds no lock (a report under way may be
  // writing through this writer).
  std::unique_ptr<infrastructure::DeadlineMonitor> follow_deadline(
      const infrastructure::Duration& period);
  // Whether the RTPS writer has numbered any change.
  bool has_written() const;
  // The dispatch of one kind with a record (see `on_status_event`).
  template <class Status, class Update, class Call>
  infrastructure::DdsResult<void> dispatch_record(infrastructure::StatusKind kind,
                                                  common::Mutexed<Status>& record, Update update,
                                                  Call call, Status (DataWriter::*take)());

  const types::Guid guid_;
  const bool builtin_;
  std::atomic<std::shared_ptr<const infrastructure::qos::DataWriterQos>> qos_;
  std::mutex qos_lock_;
  infrastructure::ListenerSlot<DataWriterListener> listener_;
  infrastructure::StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  const std::weak_ptr<topic::Topic> topic_;
  const std::shared_ptr<const xtypes::TypeSupport> type_support_;
  // The same support when it is a run-time defined type's (cast once: each write asks).
  const xtypes::DynamicTypeSupport* const dynamic_support_;
  // Whether the type has a key, asked once: the support walks the type's members for it.
  const bool keyed_;
  const std::weak_ptr<Publisher> publisher_;
  // The RTPS writer, with its stateful form cast once at enabling: every write tells that one.
  struct RtpsWriterSlot {
    std::weak_ptr<rtps::entities::writer::RtpsWriter> writer;
    rtps::entities::writer::StatefulWriter* stateful = nullptr;
  };
  // The slot in use, read by every write without a lock; null before the first enable. An
  // enable after the RTPS writer's loss sets a new one while writes may still read the old.
  common::KeptPublished<RtpsWriterSlot> rtps_writer_;
  mutable common::Mutexed<std::unordered_map<std::string, types::InstanceHandle>> key_instances_;
  mutable common::Mutexed<std::unordered_map<types::InstanceHandle, InstanceRecord>> instances_;
  // The record the last write found, so that a run of writes to one instance hashes its handle
  // once; records are never erased, so it stays valid. Used only with `instances_` held.
  std::pair<const types::InstanceHandle, InstanceRecord>* last_record_ = nullptr;
  // That record while it is registered, read by writes without `instances_`: a write that finds
  // its handle here has nothing to record. Set with `instances_` held; a dispose or unregister
  // clears it as it takes `instances_`, before anything is sent.
  std::atomic<const std::pair<const types::InstanceHandle, InstanceRecord>*> registered_record_{
      nullptr};
  mutable common::Mutexed<infrastructure::LivelinessLostStatus> liveliness_lost_status_;
  mutable common::Mutexed<infrastructure::OfferedDeadlineMissedStatus>
      offered_deadline_missed_status_;
  mutable common::Mutexed<infrastructure::OfferedIncompatibleQosStatus>
      offered_incompatible_qos_status_;
  mutable common::Mutexed<infrastructure::OfferedIncompatibleTypeStatus>
      offered_incompatible_type_status_;
  mutable common::Mutexed<infrastructure::PublicationMatchedStatus> publication_matched_status_;
  mutable common::Mutexed<std::unique_ptr<infrastructure::DeadlineMonitor>> deadline_monitor_;
  // Whether the slot above holds a monitor, set under its lock: a write without a deadline
  // takes no lock for it.
  std::atomic<bool> deadline_watched_{false};
  std::mutex enable_lock_;
  const std::weak_ptr<utils::timer::TimerHandler> timer_service_;
  const std::shared_ptr<HistoryCell> history_;
  // The history's pool once enabled (no remake replaces it after that): a write takes its
  // change from it without holding the history, which it then holds once, to add the change.
  std::shared_ptr<rtps::entities::history::CacheChangePool> enabled_pool_;
  const std::shared_ptr<rtps::entities::ports::WlpLogic> wlp_;
  const std::shared_ptr<rtps::entities::ports::UserLogic> user_logic_;
  mutable common::Mutexed<std::optional<types::SequenceNumber>> coherent_set_start_;
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::dcps::publication
