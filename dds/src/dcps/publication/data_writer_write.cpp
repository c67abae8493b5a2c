// The write path of a data writer: checks, the source time, the instance, the pooled change
// and its hand-over to the history, and liveliness.

#include <new>
#include <span>
#include <stdexcept>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/write_time_internal.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/publication/writer_representation_internal.hpp"
#include "dcps/publication/writer_sample_checks_internal.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::Time;
using rtps::entities::history::ChangeKind;
using types::InstanceHandle;

namespace {

// Copies `data` into `out`; OutOfResources when the buffer cannot grow to hold it.
DdsResult<void> copy_payload(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  // Assigning reuses the memory the buffer already has and allocates only when the payload is
  // larger. Both exceptions of a failed growth become a result here, so they do not escape from
  // the write.
  try {
    out.assign(data.begin(), data.end());
  } catch (const std::bad_alloc&) {
    return fail(DdsError::Kind::OutOfResources);
  } catch (const std::length_error&) {
    return fail(DdsError::Kind::OutOfResources);
  }
  return {};
}

}  // namespace

// Writing an unregistered or disposed instance registers it again, so that a later dispose or
// unregister of it is sent; its deadline is watched again too. True when it was not registered.
bool DataWriter::register_again(InstanceRecord& record, const Time& timestamp) {
  // An instance that is already registered keeps its recorded time. The record lives in the
  // instances_ map, so the caller must hold that map's lock.
  if (record.state == WriterInstanceState::Registered) return false;
  record.state = WriterInstanceState::Registered;
  record.time = timestamp;
  return true;
}

// Takes the first usable entry of the QoS list, in the list's order. XML entries are passed over,
// so a list of XML then XCDR gives kXcdr1, and a list of XML alone is an error. An empty list
// stands for XCDR alone.
DdsResult<xtypes::RepresentationRequest> writer_representation(
    const qos::DataWriterQos& qos, serialize::cdr::ExtensibilityKind extensibility) {
  using qos::DataRepresentationId;
  // Read in place: this runs on every write.
  static constexpr DataRepresentationId kDefault[] = {DataRepresentationId::XcdrDataRepresentation};
  const auto& configured = qos.data_representation.value;
  // A view of the QoS's own list, not a copy, so the QoS must outlive the loop.
  const std::span<const DataRepresentationId> list =
      configured.empty() ? std::span<const DataRepresentationId>(kDefault)
                         : std::span<const DataRepresentationId>(configured);
  for (const DataRepresentationId id : list) {
    if (id == DataRepresentationId::XmlDataRepresentation) continue;
    if (id == DataRepresentationId::XcdrDataRepresentation) {
      return xtypes::RepresentationRequest{xtypes::RepresentationRequest::kXcdr1, 0};
    }
    const auto ext = static_cast<std::uint8_t>(extensibility);
    // The extensibility value picks the XCDR2 form and travels along with it: 1 gives
    // kXcdr2Delimited with 1, 0 gives kXcdr2Plain with 0.
    return xtypes::RepresentationRequest{ext == 1 || ext == 2
                                             ? xtypes::RepresentationRequest::kXcdr2Delimited
                                             : xtypes::RepresentationRequest::kXcdr2Plain,
                                         ext};
  }
  return fail_with("No supported DataRepresentationId found in QoS policy");
}

// Drops the reference it obtained, so a passed check does not keep the RTPS writer alive: a caller
// that goes on to use the writer must fetch it again and test that result too.
DdsResult<void> DataWriter::check_writable() const {
  if (auto writer = writable_writer(); !writer) return tl::unexpected(writer.error());
  return {};
}

// Deletion is reported before a missing enable, and that before a missing RTPS writer. The
// returned reference owns the writer, so a caller that keeps it can finish its write even if the
// writer is dropped elsewhere meanwhile.
DdsResult<DataWriter::WriterRef> DataWriter::writable_writer() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  WriterRef ref;
  // An absent slot and a slot whose writer has expired both leave ref.writer empty and end in the
  // same error below.
  if (const RtpsWriterSlot* slot = rtps_writer_.current()) {
    ref.writer = slot->writer.lock();
    ref.stateful = slot->stateful;
  }
  if (!ref.writer) return fail_with("RTPS Writer is not initialized");
  return ref;
}

