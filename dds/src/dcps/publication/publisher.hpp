#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/mutexed.hpp"
#include "infrastructure/group_entity.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}
namespace zorvane::dcps::topic {
class Topic;
}

namespace zorvane::dcps::publication {

class DataWriter;
class DataWriterListener;
class PublisherListener;
class WriterParticipant;

// The publisher of one participant: the group its data writers belong to, with the group QoS,
// listener and life cycle of `GroupEntity`. The participant creates, registers, retains and
// deletes it. It files its writers weakly by topic name and by topic handle, and keeps those
// whose application handles were all released undeleted (`retain_datawriter`) until they are
// deleted.
//
// Lock order: the participant's bridge lock is taken and released before any writer table;
// the name table before the handle table; the retained list alone. No table lock is held
// while a writer is created, enabled or deleted.
class Publisher final
    : public infrastructure::GroupEntity<infrastructure::qos::PublisherQos, PublisherListener>,
      public std::enable_shared_from_this<Publisher> {
 public:
  // A new, disabled publisher whose status condition refers back to it. Never fails.
  static std::shared_ptr<Publisher> create(Attributes attributes);

  infrastructure::DdsResult<void> enable_contained_entities() override;
  // Whether the publisher still has data writers (deletion refuses while it has).
  infrastructure::DdsResult<bool> has_datawriters() const;
  // Whether one of its writers writes the topic with this handle.
  infrastructure::DdsResult<bool> has_datawriter_for_topic(
      const types::InstanceHandle& topic) const;
  // Whether one of its live writers has this handle.
  infrastructure::DdsResult<bool> contains_entity(const types::InstanceHandle& handle) const;
  // Deletes every data writer of the publisher.
  infrastructure::DdsResult<void> delete_contained_entities();
  // No listener and mask 0x7fff, for the publisher and each of its writers.
  infrastructure::DdsResult<void> clear_listeners();
  // Coherent sets opened on the publisher and not closed yet. While one is open, every change
  // its writers make names the first change of the writer's set; each writer closes its own set
  // with `DataWriter::end_coherent_set`. No operation of the application's API opens one yet.
  void open_coherent_set() { coherent_changes_.fetch_add(1, std::memory_order_acq_rel); }
  // Closing more sets than were opened leaves the count at 0.
  void close_coherent_set();
  // True while a coherent set is open.
  bool in_coherent_set() const { return coherent_changes_.load(std::memory_order_acquire) != 0; }

  // Data writers (publisher_writers.cpp). Creation counts one application handle of the
  // writer it answers.
  //
  // A writer of serialized samples, with the type support the participant registered under the
  // topic's type name (none: Error "Failed to create DataWriter: Topic does not belong to the
  // same DomainParticipant as Publisher."). PreconditionNotMet for the builtin publisher,
  // BadParameter for a topic of another participant or a QoS value invalid by itself,
  // InconsistentPolicy for limits against the history, AlreadyDeleted once the topic is deleted.
  // The QoS is the given one, else the stored default, else the default profile's, else the
  // built-in default. The writer is filed, then enabled when the publisher is enabled and its QoS
  // says autoenable; a failed enabling takes it out again (its RTPS writer too) and is answered.
  infrastructure::DdsResult<std::shared_ptr<DataWriter>> create_datawriter(
      const std::shared_ptr<topic::Topic>& topic,
      std::optional<infrastructure::qos::DataWriterQos> qos,
      std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask);
  // The same with the writer QoS of a profile (its lookup failure answered).
  infrastructure::DdsResult<std::shared_ptr<DataWriter>> create_datawriter_with_profile(
      const std::shared_ptr<topic::Topic>& topic, std::string_view profile_path,
      std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask);
  // The same with the caller's type support (a dynamic type's), so without the type-support
  // error.
  infrastructure::DdsResult<std::shared_ptr<DataWriter>> create_datawriter_with_type(
      const std::shared_ptr<topic::Topic>& topic,
      std::shared_ptr<const xtypes::TypeSupport> type_support,
      std::optional<infrastructure::qos::DataWriterQos> qos,
      std::shared_ptr<DataWriterListener> listener, infrastructure::StatusMask mask);
  // Deletes a writer of this publisher: its RTPS writer leaves (its publication withdrawn), it
  // leaves the tables and is marked deleted. PreconditionNotMet for the builtin publisher or a
  // writer of another publisher, AlreadyDeleted for a deleted one, Error "DataWriter not
  // found" for one not filed; a refused writer is retained until a deletion succeeds. The
  // caller's handle is not released.
  infrastructure::DdsResult<void> delete_datawriter(const std::shared_ptr<DataWriter>& writer);
  // Keeps a filed, undeleted writer alive until it is deleted (once); its last application
  // handle was released.
  void retain_datawriter(const std::shared_ptr<DataWriter>& writer);
  // Every live writer, in table order.
  infrastructure::DdsResult<std::vector<std::shared_ptr<DataWriter>>> get_all_datawriters() const;
  // Waits for each writer in turn, with what is left of `max_wait`: Timeout when it runs out.
  infrastructure::DdsResult<void> wait_for_acknowledgments(
      const infrastructure::Duration& max_wait);

  // The QoS new writers get without one; absent clears it.
  void set_default_datawriter_qos(std::optional<infrastructure::qos::DataWriterQos> qos);
  infrastructure::qos::DataWriterQos resolve_datawriter_qos(
      std::optional<infrastructure::qos::DataWriterQos> qos) const;
  // The participant as the writers need it; the errors of `get_participant`.
  infrastructure::DdsResult<std::shared_ptr<WriterParticipant>> writer_participant() const;
  // The participant's clock, with the errors of `writer_participant` and of its
  // `get_current_time`: every write reads it, so the participant is held only for the reading.
  infrastructure::DdsResult<infrastructure::Time> current_time() const;
  // How many writers are retained (a diagnostic).
  std::size_t retained_writer_count() const;

  // "Publisher { guid: .., qos: .., ... }".
  std::string debug_string() const { return debug_form("Publisher", "PublisherListener"); }

 private:
  using WriterList = std::vector<std::weak_ptr<DataWriter>>;

  explicit Publisher(Attributes attributes);
  void retain_in(infrastructure::ParticipantLink& participant) override;
  // Every live writer of the name table, in table order.
  std::vector<std::shared_ptr<DataWriter>> live_writers() const;
  // Drops the entries of writers that are gone, and emptied lists.
  void purge_writer_maps();
  // Takes the writer out of both tables; false when the name table did not have it.
  bool unfile(const DataWriter& writer, const std::string& topic_name,
              const types::InstanceHandle& topic_handle);
  infrastructure::DdsResult<void> delete_datawriter_internal(
      const std::shared_ptr<DataWriter>& writer);

  mutable common::Mutexed<std::unordered_map<std::string, WriterList>> writers_by_topic_name_;
  mutable common::Mutexed<std::unordered_map<types::InstanceHandle, WriterList>>
      writers_by_topic_handle_;
  mutable common::Mutexed<std::vector<std::shared_ptr<DataWriter>>> retained_writers_;
  mutable common::Mutexed<std::optional<infrastructure::qos::DataWriterQos>>
      default_datawriter_qos_;
  // The participant behind the link as its writers see it, cast once: every write asks for it.
  const std::weak_ptr<WriterParticipant> writer_participant_;
  std::atomic<std::uint32_t> coherent_changes_{0};
};

}  // namespace zorvane::dcps::publication
