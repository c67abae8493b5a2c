#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/endpoint_kinds.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::entities::endpoint {

// Best effort (1) or reliable (2), as RTPS numbers them.
enum class ReliabilityKind : std::uint8_t { BestEffort = 1, Reliable = 2 };

// The status struct of a status kind, shared and type-erased; null when a kind carries none.
using StatusSnapshot = std::shared_ptr<const std::any>;
// The snapshot's status struct, or null when there is none or it is of another type.
template <class Status>
const Status* snapshot_as(const StatusSnapshot& snapshot) {
  return snapshot ? std::any_cast<Status>(snapshot.get()) : nullptr;
}
// Installed by the DCPS entity, holding only a weak reference to it: takes a status-kind bit.
using StatusCallback = std::function<void(std::uint32_t kind, StatusSnapshot status)>;
// Installed by the data reader: called for every change the reader delivers.
using ChangeCallback = std::function<void(history::SharedCacheChange change)>;

// What a reader's owner hears of the changes the reader delivers, in place of the status
// callback's DATA_AVAILABLE and of the change callback: plain virtual calls, no type-erased
// snapshot and one call per change. The data reader installs it; the other statuses still go
// to the status callback.
class ReaderEvents {
 public:
  virtual ~ReaderEvents() = default;
  // DATA_AVAILABLE on its own: a batch kept it for the changes announced while it was open.
  virtual void on_data_available() const = 0;
  // A delivered change, in order. `data_available`: DATA_AVAILABLE is said for it first; when
  // false a batch keeps it for later, or already said it.
  virtual void on_change(const history::SharedCacheChange& change, bool data_available) const = 0;
};

// A shared, locked, optional callback; empty means nothing is reported. Lock it only long
// enough to copy the callback out, and call the copy after the lock is released.
template <class Callback>
using ListenerCell = std::shared_ptr<common::Mutexed<std::shared_ptr<const Callback>>>;
using StatusListenerCell = ListenerCell<StatusCallback>;
using ChangeListenerCell = ListenerCell<ChangeCallback>;

template <class Callback>
ListenerCell<Callback> make_listener_cell() {
  return std::make_shared<common::Mutexed<std::shared_ptr<const Callback>>>();
}

// The callback held by the cell, if any, copied out under the cell's lock.
template <class Callback>
std::shared_ptr<const Callback> listener_of(const ListenerCell<Callback>& cell) {
  if (!cell) return nullptr;
  return *cell->lock();
}

// The operations every RTPS endpoint offers; readers and writers extend it. Implementations
// are shared (`std::shared_ptr`) and safe to call from any thread; callbacks are never called
// with one of the endpoint's locks held unless the implementing class says so.
class RtpsEndpoint {
 public:
  virtual ~RtpsEndpoint() = default;

  virtual types::Guid guid() const = 0;
  // Replaces the status listener; the old one is released.
  virtual void set_listener(std::shared_ptr<const StatusCallback> listener) = 0;
  // Calls the status listener, if any, through the guarded listener call.
  virtual void notify_status(std::uint32_t kind, StatusSnapshot status) = 0;
  // Readers replace their change listener; writers release the argument and do nothing else.
  virtual void set_change_listener(std::shared_ptr<const ChangeCallback> listener) = 0;
  // Readers: their own cell; writers: a new, empty cell shared with nothing.
  virtual StatusListenerCell status_listener() const = 0;
  virtual types::TopicKind topic_kind() const = 0;
  virtual ReliabilityKind reliability_level() const = 0;
  virtual std::vector<types::Locator> unicast_locator_list() const = 0;
  virtual std::vector<types::Locator> multicast_locator_list() const = 0;
  // Equals the entity id of `guid`.
  virtual types::EntityId entity_id() const = 0;
};

}  // namespace zorvane::rtps::entities::endpoint
