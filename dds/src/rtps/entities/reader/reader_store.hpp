#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "rtps/entities/endpoint/endpoint_store.hpp"
#include "rtps/entities/reader/reader_routes.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::entities::reader {

// A participant's registry of its local readers: one reader per entity id, and the readers of
// each topic in insertion order, with the routes from remote writers to the readers their
// changes reach. Safe to use from any thread.
class ReaderStore {
 public:
  // Stores `reader` under its GUID's entity id (replacing and releasing a reader already
  // stored there) and appends it to the topic's list.
  void add_reader(std::string_view topic_name, std::shared_ptr<RtpsReader> reader) {
    if (reader) reader->join_routes(routes_.epoch());
    store_.add(topic_name, std::move(reader));
    // A reader replaced under the same id is let go of at once, as a removed one.
    routes_.changed();
    routes_.clear();
  }
  // Removes the reader stored under `id` and every reader with that id from the topic's list;
  // nothing when no reader is stored under `id`. No route hands the reader out afterwards.
  std::shared_ptr<RtpsReader> remove_reader(std::string_view topic_name,
                                            const types::EntityId& id) {
    auto removed = store_.remove(topic_name, id);
    if (removed) {
      routes_.changed();
      routes_.clear();
    }
    return removed;
  }
  std::shared_ptr<RtpsReader> reader(const types::EntityId& id) const { return store_.find(id); }
  // The reader stored under `id`, with its processing counter already raised; the caller
  // lowers it with `end_processing` once done.
  std::shared_ptr<RtpsReader> reader_for_delivery(const types::EntityId& id) const {
    auto reader = store_.find(id);
    if (reader) reader->begin_processing();
    return reader;
  }
  // The stored readers that have `writer` among their matched writers, in entity-id order.
  std::vector<std::shared_ptr<RtpsReader>> readers_matched_with_writer(
      const types::Guid& writer) const;
  // The same readers, each with its processing counter raised (the caller lowers them): from
  // the route kept since the last change of the store or of a reader's matches.
  DeliveryReaders readers_for_delivery(const types::Guid& writer) const;
  // The reader stored under `id`, its counter raised, when it has matched `writer`; none
  // otherwise. Kept as a route like the above.
  DeliveryReaders matched_reader_for_delivery(const types::Guid& writer,
                                              const types::EntityId& id) const;

  // Rises after every change of the store or of a reader's matches: readers found while it
  // stays the same are still the ones a lookup would find.
  std::uint64_t route_epoch() const { return routes_.epoch()->load(); }

  // Every stored reader, in entity-id order.
  std::vector<std::shared_ptr<RtpsReader>> readers() const { return store_.all(); }
  // A copy of the topic's list; empty for an unknown name.
  std::vector<std::shared_ptr<RtpsReader>> endpoints_by_topic(std::string_view topic_name) const {
    return store_.by_topic(topic_name);
  }

 private:
  endpoint::EndpointStore<RtpsReader> store_;
  mutable ReaderRoutes routes_;
};

}  // namespace zorvane::rtps::entities::reader
