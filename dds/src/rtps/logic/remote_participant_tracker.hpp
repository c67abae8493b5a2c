#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "common/mutexed.hpp"
#include "infrastructure/time.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::logic {

// What the SPDP logic keeps per remote participant it hears from: whether the remote runs on
// this host (once it is known) and the lease it is watched with. Announcements under ever new
// prefixes must not grow it: at most `capacity` remotes are kept, and a new one beyond that
// is refused until one is forgotten. Thread-safe; its lock is always taken alone.
class RemoteParticipantTracker {
 public:
  explicit RemoteParticipantTracker(std::size_t capacity) : capacity_(capacity) {}

  // Makes room for `prefix`; false when it is new and the table is full.
  bool admit(const types::GuidPrefix& prefix);
  // The cached same-host answer of `prefix`, if any.
  std::optional<bool> same_host(const types::GuidPrefix& prefix) const;
  // Caches the answer of an admitted `prefix`, unless one is cached already (the first stays);
  // answers the cached one. Not admitted: nothing is cached and `same_host` is answered.
  bool cache_same_host(const types::GuidPrefix& prefix, bool same_host);
  // Records the lease of an admitted `prefix`; false (nothing recorded) when it is not admitted.
  bool set_lease(const types::GuidPrefix& prefix, infrastructure::Duration lease);
  std::optional<infrastructure::Duration> lease(const types::GuidPrefix& prefix) const;
  // The remote answered our builtin traffic (an ACKNACK or HEARTBEAT of its builtin endpoints);
  // nothing for a prefix not admitted.
  void note_answer(const types::GuidPrefix& prefix);
  // Whether the remote answered since it was admitted; none when it is not admitted.
  std::optional<bool> answered(const types::GuidPrefix& prefix) const;
  // True the first time it is called for an admitted `prefix`: the trimming of its locator
  // lists is reported once per remote, not once per announcement.
  bool first_locator_trim(const types::GuidPrefix& prefix);
  // Drops everything kept for `prefix`; none is no error.
  void forget(const types::GuidPrefix& prefix);

  std::size_t size() const;
  std::size_t capacity() const { return capacity_; }

 private:
  struct Entry {
    std::optional<bool> same_host;
    std::optional<infrastructure::Duration> lease;
    bool answered = false;
    bool locators_trimmed = false;
  };

  // A copy of `member` of the entry of `prefix`; none when it is not admitted.
  template <class T>
  std::optional<T> field(const types::GuidPrefix& prefix, T Entry::*member) const {
    auto entries = entries_.lock();
    const auto found = entries->find(prefix);
    if (found == entries->end()) return std::nullopt;
    return found->second.*member;
  }

  const std::size_t capacity_;
  mutable common::Mutexed<std::map<types::GuidPrefix, Entry>> entries_;
};

}  // namespace zorvane::rtps::logic
