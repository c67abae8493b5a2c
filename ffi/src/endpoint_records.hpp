#pragma once

// The records behind data writer and data reader handles, and the calls both families share:
// creation and deletion, the listener (its install, replacement, read-back and the call of a C
// callback) and the status getters.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "c_records.hpp"
#include "cells.hpp"
#include "deletion.hpp"
#include "entry.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/status_kind.hpp"

namespace zorvane::dcps::publication {
class DataWriter;
}
namespace zorvane::dcps::subscription {
class DataReader;
}

namespace zorvane::ffi {

class WriterListenerAdapter;
class ReaderListenerAdapter;

// The record of a writer or reader handle: the entity and the adapter of the C listener
// installed last through the handle. Shared: the handle's cell holds it, adapters hold it
// weakly, so a callback that comes once the handle was given back is dropped.
template <class Entity, class Adapter>
struct EndpointRecord {
  using Listener = Adapter;
  explicit EndpointRecord(std::shared_ptr<Entity> entity) : entity(std::move(entity)) {}

  const std::shared_ptr<Entity> entity;
  infrastructure::ListenerSlot<Adapter> listener{nullptr, infrastructure::STATUS_MASK_ALL};
  // Set once the entity was deleted through this handle: its callbacks stop there, also while
  // a callback under way still holds the record.
  std::atomic<bool> closed{false};
};

using DataWriterRecord = EndpointRecord<dcps::publication::DataWriter, WriterListenerAdapter>;
using DataReaderRecord = EndpointRecord<dcps::subscription::DataReader, ReaderListenerAdapter>;
using DataWriterCell = Cell<HandleKind::DataWriter, std::shared_ptr<DataWriterRecord>>;
using DataReaderCell = Cell<HandleKind::DataReader, std::shared_ptr<DataReaderRecord>>;

template <class Entity, class Adapter>
const std::shared_ptr<Entity>& entity_of(
    const std::shared_ptr<EndpointRecord<Entity, Adapter>>& record) {
  return record->entity;
}

// What an adapter keeps: its record (weakly), the C handle to pass and the C record copied at
// its install.
template <class Record, class Handle, class CListener>
class ListenerAdapterBase {
 public:
  ListenerAdapterBase(std::weak_ptr<Record> record, Handle* handle, const CListener& listener)
      : record_(std::move(record)), handle_(handle), listener_(listener) {}
  const CListener& c_listener() const { return listener_; }

  // The C callback `fn` with the handle, `args` and the user data, unless it is NULL or the
  // handle is gone or deleted.
  template <class... Params, class... Args>
  void call(void (*fn)(Handle*, Params...), Args&&... args) const {
    if (fn == nullptr) return;
    const auto held = record_.lock();
    if (!held || held->closed.load(std::memory_order_acquire)) return;
    fn(handle_, std::forward<Args>(args)..., listener_.user_data);
  }
  // The same with the C form of a status record.
  template <class CStatus, class Status>
  void call_with(void (*fn)(Handle*, const CStatus*, void*), const Status& status) const {
    if (fn == nullptr) return;
    const CStatus c_status = to_c(status);
    call(fn, &c_status);
  }

