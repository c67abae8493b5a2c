#pragma once

#include <map>
#include <memory>
#include <utility>

#include "common/mutexed.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {

// What the protocol logic keeps per remote participant; the logic derives its own entry.
class RemoteParticipantState {
 public:
  virtual ~RemoteParticipantState() = default;
};

// The protocol logic's entries per remote participant prefix. The entry of a removed remote
// participant is dropped with it. Safe to use from any thread; entries are released after the
// lock.
class RemoteParticipantStates {
 public:
  using Entry = std::shared_ptr<RemoteParticipantState>;

  // Stores or replaces the entry of `prefix`.
  void insert(const types::GuidPrefix& prefix, Entry entry) {
    Entry replaced;
    auto entries = entries_.lock();
    replaced = std::exchange((*entries)[prefix], std::move(entry));
    entries.unlock();
  }
  Entry find(const types::GuidPrefix& prefix) const {
    auto entries = entries_.lock();
    auto found = entries->find(prefix);
    return found == entries->end() ? nullptr : found->second;
  }
  // Drops the entry of `prefix`; none is no error.
  void remove(const types::GuidPrefix& prefix) {
    Entry removed;
    auto entries = entries_.lock();
    if (auto found = entries->find(prefix); found != entries->end()) {
      removed = std::move(found->second);
      entries->erase(found);
    }
    entries.unlock();
  }

 private:
  mutable common::Mutexed<std::map<types::GuidPrefix, Entry>> entries_;
};

}  // namespace zorvane::rtps::entities::participant
