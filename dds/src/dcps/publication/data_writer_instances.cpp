// The instances of a data writer: register, unregister and dispose (by sample or by handle),
// lookup and key values. Unregister and dispose send a change of their own, carrying only the
// instance's key.

#include <string>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/write_time_internal.hpp"
#include "dcps/publication/writer_representation_internal.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::Time;
using rtps::entities::history::ChangeKind;
using types::InstanceHandle;

namespace {

// Turns the key bytes into a string so that they can index the key map. The range form keeps the
// full length, zero bytes included, so two keys match only when all their bytes do; the result is
// not meant as readable text.
std::string instance_key_text(const serialize::SharedBytes& key) {
  return std::string(key.view().begin(), key.view().end());
}

// A nil handle counts as "not given" and never conflicts; otherwise the caller's handle must equal
// the instance's.
bool differs_from_given(const InstanceHandle& given, const InstanceHandle& handle) {
  return !given.is_nil() && given != handle;
}

}  // namespace

// The checks shared by register, dispose and unregister, giving the time the operation is stamped
// with. Their order decides which error a caller sees: an unwritable writer is reported before a
// nil handle, and a nil handle before a bad timestamp.
DdsResult<Time> DataWriter::instance_operation_time(const InstanceHandle& handle,
                                                    bool refuse_nil) const {
  auto now = current_time();
  if (!now) return tl::unexpected(now.error());
  if (auto writable = check_writable(); !writable) return tl::unexpected(writable.error());
  if (refuse_nil && handle.is_nil()) return fail(DdsError::Kind::BadParameter);
  if (auto valid = check_timestamp(*now); !valid) return tl::unexpected(valid.error());
  return *now;
}

// Finds a key whatever state its instance is in, since unregister and dispose rewrite the record
// but leave this map's entry in place.
std::optional<InstanceHandle> DataWriter::recorded_handle(const Key& key) const {
  const auto keys = key_instances_.lock();
  const auto found = keys->find(instance_key_text(key.bytes));
  if (found == keys->end()) return std::nullopt;
  return found->second;
}

// Returns the handle of the sample's instance, or HANDLE_NIL, with nothing recorded, when the
// sample yields no key. An instance that was disposed or unregistered becomes Registered again
// under the handle recorded for its key.
DdsResult<InstanceHandle> DataWriter::register_instance(std::span<const std::uint8_t> data) {
  auto now = instance_operation_time(types::HANDLE_NIL, false);
  if (!now) return tl::unexpected(now.error());
  auto key = compute_instance_key(data);
  if (!key) return tl::unexpected(key.error());
  if (!*key) return types::HANDLE_NIL;
  // A handle already recorded for this key wins over the computed one, so the same key keeps one
  // handle.
  const InstanceHandle handle = recorded_handle(**key).value_or((*key)->handle);
  // Refused by the history's instance limit before anything is recorded.
  if (auto room = history_->lock()->register_instance(handle); !room) {
    // With max_instances 2 and two other instances held, a third key leaves here with
    // OutOfResources, and neither map has an entry for it.
    return tl::unexpected(room.error());
  }
  // Held to the end, with the key map's and the monitor's locks taken inside it. Code that holds
  // either of those must not then wait for this one.
  auto records = instances_.lock();
  if (const auto it = records->find(handle);
      it != records->end() && it->second.state == WriterInstanceState::Registered) {
    // Registering twice is harmless: the first registration's time stays and the deadline monitor
    // is not told again.
    return handle;
  }
  (*records)[handle] = InstanceRecord{(*key)->bytes, *now, WriterInstanceState::Registered};
  (*key_instances_.lock())[instance_key_text((*key)->bytes)] = handle;
  if (auto monitor = deadline_monitor_.lock(); *monitor) (*monitor)->register_instance(handle);
  return handle;
}

// The by-sample path of both operations: it finds the instance from the sample's key, checks it
// against the caller's handle, then hands over to the same functions as the by-handle calls.
DdsResult<void> DataWriter::end_instance(std::span<const std::uint8_t> data,
                                         const InstanceHandle& handle, bool unregister) {
  auto now = instance_operation_time(handle, false);
  if (!now) return tl::unexpected(now.error());
  auto key = compute_instance_key(data);
  if (!key) return tl::unexpected(key.error());
  // No key means no instance to end, which counts as success and sends nothing.
  if (!*key) return {};
  const auto recorded = recorded_handle(**key);
  // A dispose names the key's own handle: its lack of a record comes out below.
  if (!recorded && unregister) return fail(DdsError::Kind::BadParameter);
  // For an unrecorded key on a dispose, the computed handle is used. A different non-nil handle
  // from the caller fails with PreconditionNotMet; a nil or equal one goes on to BadParameter from
  // the record lookup.
  const InstanceHandle instance = recorded.value_or((*key)->handle);
  if (differs_from_given(handle, instance)) return fail(DdsError::Kind::PreconditionNotMet);
  return unregister ? unregister_known_instance((*key)->bytes, instance, *now)
                    : dispose_known_instance((*key)->bytes, instance, *now);
}

DdsResult<void> DataWriter::dispose(std::span<const std::uint8_t> data,
                                    const InstanceHandle& handle) {
  return end_instance(data, handle, false);
}

DdsResult<void> DataWriter::unregister_instance(std::span<const std::uint8_t> data,
                                                const InstanceHandle& handle) {
  return end_instance(data, handle, true);
}

DdsResult<void> DataWriter::dispose_by_handle(const InstanceHandle& handle) {
  // Without a sample the handle is the sole way to name the instance, so nil is refused here,
  // while the by-sample calls accept it.
  auto now = instance_operation_time(handle, true);
  if (!now) return tl::unexpected(now.error());
  auto key = get_key_value(handle);
  if (!key) return tl::unexpected(key.error());
  return dispose_known_instance(*key, handle, *now);
}

