// The deletion of the subscriber's data readers, one or all.

#include <algorithm>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;

// The two tables are locked one after the other, not together, and the answer comes from the name
// table alone.
bool Subscriber::unfile(const DataReader& reader) {
  const auto handle = reader.instance_handle();
  std::vector<std::shared_ptr<DataReader>> seen;  // released outside the locks
  // Drops the dead entries and the reader's; answers whether the reader's was there.
  auto drop_reader = [&](ReaderList& list) {
    // These strong references also pin the live entries: once the expired ones are erased,
    // `weak.lock()` below cannot give null, even if another thread drops its last handle
    // meanwhile.
    for (const auto& weak : list) seen.push_back(weak.lock());
    std::erase_if(list, [](const auto& weak) { return weak.expired(); });
    // Counted after the dead entries went, so only the reader's own removal shows: of three
    // entries, one dead and one the reader's, `alive` is 2 and the final size 1, hence true.
    const auto alive = list.size();
    std::erase_if(list, [&](const auto& weak) { return weak.lock()->instance_handle() == handle; });
    return list.size() < alive;
  };
  bool found = false;
  {
    auto by_name = readers_by_topic_name_.lock();
    if (auto list = by_name->find(reader.topic_name()); list != by_name->end()) {
      found = drop_reader(list->second);
      if (list->second.empty()) by_name->erase(list);
    }
  }
  {
    auto by_handle = readers_by_topic_handle_.lock();
    // Every key is swept rather than one looked up, which also clears dead entries left under
    // other topics.
    for (auto list = by_handle->begin(); list != by_handle->end();) {
      (void)drop_reader(list->second);
      list = list->second.empty() ? by_handle->erase(list) : std::next(list);
    }
  }
  return found;
}

void Subscriber::remove_rtps_reader(const DataReader& reader) const {
  if (!reader.get_rtps_reader()) return;
  auto participant = reader_participant();
  if (!participant) return;
  std::shared_ptr<rtps::entities::participant::RtpsParticipant> rtps_participant;
  {
    auto bridge = (*participant)->lock_dcps_bridge();
    if (!*bridge) return;
    // The shared pointer taken under the lock keeps the RTPS participant alive for the removal
    // after it.
    rtps_participant = (*bridge)->rtps_participant();
  }
  // What the removal reports changes nothing of the deletion.
  (void)rtps_participant->remove_local_reader(reader.topic_name(), reader.guid().entity_id);
}

// Checks come first, then the RTPS reader goes, then the table entries, and the deleted mark is
// set last, so a refusal by a check leaves the reader filed and unmarked. The retained reference
// is dropped before those checks, which is why `delete_datareader` puts it back after a refusal.
DdsResult<void> Subscriber::delete_datareader_internal(const std::shared_ptr<DataReader>& reader) {
  if (utils::notify::in_listener()) return fail(DdsError::Kind::IllegalOperation);
  {
    std::shared_ptr<DataReader> released;  // outlives the lock
    auto retained = retained_readers_.lock();
    auto entry = std::find(retained->begin(), retained->end(), reader);
    if (entry != retained->end()) {
      released = std::move(*entry);
      retained->erase(entry);
    }
  }
  auto parent = reader->get_subscriber();
  if (!parent) return tl::unexpected(parent.error());
  if ((*parent)->is_deleted() || is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if ((*parent)->guid() != guid()) return fail(DdsError::Kind::PreconditionNotMet);
  auto participant = reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  {
    // `remove_rtps_reader` returns silently without a bridge, so its absence is reported here,
    // before anything is taken apart.
    auto bridge = (*participant)->lock_dcps_bridge();
    if (!*bridge) return fail_with("DCPS Bridge is not initialized");
  }
  remove_rtps_reader(*reader);
  if (!unfile(*reader)) return fail_with("DataReader not found");
  reader->mark_deleted();
  return {};
}

DdsResult<void> Subscriber::delete_datareader(const std::shared_ptr<DataReader>& reader) {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return alive;
  if (!reader) return fail(DdsError::Kind::BadParameter);
  auto deleted = delete_datareader_internal(reader);
  if (deleted) return deleted;
  // A refused reader of this subscriber is kept alive until a deletion succeeds; a deleted one,
  // or another subscriber's, is not.
  auto parent = reader->get_subscriber();
  if (!reader->is_deleted() && parent && parent->get() == this) {
    // Searched first, so that repeated refusals keep a single entry.
    auto retained = retained_readers_.lock();
    if (std::find(retained->begin(), retained->end(), reader) == retained->end()) {
      retained->push_back(reader);
    }
  }
  return deleted;
}

DdsResult<void> Subscriber::delete_contained_entities() {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return alive;
  // The loop runs over a separate list of strong references, so unfiling a reader inside it does
  // not disturb the iteration. On a failure, the readers already handled stay deleted and the
  // later ones are left untouched.
  for (const auto& reader : filed_readers()) {
    if (reader->is_deleted()) continue;
    if (auto emptied = reader->delete_contained_entities(); !emptied) return emptied;
    if (auto deleted = delete_datareader_internal(reader); !deleted) return deleted;
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
