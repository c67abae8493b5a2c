#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types/entity_id.hpp"

namespace zorvane::rtps::entities::endpoint {

// A participant's registry of one kind of local endpoint (`Endpoint` is `RtpsReader` or
// `RtpsWriter`): at most one endpoint per entity id, and the endpoints of each topic in the
// order they were added. Safe to use from any thread. Endpoints are asked only for their
// fixed GUID while the lock is held, and every endpoint the store lets go of is released
// after the lock, since its destructor may do anything.
template <class Endpoint>
class EndpointStore {
 public:
  using Shared = std::shared_ptr<Endpoint>;

  // Stores `endpoint` under its GUID's entity id, replacing one stored there, and appends it
  // to the topic's list without searching it: adding it again lists it twice.
  void add(std::string_view topic_name, Shared endpoint) {
    if (!endpoint) return;
    const types::EntityId id = endpoint->guid().entity_id;
    Shared replaced;
    std::unique_lock lock(mutex_);
    replaced = std::exchange(by_id_[id], endpoint);
    auto topic = by_topic_.find(topic_name);
    if (topic == by_topic_.end()) topic = by_topic_.try_emplace(std::string(topic_name)).first;
    topic->second.push_back(std::move(endpoint));
    lock.unlock();
  }

  // Removes the endpoint stored under `id` and every endpoint with that id from the topic's
  // list; nothing changes when none is stored under `id`.
  Shared remove(std::string_view topic_name, const types::EntityId& id) {
    std::vector<Shared> unlisted;
    std::unique_lock lock(mutex_);
    auto stored = by_id_.find(id);
    if (stored == by_id_.end()) return nullptr;
    Shared removed = std::move(stored->second);
    by_id_.erase(stored);
    if (auto topic = by_topic_.find(topic_name); topic != by_topic_.end()) {
      auto& list = topic->second;
      auto kept = std::stable_partition(list.begin(), list.end(), [&](const Shared& endpoint) {
        return endpoint->guid().entity_id != id;
      });
      unlisted.assign(std::make_move_iterator(kept), std::make_move_iterator(list.end()));
      list.erase(kept, list.end());
    }
    lock.unlock();
    return removed;
  }

  // The endpoint stored under `id`, if any.
  Shared find(const types::EntityId& id) const {
    std::shared_lock lock(mutex_);
    auto stored = by_id_.find(id);
    return stored == by_id_.end() ? nullptr : stored->second;
  }

  // Every stored endpoint, in entity-id order: a snapshot to walk without the lock.
  std::vector<Shared> all() const {
    std::vector<Shared> endpoints;
    std::shared_lock lock(mutex_);
    endpoints.reserve(by_id_.size());
    for (const auto& entry : by_id_) endpoints.push_back(entry.second);
    return endpoints;
  }

  // A copy of the topic's list; empty for an unknown name.
  std::vector<Shared> by_topic(std::string_view topic_name) const {
    std::shared_lock lock(mutex_);
    auto topic = by_topic_.find(topic_name);
    return topic == by_topic_.end() ? std::vector<Shared>{} : topic->second;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<types::EntityId, Shared> by_id_;
  std::map<std::string, std::vector<Shared>, std::less<>> by_topic_;
};

}  // namespace zorvane::rtps::entities::endpoint
