// The subscriber's data readers: creation, filing, lookup, retention, enabling, and the
// queries of the participant about them.

#include <algorithm>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/reader_qos_rules.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DataReaderQos;

namespace {

constexpr std::uint8_t kReaderWithKeyKind = 0x07;
constexpr std::uint8_t kReaderNoKeyKind = 0x04;

}  // namespace

DdsResult<std::shared_ptr<infrastructure::ParticipantLink>> Subscriber::upgrade_participant()
    const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  // The cast participant shares the link's ownership: alive, it is the link.
  if (auto participant = reader_participant_.lock()) {
    return std::shared_ptr<infrastructure::ParticipantLink>(std::move(participant));
  }
  auto link = participant_link();
  if (!link) return fail_with("Participant reference is invalid or expired");
  return link;
}

DdsResult<std::shared_ptr<ReaderParticipant>> Subscriber::reader_participant() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (auto participant = reader_participant_.lock()) return participant;
  auto link = upgrade_participant();
  if (!link) return tl::unexpected(link.error());
  auto participant = reader_participant_.lock();
  // Cast here only when the link was not alive yet at construction.
  if (!participant) participant = std::dynamic_pointer_cast<ReaderParticipant>(*link);
  if (!participant) return fail_with("Participant reference is invalid or expired");
  return participant;
}

DataReaderQos Subscriber::resolve_datareader_qos(std::optional<DataReaderQos> qos) const {
  if (qos) return std::move(*qos);
  if (auto stored = *default_datareader_qos_.lock()) return std::move(*stored);
  if (auto participant = reader_participant()) {
    if (auto profiled = (*participant)->datareader_qos_from_profile("")) {
      return std::move(*profiled);
    }
  }
  return DataReaderQos{};
}

void Subscriber::set_default_datareader_qos(std::optional<DataReaderQos> qos) {
  *default_datareader_qos_.lock() = std::move(qos);
}

DdsResult<std::shared_ptr<DataReader>> Subscriber::create_datareader(
    const std::shared_ptr<topic::TopicDescription>& topic, std::optional<DataReaderQos> qos,
    std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask) {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (!topic) return fail(DdsError::Kind::BadParameter);
  auto chosen = resolve_datareader_qos(std::move(qos));
  auto participant = reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto support = (*participant)->get_type_support(topic->get_type_name());
  if (!support) {
    return fail_with(
        "Failed to create DataReader: Topic does not belong to the same DomainParticipant as "
        "Subscriber.");
  }
  return create_datareader_internal(std::move(support), topic, std::move(chosen),
                                    std::move(listener), mask, SampleType::ZorvaneData);
}

DdsResult<std::shared_ptr<DataReader>> Subscriber::create_datareader_with_profile(
    const std::shared_ptr<topic::TopicDescription>& topic, std::string_view profile_path,
    std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask) {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  auto participant = reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  auto qos = (*participant)->datareader_qos_from_profile(profile_path);
  if (!qos) return tl::unexpected(qos.error());
  return create_datareader(topic, std::move(*qos), std::move(listener), mask);
}

DdsResult<std::shared_ptr<DataReader>> Subscriber::create_datareader(
    const std::shared_ptr<topic::TopicDescription>& topic,
    std::shared_ptr<const xtypes::TypeSupport> type_support, std::optional<DataReaderQos> qos,
    std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask) {
  if (is_builtin()) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (!topic || !type_support) return fail(DdsError::Kind::BadParameter);
  return create_datareader_internal(std::move(type_support), topic,
                                    resolve_datareader_qos(std::move(qos)), std::move(listener),
                                    mask, SampleType::DynamicData);
}

DdsResult<std::shared_ptr<DataReader>> Subscriber::create_datareader_internal(
    std::shared_ptr<const xtypes::TypeSupport> type_support,
    const std::shared_ptr<topic::TopicDescription>& topic, DataReaderQos qos,
    std::shared_ptr<DataReaderListener> listener, infrastructure::StatusMask mask,
    SampleType sample_type) {
  if (!type_support || !topic) return fail(DdsError::Kind::BadParameter);
  purge_reader_maps();
  if (auto consistent = check_reader_creation(qos); !consistent) {
    return tl::unexpected(consistent.error());
  }
  auto participant = reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  const std::uint8_t kind = type_support->has_key() ? kReaderWithKeyKind : kReaderNoKeyKind;
  types::Guid guid;
  {
    auto bridge = (*participant)->lock_dcps_bridge();
    if (!*bridge) return fail_with("DCPS Bridge is not initialized");
    guid = (*bridge)->rtps_participant()->new_entity_guid(kind);
  }
  auto reader = DataReader::create(
      {.builtin = false,
       .sample_type = sample_type,
       .guid = guid,
       .type_support = std::move(type_support),
       .topic = std::dynamic_pointer_cast<topic::Topic>(topic),
       .content_filtered_topic = std::dynamic_pointer_cast<topic::ContentFilteredTopic>(topic),
       .qos = std::move(qos),
       .listener = std::move(listener),
       .mask = mask,
       .subscriber = weak_from_this(),
       .rtps_reader = nullptr});
  if (!reader) return tl::unexpected(reader.error());

  // Filed before it is enabled: a listener of the match inside the enabling finds it, and a
  // refused enabling takes it out again.
  const std::weak_ptr<DataReader> weak = *reader;
  {
    auto by_name = readers_by_topic_name_.lock();
    auto by_handle = readers_by_topic_handle_.lock();
    (*by_name)[(*reader)->topic_name()].push_back(weak);
    (*by_handle)[topic->instance_handle()].push_back(weak);
  }
  bool enable = false;
  if (check_enabled()) {
    auto group_qos = qos_arc();
    if (!group_qos) {
      unfile(**reader);
      return tl::unexpected(group_qos.error());
    }
    enable = (*group_qos)->entity_factory.autoenable_created_entities;
  }
  if (enable) {
    if (auto enabled = (*reader)->enable(); !enabled) {
      unfile(**reader);
      remove_rtps_reader(**reader);
      return tl::unexpected(enabled.error());
    }
  }
  (*reader)->acquire_handle();
  return reader;
}

