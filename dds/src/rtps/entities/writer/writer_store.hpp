#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "rtps/entities/endpoint/endpoint_store.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "types/entity_id.hpp"

namespace zorvane::rtps::entities::writer {

// A participant's registry of its local user writers, stateful and stateless alike: one
// writer per entity id, and the writers of each topic in the order they were added. The
// builtin writers are not in it. Safe to use from any thread.
class WriterStore {
 public:
  // Stores `writer` under its GUID's entity id (a writer already stored there is replaced and
  // released) and appends it to the topic's list, even when it is listed already.
  void add_writer(std::string_view topic_name, std::shared_ptr<RtpsWriter> writer) {
    store_.add(topic_name, std::move(writer));
  }
  // Removes the writer stored under `id` and every writer with that id from the topic's list;
  // nothing when no writer is stored under `id`.
  std::shared_ptr<RtpsWriter> remove_writer(std::string_view topic_name,
                                            const types::EntityId& id) {
    return store_.remove(topic_name, id);
  }
  std::shared_ptr<RtpsWriter> writer(const types::EntityId& id) const { return store_.find(id); }
  // Every stored writer, in entity-id order.
  std::vector<std::shared_ptr<RtpsWriter>> writers() const { return store_.all(); }
  // A copy of the topic's list; empty for an unknown name.
  std::vector<std::shared_ptr<RtpsWriter>> endpoints_by_topic(std::string_view topic_name) const {
    return store_.by_topic(topic_name);
  }

 private:
  endpoint::EndpointStore<RtpsWriter> store_;
};

}  // namespace zorvane::rtps::entities::writer
