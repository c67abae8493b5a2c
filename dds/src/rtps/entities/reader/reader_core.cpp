/*
 * Takes changes released for a reader into its history cache and tells the reader's listeners
 * about them. A delivery runs in steps: deliver_to_cache or deliver_one_to_cache fills a Delivery
 * under the cache lock, announce_changes then hands the accepted changes to the listeners with no
 * lock of this class held, and result_of turns the Delivery into the answer. The listeners form
 * one published set, read without a lock and replaced whole under a mutex. DATA_AVAILABLE may be
 * put off to the end of a batch, so that a run of changes causes one call.
 */
#include "rtps/entities/reader/reader_core.hpp"

#include <utility>

#include "infrastructure/status_kind.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

template <class T>
std::shared_ptr<common::Mutexed<T>> cell_of(T value) {
  return std::make_shared<common::Mutexed<T>>(std::move(value));
}

// A null callback is accepted: the cell then holds null until `set_listener` fills it.
template <class Callback>
endpoint::ListenerCell<Callback> listener_cell_with(std::shared_ptr<const Callback> callback) {
  auto cell = endpoint::make_listener_cell<Callback>();
  *cell->lock() = std::move(callback);
  return cell;
}

void call_status_listener(std::string_view component, const endpoint::StatusCallback& listener,
                          std::uint32_t kind, endpoint::StatusSnapshot status) {
  utils::notify::call_listener_guarded(component, [&] { listener(kind, std::move(status)); });
}

// The data-available call a batch keeps: `listener` is the reader's status callback.
void announce_to(const void* listener, std::string_view component) {
  // The type was erased to fit a deferred call, so `listener` must be the address of a
  // StatusCallback and not null; `announce_to_listeners` pairs each of these functions with its
  // own kind of owner.
  call_status_listener(component, *static_cast<const endpoint::StatusCallback*>(listener),
                       infrastructure::StatusKind::DATA_AVAILABLE.to_bits(), nullptr);
}

// The same when the reader has events.
void announce_to_events(const void* events, std::string_view component) {
  utils::notify::call_listener_guarded(
      component, [&] { static_cast<const endpoint::ReaderEvents*>(events)->on_data_available(); });
}

}  // namespace

// Members are initialised in the order the header declares them, and this relies on it: the cell
// copies `attributes.status_listener` before `listeners_` moves it away. Swapping the two
// declarations would leave the cell null while the published set has the real listener.
ReaderCore::ReaderCore(std::string_view component, std::string_view debug_name,
                       ReaderAttributes attributes)
    : reader_cache_(std::make_shared<history::ReaderHistoryCacheCell>(attributes.guid.entity_id)),
      guid_(attributes.guid),
      component_(component),
      debug_name_(debug_name),
      unicast_locator_list_(std::move(attributes.unicast_locator_list)),
      multicast_locator_list_(std::move(attributes.multicast_locator_list)),
      status_listener_(listener_cell_with(attributes.status_listener)),
      listeners_(std::make_unique<Listeners>(Listeners{std::move(attributes.status_listener),
                                                       std::move(attributes.change_listener),
                                                       std::move(attributes.events)})),
      qos_(cell_of(std::move(attributes.qos))),
      subscription_matched_status_(cell_of(infrastructure::SubscriptionMatchedStatus{})),
      requested_incompatible_qos_status_(cell_of(infrastructure::RequestedIncompatibleQosStatus{})),
      requested_incompatible_type_status_(
          cell_of(infrastructure::RequestedIncompatibleTypeStatus{})),
      entity_id_(attributes.guid.entity_id),
      topic_kind_(attributes.topic_kind),
      reliability_level_(attributes.reliability_level),
      expects_inline_qos_(attributes.expects_inline_qos),
      max_sample_size_(attributes.max_sample_size) {}

