// The per-instance state machine every accepted change and every loss of an instance's last
// writer runs through, with the key it learns, the deadline monitor it keeps and the
// autopurge it asks for.

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/instance_keys_internal.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "xtypes/boxed_sample.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::InstanceStateKind;
using rtps::entities::history::CacheChange;

namespace {

serialize::SharedBytes handle_bytes_of(const types::InstanceHandle& handle) {
  return serialize::SharedBytes::copy_of(handle.value);
}

// The key of an instance that a change keeps alive: the key members of its decoded data, or
// the key hash when the data does not decode (or gives no key), so that it is learnt once.
DdsResult<serialize::SharedBytes> alive_key_of(const xtypes::TypeSupport* type_support,
                                               const types::InstanceHandle& handle,
                                               const CacheChange* change) {
  if (handle.is_nil()) return handle_bytes_of(handle);
  if (!change || !type_support) return serialize::SharedBytes();
  auto sample = type_support->deserialize(change->data_payload.bytes(), nullptr);
  if (!sample) return handle_bytes_of(handle);
  if (sample->type() != type_support->type_id()) {
    return infrastructure::fail_with("Type downcast failed");
  }
  auto key = type_support->serialize_key(sample->ref());
  if (!key) return tl::unexpected(std::move(key.error()));
  if (key->empty()) return handle_bytes_of(handle);
  return std::move(*key);
}

// The key of an instance first heard of through a dispose: the key members its key-only
// payload decodes to, else the payload as it came.
serialize::SharedBytes dispose_key_of(const xtypes::TypeSupport* type_support,
                                      const CacheChange& change) {
  const auto payload = change.data_payload.bytes();
  if (type_support && type_support->has_key()) {
    if (auto decoded = decode_key_payload(*type_support, payload);
        decoded && !decoded->key.empty()) {
      return std::move(decoded->key);
    }
  }
  return serialize::SharedBytes::copy_of(payload);
}

}  // namespace

DdsResult<bool> DataReader::update_instance_state(const types::InstanceHandle& instance,
                                                  InstanceStateKind state,
                                                  const CacheChange* change) {
  // Lock order: instance records, then the deadline monitor. With an infinite deadline the
  // monitor's slot is not touched at all (`deadline_watched_`, read under the records' lock).
  auto infos = instance_infos_.lock();
  const bool watched = deadline_watched_.load(std::memory_order_relaxed);
  InstanceInfo& info = infos->record_of(instance);
  const InstanceStateKind previous = info.instance_state;
  const auto changed = [&] { return info.instance_state != previous; };

  if (state == InstanceStateKind::ALIVE_INSTANCE_STATE) {
    if (previous == InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
      ++info.disposed_generation_count;
    } else if (previous == InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
      infos->set_pending(instance, info, false);
      ++info.no_writers_generation_count;
    }
    if (previous != InstanceStateKind::ALIVE_INSTANCE_STATE &&
        (info.disposed_generation_count > 0 || info.no_writers_generation_count > 0)) {
      info.view_state = infrastructure::ViewStateKind::NEW_VIEW_STATE;
    }
    info.instance_state = state;
    if (info.key.empty()) {
      auto key = alive_key_of(type_support_.get(), instance, change);
      if (!key) return tl::unexpected(std::move(key.error()));
      infos->set_key(instance, info, std::move(*key));
    }
    if (watched) {
      auto monitor = deadline_monitor_.lock();
      if (*monitor) (*monitor)->register_instance(instance);
    }
    return changed();
  }

  const bool disposed = state == InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
  if (!disposed && state != InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) return false;
  if (previous != InstanceStateKind::ALIVE_INSTANCE_STATE) return false;
  info.instance_state = state;
  instance_moves_.fetch_add(1, std::memory_order_relaxed);
  if (change && info.key.empty())
    infos->set_key(instance, info, dispose_key_of(type_support_.get(), *change));
  // A keyless topic's one instance stays tracked while it merely has no writers.
  if (watched && (disposed || change || !instance.is_nil())) {
    auto monitor = deadline_monitor_.lock();
    if (*monitor) (*monitor)->unregister_instance(instance);
  }
  if (is_deleted()) return infrastructure::fail(DdsError::Kind::AlreadyDeleted);
  const auto& lifecycle = qos_.load()->reader_data_lifecycle;
  const infrastructure::Duration& delay = disposed ? lifecycle.autopurge_disposed_samples_delay
                                                   : lifecycle.autopurge_nowriter_samples_delay;
  if (!delay.is_infinite()) {
    if (auto scheduled = schedule_autopurge(
            {.no_writers = !disposed, .reader = guid_, .instance = instance}, delay, info);
        !scheduled) {
      return tl::unexpected(std::move(scheduled.error()));
    }
  }
  return changed();
}

}  // namespace zorvane::dcps::subscription