DdsResult<Time> DataWriter::current_time() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // The temporary from lock() lives until the whole expression ends, so the raw pointer stays
  // valid throughout the call.
  return current_time_of(publisher_.lock().get());
}

// For callers that already hold the publisher: the pointer is borrowed for the call, and null
// means the publisher is gone.
DdsResult<Time> DataWriter::current_time_of(const Publisher* publisher) const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (publisher == nullptr) return fail_with("Publisher reference is invalid or expired");
  return publisher->current_time();
}

DdsResult<void> DataWriter::check_liveliness_logic() const {
  return check_liveliness_logic(*qos_.load());
}

// Lets a write with manual liveliness fail before an instance is recorded or a change published.
// An Automatic writer passes without the liveliness logic.
DdsResult<void> DataWriter::check_liveliness_logic(const qos::DataWriterQos& qos) const {
  const auto kind = qos.liveliness.kind;
  if (kind != qos::LivelinessQosPolicyKind::Automatic && !wlp_) {
    return fail_with("WLP not initialized");
  }
  return {};
}

DdsResult<void> DataWriter::assert_liveliness_on_write() {
  return assert_liveliness_on_write(*qos_.load());
}

// Runs after the change has entered the history, so an error from here does not mean that the
// sample was not published.
DdsResult<void> DataWriter::assert_liveliness_on_write(const qos::DataWriterQos& qos) {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  const auto kind = qos.liveliness.kind;
  if (kind == qos::LivelinessQosPolicyKind::Automatic) return {};
  if (!wlp_) return fail_with("WLP not initialized");
  // The liveliness logic ignores writers it does not follow: their errors say nothing.
  if (kind == qos::LivelinessQosPolicyKind::ManualByParticipant) {
    // Under ManualByParticipant one write speaks for every local writer the logic lists, not just
    // for this one.
    for (const auto& local : wlp_->local_writers()) {
      (void)wlp_->assert_writer_liveliness(local.guid);
    }
    return {};
  }
  // What remains is ManualByTopic, where the write vouches for this writer alone.
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  (void)wlp_->assert_writer_liveliness((*writer)->guid());
  return {};
}

// Success has two forms: a key, or an empty optional when the type is keyless or the payload is
// empty. The sample is decoded in full, and both the key bytes and the handle are taken from that
// one decoded sample. A key that serializes to nothing gives PreconditionNotMet.
DdsResult<std::optional<DataWriter::Key>> DataWriter::compute_instance_key(
    std::span<const std::uint8_t> payload) const {
  if (payload.empty() || !keyed_) return std::optional<Key>{};
  auto sample = type_support_->deserialize(payload, nullptr);
  if (!sample) return tl::unexpected(sample.error());
  auto key = type_support_->serialize_key(sample->ref());
  if (!key) return tl::unexpected(key.error());
  if (key->size() == 0) return fail(DdsError::Kind::PreconditionNotMet);
  return std::optional<Key>(Key{std::move(*key), type_support_->instance_handle(sample->ref())});
}

DdsResult<std::optional<DataWriter::Key>> DataWriter::written_sample_key(
    std::span<const std::uint8_t> payload) const {
  // A keyed type's bytes are decoded for the key anyway: that decode is the check.
  if (dynamic_support_ == nullptr || payload.empty() || keyed_) {
    return compute_instance_key(payload);
  }
  // A keyless type needs no key, so this decode serves only to refuse bytes that do not fit the
  // type before they reach the history.
  if (auto sample = dynamic_support_->deserialize_data(payload); !sample) {
    return tl::unexpected(std::move(sample.error()));
  }
  return std::optional<Key>{};
}

