#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/mutexed.hpp"
#include "rtps/entities/participant/topic_endpoint_table.hpp"
#include "rtps/entities/reader/reader_store.hpp"
#include "rtps/entities/writer/writer_store.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {

using PublicationTable = TopicEndpointTable<zorvane::builtin::topic::PublicationBuiltinTopicData>;
using SubscriptionTable = TopicEndpointTable<zorvane::builtin::topic::SubscriptionBuiltinTopicData>;

// A participant's local user readers and writers, the publications and subscriptions it knows
// per topic (local and remote), and the counter its entity ids come from.
//
// Safe to use from any thread: the stores, the two tables and the counter each have their own
// lock; every operation takes them one after the other, never two at once. Walks over a store
// work on a snapshot and call each endpoint without a store lock, so an endpoint may call back
// into these operations.
class LocalEndpoints {
 public:
  using PublicationRecord = zorvane::builtin::topic::PublicationBuiltinTopicData;
  using SubscriptionRecord = zorvane::builtin::topic::SubscriptionBuiltinTopicData;

  // The next entity id of `kind`: one 3-byte counter for every kind, big-endian, from 00 00 01,
  // FF FF FF wrapping to 00 00 00.
  types::EntityId next_entity_id(std::uint8_t kind);

  // The local endpoints under `topic_name`, stored, removed (the one removed, if any) and looked
  // up by entity id.
  void add_writer(std::string_view topic_name, std::shared_ptr<writer::RtpsWriter> writer) {
    writers_.add_writer(topic_name, std::move(writer));
  }
  void add_reader(std::string_view topic_name, std::shared_ptr<reader::RtpsReader> reader) {
    readers_.add_reader(topic_name, std::move(reader));
  }
  std::shared_ptr<writer::RtpsWriter> remove_writer(std::string_view topic_name,
                                                    const types::EntityId& id) {
    return writers_.remove_writer(topic_name, id);
  }
  std::shared_ptr<reader::RtpsReader> remove_reader(std::string_view topic_name,
                                                    const types::EntityId& id) {
    return readers_.remove_reader(topic_name, id);
  }
  std::shared_ptr<writer::RtpsWriter> writer(const types::EntityId& id) const {
    return writers_.writer(id);
  }
  std::shared_ptr<reader::RtpsReader> reader(const types::EntityId& id) const {
    return readers_.reader(id);
  }
  // The reader with its processing counter raised, while it is stored.
  std::shared_ptr<reader::RtpsReader> reader_for_delivery(const types::EntityId& id) const {
    return readers_.reader_for_delivery(id);
  }
  // Snapshots: every stored endpoint, or those under `topic_name`, in store order.
  std::vector<std::shared_ptr<writer::RtpsWriter>> writers() const { return writers_.writers(); }
  std::vector<std::shared_ptr<reader::RtpsReader>> readers() const { return readers_.readers(); }
  std::vector<std::shared_ptr<writer::RtpsWriter>> writers_on(std::string_view topic_name) const {
    return writers_.endpoints_by_topic(topic_name);
  }
  std::vector<std::shared_ptr<reader::RtpsReader>> readers_on(std::string_view topic_name) const {
    return readers_.endpoints_by_topic(topic_name);
  }

  // The local readers that have the remote writer among their matched writers, in store order.
  std::vector<std::shared_ptr<reader::RtpsReader>> readers_matched_with_writer(
      const types::Guid& writer) const {
    return readers_.readers_matched_with_writer(writer);
  }
  // The same readers still in the store, each with its processing counter raised; the caller
  // calls `end_processing` on each once delivered. Found once per change of the matches.
  reader::DeliveryReaders readers_for_delivery(const types::Guid& writer) const {
    return readers_.readers_for_delivery(writer);
  }
  // The reader stored under `id` when it has matched `writer`, its counter raised; none
  // otherwise.
  reader::DeliveryReaders matched_reader_for_delivery(const types::Guid& writer,
                                                      const types::EntityId& id) const {
    return readers_.matched_reader_for_delivery(writer, id);
  }
  // Unchanged while the readers found for delivery stay the ones a lookup would find.
  std::uint64_t route_epoch() const { return readers_.route_epoch(); }
  // Removes the writer from every stored reader, and the reader from every stored writer; the
  // first error ends the walk and is answered.
  RtpsResult<void> unmatch_writer_from_readers(const types::Guid& writer) const;
  RtpsResult<void> unmatch_reader_from_writers(const types::Guid& reader) const;

  // The announcements per topic: stored or replaced, looked up (copies), removed under one
  // topic (the topic goes when it empties) or under every topic (empty topics are kept).
  void insert_publication(std::string_view topic_name, const types::Guid& writer,
                          PublicationRecord record) {
    publications_.insert(topic_name, writer, std::move(record));
  }
  void insert_subscription(std::string_view topic_name, const types::Guid& reader,
                           SubscriptionRecord record) {
    subscriptions_.insert(topic_name, reader, std::move(record));
  }
  std::optional<PublicationRecord> publication(std::string_view topic_name,
                                               const types::Guid& writer) const {
    return publications_.find(topic_name, writer);
  }
  std::optional<SubscriptionRecord> subscription(std::string_view topic_name,
                                                 const types::Guid& reader) const {
    return subscriptions_.find(topic_name, reader);
  }
  std::optional<PublicationTable::TopicMap> publications_on(std::string_view topic_name) const {
    return publications_.topic(topic_name);
  }
  std::optional<SubscriptionTable::TopicMap> subscriptions_on(std::string_view topic_name) const {
    return subscriptions_.topic(topic_name);
  }
  void remove_publication(std::string_view topic_name, const types::Guid& writer) {
    publications_.remove(topic_name, writer);
  }
  void remove_subscription(std::string_view topic_name, const types::Guid& reader) {
    subscriptions_.remove(topic_name, reader);
  }
  void remove_publication_everywhere(const types::Guid& writer) {
    publications_.remove_everywhere(writer);
  }
  void remove_subscription_everywhere(const types::Guid& reader) {
    subscriptions_.remove_everywhere(reader);
  }
  // Every (topic, endpoint GUID) announced by participant `prefix`.
  std::vector<std::pair<std::string, types::Guid>> publications_of(
      const types::GuidPrefix& prefix) const {
    return publications_.endpoints_of(prefix);
  }
  std::vector<std::pair<std::string, types::Guid>> subscriptions_of(
      const types::GuidPrefix& prefix) const {
    return subscriptions_.endpoints_of(prefix);
  }

 private:
  reader::ReaderStore readers_;
  writer::WriterStore writers_;
  PublicationTable publications_;
  SubscriptionTable subscriptions_;
  common::Mutexed<types::EntityKey> current_entity_id_{types::EntityKey{0, 0, 0}};
};

}  // namespace zorvane::rtps::entities::participant
