#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/small_vector.hpp"
#include "dcps/subscription/last_found.hpp"
#include "infrastructure/sample_state.hpp"
#include "infrastructure/time.hpp"
#include "serialize/shared_bytes.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::subscription {

// What a data reader knows of one instance: its key bytes (empty until learnt; copies share
// them), its instance and view states, how often it came back to life after a dispose and
// after the loss of its writers, and whether a loss of writers waits to be reported by the
// next read or take.
struct InstanceInfo {
  serialize::SharedBytes key;
  infrastructure::InstanceStateKind instance_state =
      infrastructure::InstanceStateKind::ALIVE_INSTANCE_STATE;
  infrastructure::ViewStateKind view_state = infrastructure::ViewStateKind::NEW_VIEW_STATE;
  std::int32_t disposed_generation_count = 0;
  std::int32_t no_writers_generation_count = 0;
  bool pending_notification = false;
};

using InstanceInfoMap = std::unordered_map<types::InstanceHandle, InstanceInfo>;

// The records of the instances one read or take looks at, copied under the reader's lock. As a
// rule there are one or two, so they are kept in place, sorted by handle: no allocation and no
// hashing for the usual take.
class InstanceSnapshot {
 public:
  using Entry = std::pair<types::InstanceHandle, InstanceInfo>;

  // Entries must come in increasing handle order, each handle once.
  void append(const types::InstanceHandle& handle, const InstanceInfo& info) {
    entries_.push_back(Entry{handle, info});
  }
  const InstanceInfo* find(const types::InstanceHandle& handle) const;
  std::size_t size() const { return entries_.size(); }
  const Entry* begin() const { return entries_.begin(); }
  const Entry* end() const { return entries_.end(); }

 private:
  common::SmallVector<Entry, 2> entries_;
};

// The instance records of a reader with an index from key bytes to handles, so that finding an
// instance by its key costs one hash lookup. The record found last is found again without
// hashing its handle: an arrival, its take and the take's bookkeeping name one instance in a
// row. Not locked itself: the reader keeps it behind a mutex.
class InstanceInfoTable {
 public:
  const InstanceInfoMap& infos() const { return infos_; }
  // Inline, the hit on the record found last.
  InstanceInfo* find(const types::InstanceHandle& handle) {
    if (last_.entry != nullptr && last_.entry->first == handle) return &last_.entry->second;
    return find_by_hash(handle);
  }
  // The record of `handle`, made with the initial values when absent.
  InstanceInfo& record_of(const types::InstanceHandle& handle) {
    if (last_.entry != nullptr && last_.entry->first == handle) return last_.entry->second;
    return make_record(handle);
  }
  // Fills an empty key (a filled key never changes).
  void set_key(const types::InstanceHandle& handle, InstanceInfo& info, serialize::SharedBytes key);
  void erase(const types::InstanceHandle& handle);
  // A handle whose record holds exactly `key`; none for empty bytes.
  const types::InstanceHandle* handle_of_key(std::span<const std::uint8_t> key) const;
  // Sets whether the loss of writers of `handle` (whose record is `info`) waits to be reported.
  void set_pending(const types::InstanceHandle& handle, InstanceInfo& info, bool pending);
  // The instances with a report waiting, so that a read need not visit every record to find
  // them.
  const std::unordered_set<types::InstanceHandle>& pending() const { return pending_; }

 private:
  static std::string_view as_text(std::span<const std::uint8_t> bytes);
  using Entry = InstanceInfoMap::value_type;
  InstanceInfo* find_by_hash(const types::InstanceHandle& handle);
  InstanceInfo& make_record(const types::InstanceHandle& handle);

  InstanceInfoMap infos_;
  LastFound<Entry> last_;
  // Key bytes (views into the records' shared keys) to handles; equal keys of two instances
  // both stay.
  std::unordered_multimap<std::string_view, types::InstanceHandle> by_key_;
  std::unordered_set<types::InstanceHandle> pending_;
};

// Names the autopurge timer of one instance: disposed or without writers, of one reader.
struct AutopurgeKey {
  bool no_writers = false;
  types::Guid reader;
  types::InstanceHandle instance;
};

}  // namespace zorvane::dcps::subscription