DdsResult<std::shared_ptr<DataReader>> Subscriber::lookup_datareader(std::string_view topic_name,
                                                                     SampleType sample_type) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  std::shared_ptr<DataReader> found;
  if (is_builtin()) {
    for (const auto& reader : builtin_readers()) {
      auto topic = reader->get_topic();
      if (topic && (*topic)->get_name() == topic_name && reader->sample_type() == sample_type) {
        found = reader;
        break;
      }
    }
  } else {
    purge_reader_maps();
    auto by_name = readers_by_topic_name_.lock();
    if (auto list = by_name->find(topic_name); list != by_name->end()) {
      for (const auto& weak : list->second) {
        auto reader = weak.lock();
        if (reader && reader->sample_type() == sample_type) {
          found = std::move(reader);
          break;
        }
      }
    }
  }
  if (!found) return fail_with("DataReader not found.");
  found->acquire_handle();
  return found;
}

void Subscriber::retain_dropped_datareader(std::string_view topic_name,
                                           const types::InstanceHandle& topic_handle,
                                           const types::InstanceHandle& reader_handle) {
  auto matches = [&](const std::shared_ptr<DataReader>& reader) {
    return reader && reader->instance_handle() == reader_handle;
  };
  std::shared_ptr<DataReader> found;
  {
    auto by_name = readers_by_topic_name_.lock();
    if (auto list = by_name->find(topic_name); list != by_name->end()) {
      for (const auto& weak : list->second) {
        if (auto reader = weak.lock(); matches(reader)) found = std::move(reader);
        if (found) break;
      }
    }
  }
  if (!found) {
    auto by_handle = readers_by_topic_handle_.lock();
    if (auto list = by_handle->find(topic_handle); list != by_handle->end()) {
      for (const auto& weak : list->second) {
        if (auto reader = weak.lock(); matches(reader)) found = std::move(reader);
        if (found) break;
      }
    }
  }
  if (!found) return;
  auto retained = retained_readers_.lock();
  if (std::find(retained->begin(), retained->end(), found) == retained->end()) {
    retained->push_back(std::move(found));
  }
}

void Subscriber::purge_reader_maps() {
  auto purge = [](auto& map) {
    for (auto entry = map.begin(); entry != map.end();) {
      std::erase_if(entry->second, [](const auto& weak) { return weak.expired(); });
      entry = entry->second.empty() ? map.erase(entry) : std::next(entry);
    }
  };
  auto by_name = readers_by_topic_name_.lock();
  auto by_handle = readers_by_topic_handle_.lock();
  purge(*by_name);
  purge(*by_handle);
}

std::vector<std::shared_ptr<DataReader>> Subscriber::filed_readers() const {
  std::vector<std::shared_ptr<DataReader>> readers;
  auto by_name = readers_by_topic_name_.lock();
  for (const auto& [name, list] : *by_name) {
    for (const auto& weak : list) {
      if (auto reader = weak.lock()) readers.push_back(std::move(reader));
    }
  }
  return readers;
}

void Subscriber::add_builtin_reader(std::shared_ptr<DataReader> reader) {
  builtin_readers_.lock()->push_back(std::move(reader));
}

void Subscriber::mark_builtin_readers_deleted() {
  for (const auto& reader : std::exchange(*builtin_readers_.lock(), {})) reader->mark_deleted();
}

DdsResult<void> Subscriber::enable_contained_entities() {
  // No table lock is held while a reader enables: it takes the bridge lock.
  for (const auto& reader : filed_readers()) {
    if (reader->is_deleted()) continue;
    if (auto enabled = reader->enable(); !enabled) return enabled;
  }
  return {};
}

DdsResult<bool> Subscriber::has_datareaders() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  const auto readers = filed_readers();
  return std::any_of(readers.begin(), readers.end(),
                     [](const auto& reader) { return !reader->is_deleted(); });
}

DdsResult<bool> Subscriber::has_datareader_for_topic(const types::InstanceHandle& topic) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  std::vector<std::shared_ptr<DataReader>> readers;  // released outside the lock
  {
    auto by_handle = readers_by_topic_handle_.lock();
    if (auto list = by_handle->find(topic); list != by_handle->end()) {
      for (const auto& weak : list->second) {
        if (auto reader = weak.lock()) readers.push_back(std::move(reader));
      }
    }
  }
  return std::any_of(readers.begin(), readers.end(),
                     [](const auto& reader) { return !reader->is_deleted(); });
}

DdsResult<bool> Subscriber::contains_entity(const types::InstanceHandle& handle) const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  const auto readers = filed_readers();
  return std::any_of(readers.begin(), readers.end(), [&](const auto& reader) {
    return !reader->is_deleted() && reader->instance_handle() == handle;
  });
}

DdsResult<void> Subscriber::clear_listeners() {
  if (auto cleared = set_listener(nullptr, infrastructure::STATUS_MASK_ALL); !cleared) {
    return cleared;
  }
  for (const auto& reader : filed_readers()) {
    if (reader->is_deleted()) continue;
    if (auto cleared = reader->clear_listener(); !cleared) return cleared;
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