void ReaderCore::set_listener(std::shared_ptr<const endpoint::StatusCallback> listener) {
  // Both released after the lock.
  std::shared_ptr<const endpoint::StatusCallback> previous;
  std::unique_ptr<Listeners> replaced;
  // Dropping the last reference to a listener runs its destructor, which may be foreign code that
  // sets a listener again; under this non-recursive mutex that would deadlock.
  std::lock_guard guard(listeners_mutex_);
  previous = std::exchange(*status_listener_->lock(), listener);
  // The reference stays good through the replacement: the mutex keeps other replacements out, and
  // the old set lives on in `replaced`.
  const Listeners& current = *listeners_.current();
  replaced = listeners_.replace(
      std::make_unique<Listeners>(Listeners{std::move(listener), current.change, current.events}));
}

void ReaderCore::set_change_listener(std::shared_ptr<const endpoint::ChangeCallback> listener) {
  std::unique_ptr<Listeners> replaced;
  std::lock_guard guard(listeners_mutex_);
  // The other two members are carried over from the current set, so it must be read under the
  // mutex; two setters starting from the same old set would lose one of the updates.
  const Listeners& current = *listeners_.current();
  replaced = listeners_.replace(
      std::make_unique<Listeners>(Listeners{current.status, std::move(listener), current.events}));
}

void ReaderCore::set_events(std::shared_ptr<const endpoint::ReaderEvents> events) {
  std::unique_ptr<Listeners> replaced;
  std::lock_guard guard(listeners_mutex_);
  const Listeners& current = *listeners_.current();
  replaced = listeners_.replace(
      std::make_unique<Listeners>(Listeners{current.status, current.change, std::move(events)}));
}

ReaderCore::Listeners ReaderCore::listeners() const {
  // One reference copied where the events serve, instead of two.
  return listeners_.read([](const Listeners* listeners) {
    return listeners->events ? Listeners{nullptr, nullptr, listeners->events} : *listeners;
  });
}

void ReaderCore::notify_status(std::uint32_t kind, endpoint::StatusSnapshot status) {
  // Read from the set itself, since `listeners()` leaves the status listener null when there are
  // events. The copied reference keeps the listener alive through the call even if another thread
  // replaces it meanwhile.
  auto listener = listeners_.read([](const Listeners* listeners) { return listeners->status; });
  if (!listener) return;
  call_status_listener(component_, *listener, kind, std::move(status));
}

void ReaderCore::notify_new_change(history::SharedCacheChange change) {
  announce_to_listeners(listeners(), change);
}

void ReaderCore::announce_to_listeners(const Listeners& current,
                                       history::SharedCacheChange& change) {
  if (const auto* events = current.events.get()) {
    // One call says DATA_AVAILABLE, when it is due, and hands the change on.
    const bool now = !data_available_waits(current.events, &announce_to_events);
    // `now` is false when a batch already holds, or has just taken, the DATA_AVAILABLE call; the
    // change itself is handed on at once either way.
    utils::notify::call_listener_guarded(component_, [&] { events->on_change(change, now); });
    return;
  }
  if (const auto* status = current.status.get()) {
    if (!data_available_waits(current.status, &announce_to)) {
      announce_to(status, component_);
    }
  }
  if (!current.change) return;
  // This is the last use of the change, so it is moved; for `announce_changes` that empties the
  // entry in `accepted`.
  utils::notify::call_listener_guarded(component_, [&] { (*current.change)(std::move(change)); });
}

template <class Owner>
bool ReaderCore::data_available_waits(const std::shared_ptr<const Owner>& owner,
                                      void (*run)(const void*, std::string_view)) {
  // The owner's address is the key a batch knows the call by: of ten changes for one listener in
  // one batch, the first defers the call and the other nine find it Kept.
  const void* target = owner.get();
  // A datagram that waited behind another is part of a burst: one call at the end of the
  // receive batch, after its answers went out, says it for all of the burst, so that a
  // listener that takes what is there takes the burst at once. Otherwise one call at the end of
  // the message's run of DATA says it for the run, and a reply written by the listener does
  // not wait for more. Once a call waits, later changes cost no more than this look.
  using Wait = ports::ReceiveBatch::ListenerWait;
  const Wait wait = ports::ReceiveBatch::listener_wait(target);
  if (wait == Wait::Kept) return true;
  if (wait == Wait::None) return false;
  // Shares the owner, so a listener replaced before the batch ends still exists when the call
  // runs. `run` gets only its address and the component name, nothing of the reader.
  ports::DeferredCall call{run, owner, component_};
  if (wait == Wait::Receive) {
    (void)ports::ReceiveBatch::defer(target, std::move(call), ports::ReceiveBatch::Stage::Listener);
    return true;
  }
  (void)ports::ThreadBatch::defer(target, std::move(call));
  return true;
}