// Finds or creates the instance by the full bytes of its key, then hands over to
// watch_written_instance for the caller's handle and the deadline. Without a key the default
// handle is passed on and nothing is recorded. The locks of the key map, the records and the
// history are taken one after another, never nested.
DdsResult<InstanceHandle> DataWriter::resolve_instance(const std::optional<Key>& key,
                                                       const std::optional<InstanceHandle>& given,
                                                       const Time& timestamp) {
  InstanceHandle handle;
  bool registered_now = false;
  if (key) {
    const std::string bytes(key->bytes.view().begin(), key->bytes.view().end());
    std::optional<InstanceHandle> found;
    {
      // The inner scope releases the key map before the records are locked.
      const auto keys = key_instances_.lock();
      if (const auto it = keys->find(bytes); it != keys->end()) found = it->second;
    }
    if (found) {
      handle = *found;
      auto records = instances_.lock();
      if (const auto it = records->find(handle); it != records->end()) {
        // A known key may belong to an instance that was disposed or unregistered; the answer
        // tells the deadline step whether it has to be watched afresh.
        registered_now = register_again(it->second, timestamp);
      }
    } else {
      handle = key->handle;
      // Refused by the history's instance limit before anything is recorded.
      if (auto room = history_->lock()->register_instance(handle); !room) {
        return tl::unexpected(room.error());
      }
      (*instances_.lock())[handle] = InstanceRecord{key->bytes, timestamp};
      (*key_instances_.lock())[bytes] = handle;
      registered_now = true;
    }
  }
  return watch_written_instance(handle, registered_now, given);
}

// An empty optional means that the instance has no record yet: the caller must then serialize the
// key and go through resolve_instance. Take three writes of a new instance in a row: the first
// returns empty, the second finds the record in the map and remembers it, and the third matches
// without the lock.
std::optional<DdsResult<InstanceHandle>> DataWriter::resolve_recorded_instance(
    const InstanceHandle& hashed, const std::optional<InstanceHandle>& given,
    const Time& timestamp) {
  // A run of writes to one registered instance records nothing: its handle is compared, and
  // the handle of a record never changes.
  if (const auto* registered = registered_record_.load(std::memory_order_acquire);
      registered != nullptr && registered->first == hashed) {
    return watch_written_instance(hashed, false, given);
  }
  bool registered_now = false;
  {
    auto records = instances_.lock();
    // The last record used is compared before the map is searched. It is read and replaced here
    // under the records' lock.
    if (last_record_ == nullptr || last_record_->first != hashed) {
      const auto it = records->find(hashed);
      if (it == records->end()) return std::nullopt;
      last_record_ = &*it;
    }
    registered_now = register_again(last_record_->second, timestamp);
    // Stored only after register_again, so a thread that reads the pointer without the lock also
    // sees the record as Registered.
    registered_record_.store(last_record_, std::memory_order_release);
  }
  return watch_written_instance(hashed, registered_now, given);
}

// A handle given by the caller must be the one the key led to; a missing or nil handle skips the
// comparison. The deadline is touched only after that, so a mismatch does not count as a write for
// the monitor.
DdsResult<InstanceHandle> DataWriter::watch_written_instance(
    const InstanceHandle& handle, bool registered_now, const std::optional<InstanceHandle>& given) {
  if (given && !given->is_nil() && *given != handle) {
    return fail(DdsError::Kind::PreconditionNotMet);
  }
  // The flag spares writers without a deadline the monitor's lock. The pointer is still tested
  // under the lock, because follow_deadline may swap the monitor between the two steps.
  if (!deadline_watched_.load(std::memory_order_acquire)) return handle;
  auto monitor = deadline_monitor_.lock();
  if (*monitor) {
    // No step marks a keyless writer's nil handle as newly registered, so it is registered on
    // every write. Registration comes before the update, so that the monitor knows the instance by
    // then.
    if (registered_now || handle.is_nil()) (*monitor)->register_instance(handle);
    (*monitor)->update_instance(handle);
  }
  return handle;
}

namespace {

// These overloads let one publish template accept both a plain change and a pooled one.
CacheChange& published_change_of(CacheChange& change) { return change; }
CacheChange& published_change_of(rtps::entities::history::PooledChange& change) { return *change; }

}  // namespace

