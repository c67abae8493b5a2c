// The publisher's data writers: creation, filing, retention, deletion and the walks over them.

#include <algorithm>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/publication/writer_qos_rules.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using types::InstanceHandle;

namespace {

// Drops the references of writers that are gone, deleted, or (when `handle` is given) the one
// with `handle`; answers whether one with `handle` went.
bool drop_from(std::vector<std::weak_ptr<DataWriter>>& list, const InstanceHandle* handle) {
  // std::erase_if tests each entry once and compacts the list in one pass. Callers hold the lock
  // of the table that owns the list, since the list is changed in place.
  bool found = false;
  std::erase_if(list, [&](const std::weak_ptr<DataWriter>& weak) {
    const auto writer = weak.lock();
    // An expired reference has no handle left to compare, so it goes without counting as found.
    if (!writer) return true;
    const bool match = handle && writer->instance_handle() == *handle;
    // The match is noted before the deleted state is looked at, so a writer already marked deleted
    // but still listed is reported as found.
    found = found || match;
    return match || writer->is_deleted();
  });
  return found;
}

}  // namespace

// Asks `get_participant` first, although its result is used only for its error, so that a refusal
// there reaches the caller unchanged. Only then is the cached, already cast reference tried.
DdsResult<std::shared_ptr<WriterParticipant>> Publisher::writer_participant() const {
  auto participant = get_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto writers = writer_participant_.lock();
  // The participant behind the link implements the writers' interface too; cast here only when
  // the link was not alive yet at construction.
  if (!writers) writers = std::dynamic_pointer_cast<WriterParticipant>(participant_link());
  if (!writers) return fail_with("Participant reference is invalid or expired");
  return writers;
}

DdsResult<infrastructure::Time> Publisher::current_time() const {
  // The link held at construction is the participant itself: alive, it answers as
  // `writer_participant` would, without holding the participant twice.
  if (!is_deleted()) {
    // Falls through when the cached reference has expired or was empty from the start; the slower
    // path below then casts the link again or supplies the exact error.
    if (const auto writers = writer_participant_.lock()) return writers->get_current_time();
  }
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  return (*participant)->get_current_time();
}

void Publisher::set_default_datawriter_qos(std::optional<qos::DataWriterQos> qos) {
  *default_datawriter_qos_.lock() = std::move(qos);
}

// Takes the first source that has a value. It cannot fail: a missing participant or a failed
// profile lookup only moves the choice on to the built-in default.
qos::DataWriterQos Publisher::resolve_datawriter_qos(std::optional<qos::DataWriterQos> qos) const {
  if (qos) return std::move(*qos);
  // The stored value is copied under the lock, and the lock is released at the end of the
  // initialization. The move therefore empties the local copy, and the stored default stays for
  // the next writer.
  if (auto stored = *default_datawriter_qos_.lock()) return std::move(*stored);
  if (auto participant = writer_participant()) {
    if (auto profiled = (*participant)->get_datawriter_qos_from_profile("")) {
      return std::move(*profiled);
    }
  }
  return qos::DataWriterQos{};
}

// Finds the type support by the topic's type name, then leaves the rest to
// `create_datawriter_with_type`. The checks here are repeated there, but they must also come first
// here, because the lookup needs a topic and a live participant.
DdsResult<std::shared_ptr<DataWriter>> Publisher::create_datawriter(
    const std::shared_ptr<topic::Topic>& topic, std::optional<qos::DataWriterQos> qos,
    std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask) {
  if (!topic) return fail(DdsError::Kind::BadParameter);
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto support = (*participant)->get_type_support(topic->get_type_name());
  if (!support) {
    return fail_with(
        "Failed to create DataWriter: Topic does not belong to the same DomainParticipant as "
        "Publisher.");
  }
  return create_datawriter_with_type(topic, std::move(support), std::move(qos), std::move(listener),
                                     mask);
}

// Looks the profile up before anything is checked about the topic, so a bad profile is answered
// even when the topic is null. The QoS found is passed on as an explicit one, so the stored
// default is not consulted.
DdsResult<std::shared_ptr<DataWriter>> Publisher::create_datawriter_with_profile(
    const std::shared_ptr<topic::Topic>& topic, std::string_view profile_path,
    std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto qos = (*participant)->get_datawriter_qos_from_profile(profile_path);
  if (!qos) return tl::unexpected(qos.error());
  return create_datawriter(topic, std::move(*qos), std::move(listener), mask);
}