std::string ReaderCore::debug_string() const {
  return std::string(debug_name_) + ": " + types::debug_string(guid_);
}

std::vector<history::SharedCacheChange> ReaderCore::changes() const {
  // The list is built before `cache` unlocks; it shares the changes, so it stays usable while the
  // cache moves on.
  auto cache = reader_cache_->lock();
  return {cache->changes().begin(), cache->changes().end()};
}

RtpsResult<void> ReaderCore::set_datareader_cache(
    std::weak_ptr<history::DataReaderHistoryCell> history) {
  reader_cache_->lock()->set_datareader_cache(std::move(history));
  return {};
}

RtpsResult<void> ReaderCore::set_qos(const infrastructure::qos::DataReaderQos& qos) {
  *qos_->lock() = qos;
  return {};
}

// The temporary lock lasts until the end of the full expression, so the copy is complete before
// another thread can set the QoS.
RtpsResult<infrastructure::qos::DataReaderQos> ReaderCore::get_qos() const { return *qos_->lock(); }

void ReaderCore::writer_unmatched(const types::Guid& writer) {
  // The cache lock is a temporary that ends with this statement. It must not reach into the next
  // one, which may call the status listener.
  reader_cache_->lock()->drop_pending_coherent_set(writer);
  update_subscription_matched(-1, types::InstanceHandle::from_guid(writer));
}

void ReaderCore::deliver_to_cache(std::vector<history::CacheChange> released, Delivery& delivery) {
  if (released.empty()) return;
  auto cache = reader_cache_->lock();
  for (history::CacheChange& change : released) {
    auto added = cache->add_change_to(std::move(change), true, delivery.accepted);
    // Keeps the first failure only, and the loop goes on to the later changes.
    if (!added && !delivery.error) delivery.error = std::move(added.error());
    // Asked after each change, since a refusal must end the run: with 5, 6 and 7 released and 6
    // refused, `accepted` holds 5, `refused_from` is 6 and 7 is not offered. Giving 7 anyway could
    // put it ahead of 6.
    if (const auto refused = cache->refused_from()) {
      delivery.refused_from = *refused;
      break;
    }
  }
}

void ReaderCore::deliver_one_to_cache(history::CacheChange&& change, Delivery& delivery) {
  auto cache = reader_cache_->lock();
  auto added = cache->add_change_to(std::move(change), true, delivery.accepted);
  // Needs no check for an earlier error, as `delivery` comes in empty and holds one change's
  // outcome.
  if (!added) delivery.error = std::move(added.error());
  delivery.refused_from = cache->refused_from();
}

void ReaderCore::announce_changes(Delivery& delivery) {
  if (delivery.accepted.empty()) return;
  // Read once for the delivery; each change is handed on, not copied.
  const Listeners current = listeners();
  // A listener set during this loop is heard from the next delivery on; `current` keeps the old
  // ones alive until the loop ends.
  for (auto& change : delivery.accepted) announce_to_listeners(current, change);
}

// Looks at `error` alone. A refusal for want of room is not in this answer, so a caller that needs
// it reads `refused_from` from the delivery.
RtpsResult<void> ReaderCore::result_of(Delivery&& delivery) {
  if (delivery.error) return tl::unexpected(std::move(*delivery.error));
  return {};
}

}  // namespace zorvane::rtps::entities::reader
