#include "rtps/entities/reader/reader_store.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace zorvane::rtps::entities::reader {

void ReaderStore::add_reader(std::string_view topic_name, std::shared_ptr<RtpsReader> reader) {
  if (!reader) return;
  const common::EntityId id = reader->guid().entity_id;
  std::shared_ptr<RtpsReader> replaced;
  {
    std::unique_lock lock(mutex_);
    auto& slot = readers_[id];
    replaced = std::exchange(slot, reader);
    auto topic = readers_by_topic_name_.find(topic_name);
    if (topic == readers_by_topic_name_.end()) {
      topic = readers_by_topic_name_
                  .emplace(std::string(topic_name), std::vector<std::shared_ptr<RtpsReader>>{})
                  .first;
    }
    topic->second.push_back(std::move(reader));
  }
  // `replaced` goes here, after the lock: its destructor may do anything.
}

std::shared_ptr<RtpsReader> ReaderStore::remove_reader(std::string_view topic_name,
                                                       const common::EntityId& id) {
  std::shared_ptr<RtpsReader> removed;
  std::vector<std::shared_ptr<RtpsReader>> dropped;
  std::unique_lock lock(mutex_);
  auto found = readers_.find(id);
  if (found == readers_.end()) return nullptr;
  removed = std::move(found->second);
  readers_.erase(found);
  auto topic = readers_by_topic_name_.find(topic_name);
  if (topic != readers_by_topic_name_.end()) {
    auto& list = topic->second;
    // Entity ids are kept with the readers' GUIDs, which never change: asking them under the
    // lock calls nothing that could come back to the store.
    auto kept = std::stable_partition(
        list.begin(), list.end(), [&](const auto& reader) { return reader->entity_id() != id; });
    dropped.assign(std::make_move_iterator(kept), std::make_move_iterator(list.end()));
    list.erase(kept, list.end());
  }
  lock.unlock();
  return removed;
}

std::shared_ptr<RtpsReader> ReaderStore::reader_for_delivery(const common::EntityId& id) const {
  std::shared_ptr<RtpsReader> reader;
  {
    std::shared_lock lock(mutex_);
    auto found = readers_.find(id);
    if (found == readers_.end()) return nullptr;
    reader = found->second;
  }
  reader->begin_processing();
  return reader;
}

std::vector<std::shared_ptr<RtpsReader>> ReaderStore::endpoints_by_topic(
    std::string_view topic_name) const {
  std::shared_lock lock(mutex_);
  auto topic = readers_by_topic_name_.find(topic_name);
  if (topic == readers_by_topic_name_.end()) return {};
  return topic->second;
}

}  // namespace zorvane::rtps::entities::reader