DdsResult<void> DataWriter::unregister_instance_by_handle(const InstanceHandle& handle) {
  auto now = instance_operation_time(handle, true);
  if (!now) return tl::unexpected(now.error());
  // The key comes from the instance's record, so an unknown handle ends here with BadParameter.
  // The lock is released on return, which is why the record is looked up again below.
  auto key = get_key_value(handle);
  if (!key) return tl::unexpected(key.error());
  return unregister_known_instance(*key, handle, *now);
}

// Takes the instances' lock itself, so the caller must not hold it. Registrations and state
// queries wait until the change has been published.
DdsResult<void> DataWriter::dispose_known_instance(const serialize::SharedBytes& key,
                                                   const InstanceHandle& handle, const Time& time) {
  if (auto logic = check_liveliness_logic(); !logic) return logic;
  // Held to the end: disposes and unregisters of one writer run one after the other.
  auto records = instances_.lock();
  registered_record_.store(nullptr, std::memory_order_release);
  const auto record = records->find(handle);
  if (record == records->end()) return fail(DdsError::Kind::BadParameter);
  // Disposing twice succeeds without sending a second change or moving the recorded time.
  if (record->second.state == WriterInstanceState::Disposed) return {};
  if (auto sent = publish_key_change(ChangeKind::NotAliveDisposed, key, handle, time); !sent) {
    return sent;
  }
  // Reached only once the change was published: a failed send leaves the old state, so the call
  // can be repeated.
  record->second = InstanceRecord{key, time, WriterInstanceState::Disposed};
  if (auto monitor = deadline_monitor_.lock(); *monitor) (*monitor)->unregister_instance(handle);
  return assert_liveliness_on_write();
}

// Unlike a repeated dispose, a second unregister is an error. The record is kept and marked
// Unregistered, so its key can still be read by handle.
DdsResult<void> DataWriter::unregister_known_instance(const serialize::SharedBytes& key,
                                                      const InstanceHandle& handle,
                                                      const Time& time) {
  if (auto logic = check_liveliness_logic(); !logic) return logic;
  auto records = instances_.lock();
  registered_record_.store(nullptr, std::memory_order_release);
  const auto record = records->find(handle);
  // A disposed instance may still be unregistered: its writer lets go of it.
  if (record == records->end() || record->second.state == WriterInstanceState::Unregistered) {
    return fail(DdsError::Kind::BadParameter);
  }
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // With autodispose on, a single change carries both the dispose and the unregister.
  const ChangeKind kind = qos_.load()->writer_data_lifecycle.autodispose_unregistered_instances
                              ? ChangeKind::NotAliveDisposedUnregistered
                              : ChangeKind::NotAliveUnregistered;
  if (auto sent = publish_key_change(kind, key, handle, time); !sent) return sent;
  record->second = InstanceRecord{key, time, WriterInstanceState::Unregistered};
  if (auto monitor = deadline_monitor_.lock(); *monitor) (*monitor)->unregister_instance(handle);
  return assert_liveliness_on_write();
}

// Sends a change whose payload is just the serialized key. The payload is built first, so a key
// that cannot be converted fails before a change is taken from the pool.
DdsResult<void> DataWriter::publish_key_change(ChangeKind kind, const serialize::SharedBytes& key,
                                               const InstanceHandle& handle, const Time& time) {
  auto payload = key_payload(key);
  if (!payload) return tl::unexpected(payload.error());
  // The history's lock lasts for this statement alone and is free again before publishing starts.
  CacheChange change = history_->lock()->take_change();
  const serialize::SharedBytes bytes = std::move(*payload);
  auto published = publish_change(std::move(change), handle, to_rtps_time(time), kind,
                                  [&bytes](std::vector<std::uint8_t>& out) -> DdsResult<void> {
                                    out.assign(bytes.begin(), bytes.end());
                                    return {};
                                  });
  if (!published) return tl::unexpected(published.error());
  notify_all_acked();
  return {};
}

// The recorded key bytes are not sent as they are: they are read into a sample, then written again
// in the representation the current QoS selects.
DdsResult<serialize::SharedBytes> DataWriter::key_payload(const serialize::SharedBytes& key) const {
  auto request = writer_representation(*qos_.load(), type_support_->extensibility());
  if (!request) return tl::unexpected(request.error());
  auto sample = type_support_->deserialize_key(key.view());
  if (!sample) return tl::unexpected(sample.error());
  return type_support_->serialize_key_payload(sample->ref(), *request);
}

// Registers nothing: an unknown key gives HANDLE_NIL as a success, while a sample whose key cannot
// be computed gives an error.
DdsResult<InstanceHandle> DataWriter::lookup_instance(std::span<const std::uint8_t> data) const {
  auto key = compute_instance_key(data);
  if (!key) return tl::unexpected(key.error());
  if (!*key) return types::HANDLE_NIL;
  return recorded_handle(**key).value_or(types::HANDLE_NIL);
}

DdsResult<serialize::SharedBytes> DataWriter::get_key_value(const InstanceHandle& handle) const {
  const auto records = instances_.lock();
  const auto record = records->find(handle);
  if (record == records->end()) return fail(DdsError::Kind::BadParameter);
  return record->second.key;
}

// Empty for a handle that was never registered; an ended instance still reports Disposed or
// Unregistered.
std::optional<WriterInstanceState> DataWriter::instance_state(const InstanceHandle& handle) const {
  const auto records = instances_.lock();
  const auto record = records->find(handle);
  if (record == records->end()) return std::nullopt;
  return record->second.state;
}

}  // namespace zorvane::dcps::publication