 private:
  std::weak_ptr<Record> record_;
  Handle* handle_;
  CListener listener_;
};

// A listener mask as the entities take it: the defined bits.
inline infrastructure::StatusMask listener_mask(std::uint32_t mask) {
  return infrastructure::StatusMask{mask & infrastructure::STATUS_MASK_ALL.to_bits()};
}

// The body of an operation on the entity of a writer or reader handle.
template <class CellType, class Handle, class Body>
std::int32_t on_endpoint(Handle* handle, std::string_view name,
                         std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<CellType>(handle, name, outputs, [&](const auto& record) -> std::int32_t {
    return body(*record->entity);
  });
}

template <class Body>
std::int32_t on_writer(ZorvaneDataWriter* writer, std::initializer_list<Required> outputs,
                       Body&& body) {
  return on_endpoint<DataWriterCell>(writer, "writer", outputs, std::forward<Body>(body));
}
template <class Body>
std::int32_t on_reader(ZorvaneDataReader* reader, std::initializer_list<Required> outputs,
                       Body&& body) {
  return on_endpoint<DataReaderCell>(reader, "reader", outputs, std::forward<Body>(body));
}

// A status getter: the C record written only when the entity answered.
template <class CellType, class Handle, class CStatus, class Get>
std::int32_t get_endpoint_status(Handle* handle, std::string_view name, CStatus* status_out,
                                 Get&& get) {
  return on_endpoint<CellType>(handle, name, {{status_out, "status_out"}}, [&](auto& entity) {
    auto status = get(entity);
    if (status) *status_out = to_c(*status);
    return to_return_code(status);
  });
}

// The install of a creation's listener: the entity takes the adapter, the handle's slot keeps
// it, then `replay` (entity, adapter) hands over the statuses the entity already has.
template <class Record, class Handle, class CListener, class Replay>
std::int32_t install_endpoint_listener(const std::shared_ptr<Record>& record, Handle* handle,
                                       const CListener& listener, std::uint32_t mask,
                                       Replay&& replay) {
  auto adapter = std::make_shared<typename Record::Listener>(record, handle, listener);
  if (auto set = record->entity->set_listener(adapter, listener_mask(mask)); !set) {
    return error_to_return_code(set.error());
  }
  record->listener.replace(adapter, listener_mask(mask));
  replay(*record->entity, *adapter);
  return ZorvaneOk;
}

// Deletes the entity through `remove` (entity) as every entity handle is deleted
// (`delete_handle`); once that succeeded the handle's listener is closed, so no callback
// reaches the C program after the call returned 0. A refused deletion leaves it as it was.
template <class CellType, class Handle, class Remove>
std::int32_t delete_endpoint(Handle* handle, Remove&& remove) {
  return delete_handle<CellType>(handle, [&](const auto& entity) {
    auto removed = remove(entity);
    if (removed) open<CellType>(handle)->value->closed.store(true, std::memory_order_release);
    return removed;
  });
}

// Creates an entity through `create` () and its handle. With a listener, `install` (record,
// handle) puts it in place; when that fails the new entity is deleted again through `remove`
// (entity) rather than left in its parent, and the install's code is answered.
template <class CellType, class Handle, class Create, class Install, class Remove>
std::int32_t create_endpoint(Handle** out, bool with_listener, Create&& create, Install&& install,
                             Remove&& remove) {
  auto created = create();
  if (!created) return error_to_return_code(created.error());
  using Record = typename decltype(CellType::value)::element_type;
  auto record = std::make_shared<Record>(std::move(*created));
  auto* cell = new CellType(record);
  auto* handle = reinterpret_cast<Handle*>(cell);
  if (with_listener) {
    if (const std::int32_t code = install(record, handle)) {
      (void)remove(record->entity);
      record->entity->release_handle();
      free_cell(cell);
      return code;
    }
  }
  *out = handle;
  return ZorvaneOk;
}

// Gives the entity the adapter of `listener` (none for NULL) with `mask`; only when it took
// it does the handle's slot keep the adapter.
template <class CellType, class Handle, class CListener>
std::int32_t set_endpoint_listener(Handle* handle, std::string_view name, const CListener* listener,
                                   std::uint32_t mask) {
  return on_cell<CellType>(handle, name, {}, [&](const auto& record) -> std::int32_t {
    using Adapter = typename std::remove_cvref_t<decltype(*record)>::Listener;
    std::shared_ptr<Adapter> adapter;
    if (listener != nullptr) adapter = std::make_shared<Adapter>(record, handle, *listener);
    if (auto set = record->entity->set_listener(adapter, listener_mask(mask)); !set) {
      return error_to_return_code(set.error());
    }
    record->listener.replace(std::move(adapter), listener_mask(mask));
    return ZorvaneOk;
  });
}

// The C record of the adapter in the handle's slot, all zero without one.
template <class CellType, class Handle, class CListener>
std::int32_t get_endpoint_listener(Handle* handle, std::string_view name, CListener* listener_out) {
  return on_cell<CellType>(handle, name, {{listener_out, "listener_out"}},
                           [&](const auto& record) -> std::int32_t {
                             const auto adapter = record->listener.listener();
                             *listener_out = adapter ? adapter->c_listener() : CListener{};
                             return ZorvaneOk;
                           });
}

}  // namespace zorvane::ffi