// Works in four steps: choose and check the QoS, collect what the writer needs from the RTPS
// participant, file the writer, then enable it if required. Errors before the filing leave the
// tables without the new writer.
DdsResult<std::shared_ptr<DataWriter>> Publisher::create_datawriter_with_type(
    const std::shared_ptr<topic::Topic>& topic,
    std::shared_ptr<const xtypes::TypeSupport> type_support, std::optional<qos::DataWriterQos> qos,
    std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask) {
  if (!topic || !type_support) return fail(DdsError::Kind::BadParameter);
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  // Resolved before the consistency check, so a stored or profile default passes the same rules as
  // a QoS given by the caller.
  qos::DataWriterQos chosen = resolve_datawriter_qos(std::move(qos));
  // Each creation sweeps out the entries of destroyed writers, so the tables do not keep growing
  // when writers are dropped and new ones made.
  purge_writer_maps();
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  // From here on the topic the participant answers is used instead of the caller's object, for the
  // writer's attributes as well as for the names and handles it is filed under.
  auto own_topic = (*participant)->lookup_topic_by_guid(*topic);
  if (!own_topic) return tl::unexpected(own_topic.error());
  if (auto consistent = check_writer_consistency(chosen); !consistent) {
    return tl::unexpected(consistent.error());
  }

  // The GUID, the two logic references and the timer service are placeholders until the block
  // below fills them from the RTPS participant.
  DataWriterAttributes attributes{.guid = {},
                                  .type_support = type_support,
                                  .topic = *own_topic,
                                  .qos = std::move(chosen),
                                  .listener = std::move(listener),
                                  .mask = mask,
                                  .publisher = weak_from_this(),
                                  .wlp = nullptr,
                                  .user_logic = nullptr,
                                  .timer_service = {}};
  {
    // The braces end the bridge lock before the writer is created and before a table is locked, as
    // the lock order demands.
    auto bridge = (*participant)->lock_dcps_bridge();
    if (!*bridge) return fail_with("DCPS Bridge is not initialized");
    const auto& rtps_participant = (*bridge)->rtps_participant();
    // The kind passed for the new entity identifier depends on the type: 0x02 when it has a key,
    // 0x03 when it has none.
    attributes.guid = rtps_participant->new_entity_guid(type_support->has_key() ? 0x02 : 0x03);
    attributes.wlp = rtps_participant->wlp_logic();
    attributes.user_logic = rtps_participant->user_logic();
    attributes.timer_service = rtps_participant->services()->timer_service();
  }
  const std::shared_ptr<DataWriter> writer = DataWriter::create(std::move(attributes));
  const std::string topic_name = (*own_topic)->get_name();
  const InstanceHandle topic_handle = (*own_topic)->instance_handle();
  {
    // Both tables are held together so that the writer appears in both or in neither for whoever
    // takes the two locks.
    auto by_name = writers_by_topic_name_.lock();
    auto by_handle = writers_by_topic_handle_.lock();
    // The topic may have been deleted since the lookup. Testing again under the table locks keeps
    // a writer of a deleted topic from being filed; the writer is marked deleted because it
    // already exists.
    if ((*own_topic)->is_deleted()) {
      writer->mark_deleted();
      return fail(DdsError::Kind::AlreadyDeleted);
    }
    (*by_name)[topic_name].push_back(writer);
    (*by_handle)[topic_handle].push_back(writer);
  }
  // Filed before it is enabled, so that a deletion of everything the publisher holds finds a
  // writer whose enabling is under way.
  if (check_enabled()) {
    // An error in reading the publisher's QoS passes through `and_then` and is treated like a
    // failed enabling. With autoenable off the writer stays filed but disabled, and that counts as
    // success.
    auto current = qos_arc();
    auto enabled = current.and_then([&](const auto& publisher_qos) -> DdsResult<void> {
      if (!publisher_qos->entity_factory.autoenable_created_entities) return {};
      return writer->enable();
    });
    if (!enabled) {
      // Its RTPS writer, if the enabling made one, leaves with it.
      if (!delete_datawriter_internal(writer)) {
        unfile(*writer, topic_name, topic_handle);
        writer->mark_deleted();
      }
      return tl::unexpected(enabled.error());
    }
  }
  // Counted only once nothing can fail any more, so a writer given up above has no application
  // handle to release.
  writer->acquire_handle();
  return writer;
}

// Removes only references whose writer is destroyed. A writer marked deleted but still held by
// someone stays listed until `drop_from` passes over it, which is why the walks test `is_deleted`
// too.
void Publisher::purge_writer_maps() {
  auto by_name = writers_by_topic_name_.lock();
  auto by_handle = writers_by_topic_handle_.lock();
  auto purge = [](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      std::erase_if(it->second, [](const std::weak_ptr<DataWriter>& w) { return w.expired(); });
      // `erase` answers the next valid iterator; advancing an erased one would be undefined.
      it = it->second.empty() ? table.erase(it) : std::next(it);
    }
  };
  purge(*by_name);
  purge(*by_handle);
}