// For callers that hold no reference to the RTPS writer, such as the commit of a loan. It fetches
// the writer and the QoS and passes no held publisher.
DdsResult<types::SequenceNumber> DataWriter::publish_change(CacheChange change,
                                                            const InstanceHandle& handle,
                                                            const types::RtpsTime& source_time,
                                                            ChangeKind kind, FillRef fill,
                                                            bool coherent) {
  auto writer = get_rtps_writer();
  if (!writer) return tl::unexpected(writer.error());
  return publish_change_to(*writer, *qos_.load(), std::move(change), handle, source_time, kind,
                           fill, coherent);
}

// Stamps, fills and stores one change, and returns its sequence number. The caller's shared
// pointer keeps the RTPS writer alive throughout. A failed fill returns before the change reaches
// the history, so a partly written payload is not published.
template <class Change>
DdsResult<types::SequenceNumber> DataWriter::publish_change_to(
    const std::shared_ptr<rtps::entities::writer::RtpsWriter>& held, const qos::DataWriterQos& qos,
    Change&& change, const InstanceHandle& handle, const types::RtpsTime& source_time,
    ChangeKind kind, FillRef fill, bool coherent, const Publisher* held_publisher) {
  rtps::entities::writer::RtpsWriter& writer = *held;
  CacheChange& made = published_change_of(change);
  const types::SequenceNumber sn = writer.next_sequence_number();
  // Must come before the fill, because the reset empties the payload.
  made.reset(kind, writer.guid(), handle, sn, source_time);
  if (coherent) apply_coherent_set(made, sn, held_publisher);
  if (auto filled = fill(made.data_mut()); !filled) return tl::unexpected(filled.error());
  // Follows the fill, so that it works on the final payload.
  made.update_fragmentation(writer.max_message_size(),
                            static_cast<std::uint32_t>(writer.fragment_size()));
  if (auto lifespan = tracked_lifespan(qos)) made.lifespan_duration = *lifespan;
  // After this move `made` must not be used, since it refers into the change handed over.
  // Everything set on the change has to be set above, and only the saved number is returned.
  if (auto added = add_new_change(*history_, std::move(change)); !added) {
    return tl::unexpected(added.error());
  }
  return sn;
}

// Does nothing without a slot or for a writer that is not stateful.
void DataWriter::notify_all_acked() const {
  const RtpsWriterSlot* slot = rtps_writer_.current();
  if (slot == nullptr || !slot->stateful) return;
  notify_all_acked(WriterRef{slot->writer.lock(), slot->stateful});
}

void DataWriter::notify_all_acked(const WriterRef& ref) {
  // The pointer is the live writer's own stateful form.
  if (ref.writer && ref.stateful) ref.stateful->notify_all_acked_after_write();
}

// Only adds the publisher's current time; the checks on the sample and the write itself are in
// write_w_timestamp.
DdsResult<void> DataWriter::write(std::span<const std::uint8_t> data,
                                  std::optional<InstanceHandle> handle) {
  auto now = current_time();
  if (!now) return tl::unexpected(now.error());
  return write_w_timestamp(data, handle, *now);
}

// The checks that can refuse the sample without a trace come first, since resolve_instance may
// record a new instance. The time, the encapsulation, the liveliness logic and the decoded key are
// therefore settled before it.
DdsResult<void> DataWriter::write_w_timestamp(std::span<const std::uint8_t> data,
                                              std::optional<InstanceHandle> handle,
                                              const Time& timestamp) {
  auto writer = writable_writer();
  if (!writer) return tl::unexpected(writer.error());
  if (auto valid = check_timestamp(timestamp); !valid) return valid;
  // Read once for every step of the write.
  const auto qos = qos_.load();
  if (auto encapsulated = check_encapsulation(*qos, data); !encapsulated) return encapsulated;
  if (auto logic = check_liveliness_logic(*qos); !logic) return logic;
  auto key = written_sample_key(data);
  if (!key) return tl::unexpected(key.error());
  auto instance = resolve_instance(*key, handle, timestamp);
  if (!instance) return tl::unexpected(instance.error());
  // Enabled, as checked: the pool is there and is the history's.
  // Filled in the pool's slot and shared from there, never moved.
  auto change = enabled_pool_->take_pooled();
  // The fill runs inside this call, so the caller's bytes need to stay valid only until the write
  // returns.
  auto published =
      publish_change_to(writer->writer, *qos, std::move(change), *instance, to_rtps_time(timestamp),
                        ChangeKind::Alive,
                        [data](std::vector<std::uint8_t>& out) { return copy_payload(data, out); });
  if (!published) return tl::unexpected(published.error());
  notify_all_acked(*writer);
  return assert_liveliness_on_write(*qos);
}

