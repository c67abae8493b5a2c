#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {

// What a participant knows of one kind of endpoint announcement (publications or
// subscriptions), local and remote: topic name -> endpoint GUID -> record. Safe to use from
// any thread; every operation takes the table's lock once and hands out copies.
template <class Record>
class TopicEndpointTable {
 public:
  using TopicMap = std::map<types::Guid, Record>;

  // Stores or replaces the record of `endpoint` under `topic`.
  void insert(std::string_view topic, const types::Guid& endpoint, Record record) {
    std::unique_lock lock(mutex_);
    auto entry = topics_.find(topic);
    if (entry == topics_.end()) entry = topics_.try_emplace(std::string(topic)).first;
    entry->second.insert_or_assign(endpoint, std::move(record));
  }

  // A copy of the record of `endpoint` under `topic`, if any.
  std::optional<Record> find(std::string_view topic, const types::Guid& endpoint) const {
    std::shared_lock lock(mutex_);
    auto entry = topics_.find(topic);
    if (entry == topics_.end()) return std::nullopt;
    auto found = entry->second.find(endpoint);
    if (found == entry->second.end()) return std::nullopt;
    return found->second;
  }

  // A copy of the topic's map; none for an unknown topic.
  std::optional<TopicMap> topic(std::string_view topic) const {
    std::shared_lock lock(mutex_);
    auto entry = topics_.find(topic);
    if (entry == topics_.end()) return std::nullopt;
    return entry->second;
  }

  // Removes `endpoint` under `topic`, and the topic with it when its map becomes empty.
  void remove(std::string_view topic, const types::Guid& endpoint) {
    std::unique_lock lock(mutex_);
    auto entry = topics_.find(topic);
    if (entry == topics_.end()) return;
    entry->second.erase(endpoint);
    if (entry->second.empty()) topics_.erase(entry);
  }

  // Removes `endpoint` under every topic; topics left empty are kept.
  void remove_everywhere(const types::Guid& endpoint) {
    std::unique_lock lock(mutex_);
    for (auto& [name, endpoints] : topics_) endpoints.erase(endpoint);
  }

  // Every (topic, endpoint GUID) whose GUID belongs to participant `prefix`.
  std::vector<std::pair<std::string, types::Guid>> endpoints_of(
      const types::GuidPrefix& prefix) const {
    std::vector<std::pair<std::string, types::Guid>> found;
    std::shared_lock lock(mutex_);
    for (const auto& [name, endpoints] : topics_) {
      for (const auto& [guid, record] : endpoints) {
        if (guid.prefix == prefix) found.emplace_back(name, guid);
      }
    }
    return found;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, TopicMap, std::less<>> topics_;
};

}  // namespace zorvane::rtps::entities::participant
