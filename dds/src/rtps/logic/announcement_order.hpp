#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "types/guid.hpp"
#include "types/guid_prefix.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::logic {

// The number of the last announcement applied for each remote endpoint, per SEDP writer that
// announced it. An update of an endpoint (a QoS change) can overtake the repair of the
// announcement it replaced, which may still be on its way; applied last, that repair would put
// the old QoS back for good, its number being acknowledged already. Entries go with the
// endpoint's withdrawal or the writer's participant, so they never outnumber the endpoints
// known. Thread-safe: one lock, held only inside each call.
class AnnouncementOrder {
 public:
  // Whether `sn` is newer than every announcement of `endpoint` applied from `writer`; if so it
  // becomes the last one applied.
  bool admit(const types::Guid& writer, const types::Guid& endpoint, types::SequenceNumber sn) {
    std::lock_guard lock(mutex_);
    const auto [entry, made] = applied_.try_emplace(Key{endpoint, writer}, sn);
    if (made) return true;
    if (!(entry->second < sn)) return false;
    entry->second = sn;
    return true;
  }
  // Forgets `endpoint`, as announced by any writer.
  void forget_endpoint(const types::Guid& endpoint) {
    std::lock_guard lock(mutex_);
    auto entry = applied_.lower_bound(Key{endpoint, types::Guid{}});
    while (entry != applied_.end() && entry->first.first == endpoint) entry = applied_.erase(entry);
  }
  // Forgets what the writers of participant `prefix` announced.
  void forget_participant(const types::GuidPrefix& prefix) {
    std::lock_guard lock(mutex_);
    std::erase_if(applied_, [&](const auto& entry) { return entry.first.second.prefix == prefix; });
  }

 private:
  // By endpoint first, so that one endpoint's entries are adjacent.
  using Key = std::pair<types::Guid, types::Guid>;
  std::mutex mutex_;
  std::map<Key, types::SequenceNumber> applied_;
};

}  // namespace zorvane::rtps::logic