// Serializes the sample itself, straight into the pooled change, in the representation chosen from
// the QoS. A nil handle means that the caller names no instance.
DdsResult<void> DataWriter::write(const xtypes::DynamicData& sample, const InstanceHandle& handle) {
  // Held for the write: its time and its open coherent set are read through this one hold.
  const std::shared_ptr<Publisher> publisher = publisher_.lock();
  auto now = current_time_of(publisher.get());
  if (!now) return tl::unexpected(now.error());
  auto writer = writable_writer();
  if (!writer) return tl::unexpected(writer.error());
  if (auto valid = check_timestamp(*now); !valid) return valid;
  // A sample made from the writer's own support has its type: nothing to compare.
  if (dynamic_support_ == nullptr || sample.dynamic_type() != dynamic_support_->dynamic_type()) {
    if (auto same = check_sample_type(*type_support_, dynamic_support_, sample); !same) {
      return same;
    }
  }
  // Read once for every step of the write.
  const auto qos = qos_.load();
  // Chosen before the instance is resolved, so a QoS without a usable representation fails without
  // registering anything.
  auto request = writer_representation(*qos, type_support_->extensibility());
  if (!request) return tl::unexpected(request.error());
  const bool automatic = qos->liveliness.kind == qos::LivelinessQosPolicyKind::Automatic;
  if (!automatic) {
    if (auto logic = check_liveliness_logic(*qos); !logic) return logic;
  }
  const AnyValueRef ref(sample);
  // Two layers: the optional is empty while the instance is still to be resolved, and the result
  // inside it may be an error. That is why it is tested twice below.
  std::optional<DdsResult<InstanceHandle>> instance;
  InstanceHandle hashed;
  if (keyed_) {
    // An instance written before is found by the hash of its key: the key's own bytes are made
    // for a new instance only.
    hashed = type_support_->instance_handle(ref);
    // A nil hash cannot identify a record, so such a sample takes the path through the full key
    // bytes.
    if (!hashed.is_nil()) instance = resolve_recorded_instance(hashed, handle, *now);
  }
  if (!instance) {
    std::optional<Key> key;
    if (keyed_) {
      auto bytes = type_support_->serialize_key(ref);
      if (!bytes) return tl::unexpected(bytes.error());
      // The hash computed above becomes the new instance's handle, so that the next write of it is
      // found by resolve_recorded_instance.
      key = Key{std::move(*bytes), hashed};
    }
    instance = resolve_instance(key, handle, *now);
  }
  if (!*instance) return tl::unexpected(instance->error());
  // Enabled, as checked: the pool is there and is the history's.
  // Filled in the pool's slot and shared from there, never moved.
  auto change = enabled_pool_->take_pooled();
  const xtypes::RepresentationRequest chosen = *request;
  // The lambda holds references to locals, which is sound because the fill is called before this
  // call returns. The closing arguments make the change part of the coherent set, read through the
  // publisher held since the start.
  auto published = publish_change_to(
      writer->writer, *qos, std::move(change), **instance, to_rtps_time(*now), ChangeKind::Alive,
      [&](std::vector<std::uint8_t>& out) -> DdsResult<void> {
        try {
          return type_support_->serialize_into(ref, out, &chosen);
        } catch (const std::bad_alloc&) {
          return fail(DdsError::Kind::OutOfResources);
        }
      },
      true, publisher.get());
  if (!published) return tl::unexpected(published.error());
  notify_all_acked(*writer);
  // An Automatic writer has nothing to assert. If it was deleted during the write, it falls
  // through to the call below, which reports AlreadyDeleted.
  if (automatic && !is_deleted()) return {};
  return assert_liveliness_on_write(*qos);
}

}  // namespace zorvane::dcps::publication
