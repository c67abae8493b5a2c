#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/writer_history_owner.hpp"
#include "rtps/rtps_error.hpp"
#include "rtps/types/entity_id.hpp"
#include "rtps/types/instance_handle.hpp"
#include "rtps/types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// An RTPS writer's store of the changes it can still send or repair, one per sequence number.
// Adding a change starts its first transmission through the participant's user logic, on the
// caller's thread; removing one posts a removed-change command to the participant's sending
// task and does not wait for it.
//
// Not locked itself: the writer keeps it behind its own mutex and every operation is called
// with that mutex held. The user logic runs inside `add_change` with the mutex still held (the
// first transmission of a change is part of the write) and reads the cache through the
// reference it is given.
class WriterHistoryCache {
 public:
  // Past this many changes a built-in history drops its oldest disposal or keyless change
  // before it stores a new one. Live announcements of an instance are never dropped by it.
  static constexpr std::size_t kMaxBuiltinChanges = 2000;

  // An empty cache of the writer `entity_id`. `owner` may be empty.
  WriterHistoryCache(std::weak_ptr<WriterHistoryOwner> owner, types::EntityId entity_id);

  // Stores a user change (replacing one with the same number) and hands it to the user logic
  // when the participant and its logic are there; the logic's error is returned and the change
  // stays stored. Code 200 on a built-in history.
  RtpsResult<void> add_change(history::SharedCacheChange change, RtpsWriter& writer);
  // The same for a built-in history, which keeps only the latest change of each instance (a
  // change with a defined instance handle replaces the older change of that instance, a
  // disposal included) and bounds the rest by `kMaxBuiltinChanges`. A change older than the
  // one stored for its instance is not stored and not sent. Code 200 on a user history.
  RtpsResult<void> add_change_builtin(history::SharedCacheChange change, RtpsWriter& writer);
  // Forgets the change stored under `change`'s number (none is no error) and, with
  // `withdraw`, posts the removed-change command whenever the participant and its sending task
  // are there. A caller that knows no matched reader asks for the change passes false.
  void remove_change(history::SharedCacheChange change, bool withdraw = true);

  // Built-in when the entity kind's upper four bits are 0xC.
  bool is_builtin() const;
  const types::EntityId& entity_id() const { return entity_id_; }
  // In sequence-number order: the first and last keys are the lowest and highest stored.
  const std::map<types::SequenceNumber, history::SharedCacheChange>& changes() const {
    return changes_;
  }
  // The highest number ever added; {0, 0} at first; removal never lowers it.
  types::SequenceNumber max_sequence_number() const { return max_sequence_number_; }

 private:
  using Changes = std::map<types::SequenceNumber, history::SharedCacheChange>;

  void store(history::SharedCacheChange change);
  // Drops the entry and, in a built-in history, its place in the indexes below.
  void erase(Changes::iterator it);
  // Removes the older change of `change`'s instance; false when `change` is the older one.
  bool replace_instance(const history::CacheChange& change);
  void evict_for_bound();
  RtpsResult<void> send_new_change(RtpsWriter& writer);

  std::weak_ptr<WriterHistoryOwner> owner_;
  Changes changes_;
  types::SequenceNumber max_sequence_number_{0, 0};
  // Built-in histories only: the stored change of each instance, and the changes the bound may
  // drop (disposals and keyless changes), oldest first.
  std::unordered_map<types::InstanceHandle, types::SequenceNumber> latest_by_instance_;
  std::set<types::SequenceNumber> evictable_;
  types::EntityId entity_id_;
};

}  // namespace zorvane::rtps::entities::writer
