#include "rtps/entities/reader/reader_store.hpp"

#include <memory>
#include <utility>

namespace zorvane::rtps::entities::reader {

std::vector<std::shared_ptr<RtpsReader>> ReaderStore::readers_matched_with_writer(
    const types::Guid& writer) const {
  std::vector<std::shared_ptr<RtpsReader>> matched;
  for (auto& reader : store_.all()) {
    if (reader->has_matched_writer(writer)) matched.push_back(std::move(reader));
  }
  return matched;
}

DeliveryReaders ReaderStore::readers_for_delivery(const types::Guid& writer) const {
  const RouteKey key{writer, types::EntityId{}};
  DeliveryReaders found;
  if (routes_.find(key, found)) return found;
  // Read before the lookup: a change during it leaves the route unkept.
  const std::uint64_t epoch = routes_.epoch()->load();
  RouteReaders delivery;
  for (const auto& matched : readers_matched_with_writer(writer)) {
    auto stored = reader_for_delivery(matched->entity_id());
    if (!stored) continue;
    // A reader stored anew under the same id in the meantime was not matched with the writer.
    if (stored != matched) {
      stored->end_processing();
      continue;
    }
    delivery.push_back(std::move(stored));
  }
  if (delivery.empty()) return {};
  if (routes_.epoch()->load() == epoch) {
    DeliveryReaders route(std::make_shared<const RouteReaders>(std::move(delivery)));
    routes_.keep(key, route, epoch);
    return route;
  }
  // The store or a match changed meanwhile: a reader removed since its counter was raised
  // may have finished waiting for it already, so it gets nothing.
  RouteReaders kept;
  for (auto& reader : delivery) {
    if (store_.find(reader->entity_id()) == reader) {
      kept.push_back(std::move(reader));
    } else {
      reader->end_processing();
    }
  }
  if (kept.empty()) return {};
  return DeliveryReaders(std::make_shared<const RouteReaders>(std::move(kept)));
}

DeliveryReaders ReaderStore::matched_reader_for_delivery(const types::Guid& writer,
                                                         const types::EntityId& id) const {
  const RouteKey key{writer, id};
  DeliveryReaders found;
  if (routes_.find(key, found)) return found;
  const std::uint64_t epoch = routes_.epoch()->load();
  auto reader = reader_for_delivery(id);
  if (!reader) return {};
  // A reader removed since its counter was raised is left alone, as above.
  if (!reader->has_matched_writer(writer) ||
      (routes_.epoch()->load() != epoch && store_.find(id) != reader)) {
    reader->end_processing();
    return {};
  }
  auto route = DeliveryReaders::of(std::move(reader));
  routes_.keep(key, route, epoch);
  return route;
}

}  // namespace zorvane::rtps::entities::reader