// The name table decides whether the writer was filed, and the handle table is then brought into
// line. The two locks are taken one after the other, so for a moment a writer may be missing by
// name and still present by handle.
bool Publisher::unfile(const DataWriter& writer, const std::string& topic_name,
                       const InstanceHandle& topic_handle) {
  const InstanceHandle handle = writer.instance_handle();
  bool found = false;
  {
    auto by_name = writers_by_topic_name_.lock();
    if (const auto entry = by_name->find(topic_name); entry != by_name->end()) {
      found = drop_from(entry->second, &handle);
      // An emptied list is erased at once, so a topic without writers leaves no key behind.
      if (entry->second.empty()) by_name->erase(entry);
    }
  }
  if (!found) return false;
  auto by_handle = writers_by_topic_handle_.lock();
  if (const auto entry = by_handle->find(topic_handle); entry != by_handle->end()) {
    drop_from(entry->second, &handle);
    if (entry->second.empty()) by_handle->erase(entry);
  }
  return true;
}

// The common path of single deletion, deletion of all writers and the undoing of a failed
// creation. It does not test for the builtin publisher, so callers open to the application do that
// first.
DdsResult<void> Publisher::delete_datawriter_internal(const std::shared_ptr<DataWriter>& writer) {
  {
    // Leaves the retained list before anything can fail; `delete_datawriter` puts the writer back
    // when the deletion is refused. The caller's pointer keeps the writer alive meanwhile.
    auto retained = retained_writers_.lock();
    const auto it = std::ranges::find(*retained, writer);
    if (it != retained->end()) retained->erase(it);
  }
  auto parent = writer->get_publisher();
  if (!parent) return tl::unexpected(parent.error());
  if ((*parent)->is_deleted() || is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // Compared by GUID, not by address, and before any change to the bridge or the tables, so a
  // foreign writer keeps its RTPS writer.
  if ((*parent)->guid() != guid()) return fail(DdsError::Kind::PreconditionNotMet);
  auto topic = writer->get_topic();
  if (!topic) return tl::unexpected(topic.error());
  if ((*topic)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  const std::string topic_name = (*topic)->get_name();
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  {
    // The RTPS writer goes first, while the writer is still filed, and the bridge lock ends with
    // this block before `unfile` locks the tables.
    auto bridge = (*participant)->lock_dcps_bridge();
    if (!*bridge) return fail_with("DCPS Bridge is not initialized");
    // Its publication is withdrawn with it; a failure there leaves nothing to undo.
    (void)(*bridge)->rtps_participant()->remove_local_writer(topic_name, writer->guid().entity_id);
  }
  // Of two deletions running at once, only the one that takes the entry out goes on; the other is
  // answered with this error.
  if (!unfile(*writer, topic_name, (*topic)->instance_handle())) {
    return fail_with("DataWriter not found");
  }
  // Marked last, so a refusal further up leaves the writer undeleted and its deletion can be tried
  // again.
  writer->mark_deleted();
  return {};
}

DdsResult<void> Publisher::delete_datawriter(const std::shared_ptr<DataWriter>& writer) {
  if (!writer) return fail(DdsError::Kind::BadParameter);
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return alive;
  auto deleted = delete_datawriter_internal(writer);
  // A refusal may have taken the writer off the retained list, and the tables hold only weak
  // references. Without putting it back, the writer could vanish with the caller's last pointer
  // while its RTPS writer stayed.
  if (!deleted && !writer->is_deleted()) {
    // Only a writer of this publisher stays here until its deletion succeeds.
    auto parent = writer->get_publisher();
    if (parent && (*parent).get() == this) {
      auto retained = retained_writers_.lock();
      if (std::ranges::find(*retained, writer) == retained->end()) retained->push_back(writer);
    }
  }
  return deleted;
}

// The writer must not be null. Being filed is tested on a snapshot, so the name table is unlocked
// again before the retained list is locked.
void Publisher::retain_datawriter(const std::shared_ptr<DataWriter>& writer) {
  if (writer->is_deleted()) return;
  bool filed = false;
  for (const auto& live : live_writers()) filed = filed || live == writer;
  if (!filed) return;
  auto retained = retained_writers_.lock();
  // The search keeps a writer from being listed twice; deletion erases a single entry, and a
  // second one would keep the writer alive.
  if (std::ranges::find(*retained, writer) == retained->end()) retained->push_back(writer);
}

std::size_t Publisher::retained_writer_count() const { return retained_writers_.lock()->size(); }

// Returns strong references copied under the name lock, which is released on return. Callers can
// therefore enable, wait for or delete writers without holding a table, but a writer filed after
// the copy is not visited.
std::vector<std::shared_ptr<DataWriter>> Publisher::live_writers() const {
  std::vector<std::shared_ptr<DataWriter>> live;
  auto by_name = writers_by_topic_name_.lock();
  for (const auto& [name, list] : *by_name) {
    for (const auto& weak : list) {
      if (auto writer = weak.lock(); writer && !writer->is_deleted()) {
        live.push_back(std::move(writer));
      }
    }
  }
  return live;
}

DdsResult<std::vector<std::shared_ptr<DataWriter>>> Publisher::get_all_datawriters() const {
  return live_writers();
}

// Stops at the first failure and answers it; writers enabled before that stay enabled.
DdsResult<void> Publisher::enable_contained_entities() {
  for (const auto& writer : live_writers()) {
    if (auto enabled = writer->enable(); !enabled) return enabled;
  }
  return {};
}

DdsResult<bool> Publisher::has_datawriters() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  // Builtin writers are left out, so they do not count as a reason against deletion.
  return std::ranges::any_of(live_writers(), [](const auto& w) { return !w->is_builtin(); });
}

// Reads the handle table directly and tests each reference, because a list may still hold writers
// that are destroyed or marked deleted.
DdsResult<bool> Publisher::has_datawriter_for_topic(const InstanceHandle& topic) const {
  auto by_handle = writers_by_topic_handle_.lock();
  const auto entry = by_handle->find(topic);
  if (entry == by_handle->end()) return false;
  return std::ranges::any_of(entry->second, [](const std::weak_ptr<DataWriter>& weak) {
    const auto writer = weak.lock();
    return writer && !writer->is_deleted();
  });
}

DdsResult<bool> Publisher::contains_entity(const InstanceHandle& handle) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return std::ranges::any_of(live_writers(),
                             [&](const auto& w) { return w->instance_handle() == handle; });
}

