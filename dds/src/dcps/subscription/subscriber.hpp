#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutexed.hpp"
// Complete, so that a caller's topic converts to the description readers are made on.
#include "dcps/topic/topic.hpp"
#include "infrastructure/group_entity.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}

namespace zorvane::dcps::subscription {

class DataReader;
class DataReaderListener;
class ReaderParticipant;
class SubscriberListener;
enum class SampleType : std::uint8_t;

// The subscriber of one participant: the group its data readers belong to, with the group QoS,
// listener and life cycle of `GroupEntity`. Every participant has one builtin subscriber,
// enabled at creation, whose QoS cannot change and whose four builtin readers the participant
// makes; the others the participant creates, registers, retains and deletes.
//
// Its application readers are filed weakly by topic name and by topic handle from their
// creation (before they are enabled) to their deletion; it holds strongly the readers whose
// application handles were all released undeleted (`retained`) and the builtin readers. No
// lock of its tables is held while a reader is created, enabled or deleted, nor while a
// listener runs; the participant's bridge lock is never held together with one of them.
class Subscriber final
    : public infrastructure::GroupEntity<infrastructure::qos::SubscriberQos, SubscriberListener>,
      public std::enable_shared_from_this<Subscriber> {
 public:
  // A new, disabled subscriber whose status condition refers back to it. Never fails.
  static std::shared_ptr<Subscriber> create(Attributes attributes);

  infrastructure::DdsResult<void> enable_contained_entities() override;
  // The participant enables its builtin subscriber this way, without the checks of `enable`,
  // so that it counts as enabled while the participant is not.
  void mark_enabled() { set_enabled(); }

  // The presentation of the current QoS: coherent access; ordered access with TOPIC scope
  // (INSTANCE and GROUP answer false).
  infrastructure::DdsResult<bool> coherent_access() const;
  infrastructure::DdsResult<bool> topic_ordered_access() const;

  // Data readers. Creation and lookup count one application handle of the reader they answer.
  //
  // A reader of `topic`, a topic or a content-filtered topic (whose related topic it reads,
  // keeping what passes the filter), with the type support registered under the topic's type
  // name ("Failed to create DataReader: Topic does not belong to the same DomainParticipant as
  // Subscriber." without one). A reader of a content-filtered topic is filed under the related
  // topic's name and the content-filtered topic's handle. The QoS is the given one, else the stored
  // default, else the default profile's, else the built-in default; BadParameter for a value
  // invalid by itself, InconsistentPolicy for an inconsistent one. The reader is filed, then
  // enabled when the subscriber is enabled and its QoS says autoenable; a refused enabling unfiles
  // it again and fails the creation. PreconditionNotMet for the builtin subscriber.
  infrastructure::DdsResult<std::shared_ptr<DataReader>> create_datareader(
      const std::shared_ptr<topic::TopicDescription>& topic,
      std::optional<infrastructure::qos::DataReaderQos> qos,
      std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask);
  // As above with the profile's reader QoS (its lookup failure is answered).
  infrastructure::DdsResult<std::shared_ptr<DataReader>> create_datareader_with_profile(
      const std::shared_ptr<topic::TopicDescription>& topic, std::string_view profile_path,
      std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask);
  // As above with the caller's type support (a dynamic type's), not looked up.
  infrastructure::DdsResult<std::shared_ptr<DataReader>> create_datareader(
      const std::shared_ptr<topic::TopicDescription>& topic,
      std::shared_ptr<const xtypes::TypeSupport> type_support,
      std::optional<infrastructure::qos::DataReaderQos> qos,
      std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask);
  // The steps after the type support and the QoS are known.
  infrastructure::DdsResult<std::shared_ptr<DataReader>> create_datareader_internal(
      std::shared_ptr<const xtypes::TypeSupport> type_support,
      const std::shared_ptr<topic::TopicDescription>& topic, infrastructure::qos::DataReaderQos qos,
      std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask,
      SampleType sample_type);
  infrastructure::qos::DataReaderQos resolve_datareader_qos(
      std::optional<infrastructure::qos::DataReaderQos> qos) const;
  // The stored default reader QoS; absent clears it.
  void set_default_datareader_qos(std::optional<infrastructure::qos::DataReaderQos> qos);
  // Deletes one of its readers: its RTPS reader goes, it is unfiled and marked deleted.
  // IllegalOperation from inside a listener; AlreadyDeleted for a deleted reader;
  // PreconditionNotMet for another subscriber's reader or on the builtin subscriber; Error
  // "DataReader not found" for one not filed. A refused reader of this subscriber is retained
  // until a deletion succeeds. The caller's handle is not released.
  infrastructure::DdsResult<void> delete_datareader(const std::shared_ptr<DataReader>& reader);
  // The deletion itself, without the builtin check and the retention of a refused reader.
  infrastructure::DdsResult<void> delete_datareader_internal(
      const std::shared_ptr<DataReader>& reader);
  // The first reader of that topic name and sample type: among the builtin readers for the
  // builtin subscriber, else among the filed ones; Error "DataReader not found." without one.
  infrastructure::DdsResult<std::shared_ptr<DataReader>> lookup_datareader(
      std::string_view topic_name, SampleType sample_type);
  // Called by a reader whose last application handle was released undeleted: the filed
  // reader with that handle is retained until it is deleted. Nothing for an unknown one.
  void retain_dropped_datareader(std::string_view topic_name,
                                 const types::InstanceHandle& topic_handle,
                                 const types::InstanceHandle& reader_handle);
  // Drops the entries of readers that are gone, and emptied keys.
  void purge_reader_maps();
  // Every filed reader still alive, in topic-name order, each topic's in creation order.
  std::vector<std::shared_ptr<DataReader>> filed_readers() const;
  std::size_t retained_reader_count() const { return retained_readers_.lock()->size(); }

  // The participant's builtin readers, kept by the builtin subscriber.
  void add_builtin_reader(std::shared_ptr<DataReader> reader);
  std::vector<std::shared_ptr<DataReader>> builtin_readers() const {
    return *builtin_readers_.lock();
  }
  // The participant's deletion marks the builtin readers deleted.
  void mark_builtin_readers_deleted();

  // Whether the subscriber still has data readers of the application (deletion refuses while
  // it has).
  infrastructure::DdsResult<bool> has_datareaders() const;
  // Whether one of its readers reads the topic description with this handle.
  infrastructure::DdsResult<bool> has_datareader_for_topic(
      const types::InstanceHandle& topic) const;
  // Whether one of its live readers has this handle.
  infrastructure::DdsResult<bool> contains_entity(const types::InstanceHandle& handle) const;
  // Deletes every data reader of the subscriber; the first failure ends it.
  infrastructure::DdsResult<void> delete_contained_entities();
  // No listener and mask 0x7fff, for the subscriber and each of its readers.
  infrastructure::DdsResult<void> clear_listeners();

  // The participant as readers need it: AlreadyDeleted once the subscriber is deleted, Error
  // "Participant reference is invalid or expired" once the participant is gone.
  infrastructure::DdsResult<std::shared_ptr<ReaderParticipant>> reader_participant() const;
  infrastructure::DdsResult<std::shared_ptr<infrastructure::ParticipantLink>> upgrade_participant()
      const;

  // "Subscriber { guid: .., qos: .., ... }".
  std::string debug_string() const { return debug_form("Subscriber", "SubscriberListener"); }

 private:
  using ReaderList = std::vector<std::weak_ptr<DataReader>>;

  explicit Subscriber(Attributes attributes);
  void retain_in(infrastructure::ParticipantLink& participant) override;
  // Takes the reader out of both tables; false when it was not filed under its topic name.
  bool unfile(const DataReader& reader);
  // Removes the reader's RTPS reader with its announcement, when it has one; without the
  // bridge lock held while the removal waits for deliveries under way.
  void remove_rtps_reader(const DataReader& reader) const;

  mutable common::Mutexed<std::map<std::string, ReaderList, std::less<>>> readers_by_topic_name_;
  mutable common::Mutexed<std::map<types::InstanceHandle, ReaderList>> readers_by_topic_handle_;
  mutable common::Mutexed<std::vector<std::shared_ptr<DataReader>>> builtin_readers_;
  mutable common::Mutexed<std::vector<std::shared_ptr<DataReader>>> retained_readers_;
  mutable common::Mutexed<std::optional<infrastructure::qos::DataReaderQos>>
      default_datareader_qos_;
  // The participant behind the link as its readers see it, cast once: every delivery asks.
  const std::weak_ptr<ReaderParticipant> reader_participant_;
};

}  // namespace zorvane::dcps::subscription