DdsResult<void> Publisher::delete_contained_entities() {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return alive;
  // The walk runs over a snapshot, since each deletion changes the tables. The first refusal ends
  // it, and the writers deleted so far stay deleted.
  for (const auto& writer : live_writers()) {
    if (auto deleted = delete_datawriter_internal(writer); !deleted) return deleted;
  }
  return {};
}

DdsResult<void> Publisher::clear_listeners() {
  if (auto cleared = set_listener(nullptr, infrastructure::STATUS_MASK_ALL); !cleared) {
    return cleared;
  }
  // Failures of single writers are ignored, so one of them does not keep the others from losing
  // their listeners.
  for (const auto& writer : live_writers()) (void)writer->remove_listener();
  return {};
}

// Treats `max_wait` as one budget for all writers: the time each wait took is measured with the
// participant's clock and subtracted before the next writer is asked.
DdsResult<void> Publisher::wait_for_acknowledgments(const infrastructure::Duration& max_wait) {
  if (auto alive = check_deleted(); !alive) return alive;
  auto participant = writer_participant();
  if (!participant) return tl::unexpected(participant.error());
  // Held as signed 64-bit values because the subtractions below can go under zero, which the
  // unsigned nanoseconds of a duration cannot show.
  std::int64_t sec = max_wait.sec;
  std::int64_t nanosec = max_wait.nanosec;
  for (const auto& writer : live_writers()) {
    auto start = (*participant)->get_current_time();
    if (!start) return tl::unexpected(start.error());
    const infrastructure::Duration left{static_cast<std::int32_t>(sec),
                                        static_cast<std::uint32_t>(nanosec)};
    if (auto waited = writer->wait_for_acknowledgments(left); !waited) return waited;
    auto end = (*participant)->get_current_time();
    if (!end) return tl::unexpected(end.error());
    sec -= std::int64_t{end->sec} - start->sec;
    nanosec -= std::int64_t{end->nanosec} - start->nanosec;
    // Borrows from the seconds. With 1 s and 200000000 ns left and a wait of 500000000 ns, the
    // nanoseconds fall to -300000000, and one borrow makes it 0 s and 700000000 ns.
    while (nanosec < 0) {
      nanosec += 1'000'000'000;
      --sec;
    }
    // A remainder of exactly zero is not yet a timeout; the next writer is then asked with a zero
    // duration.
    if (sec < 0) return fail(DdsError::Kind::Timeout);
  }
  return {};
}

}  // namespace zorvane::dcps::publication
