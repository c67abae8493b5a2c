#include "rtps/entities/participant/local_endpoints.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace zorvane::rtps::entities::participant {

namespace {

// Big-endian increment of the 3-byte key: the last byte first, FF FF FF wrapping to 00 00 00.
void increment_key(types::EntityKey& key) {
  for (auto byte = key.rbegin(); byte != key.rend(); ++byte) {
    if (++*byte != 0) return;
  }
}

// Walks a snapshot of a store; the first error ends the walk.
template <class Endpoints, class Remove>
RtpsResult<void> unmatch_each(const Endpoints& endpoints, Remove remove) {
  for (const auto& endpoint : endpoints) {
    if (auto removed = remove(*endpoint); !removed)
      return tl::unexpected(std::move(removed.error()));
  }
  return {};
}

}  // namespace

types::EntityId LocalEndpoints::next_entity_id(std::uint8_t kind) {
  auto key = current_entity_id_.lock();
  increment_key(*key);
  return types::EntityId::create(*key, types::EntityKind{kind});
}

RtpsResult<void> LocalEndpoints::unmatch_writer_from_readers(const types::Guid& writer) const {
  return unmatch_each(readers_.readers(), [&](reader::RtpsReader& reader) {
    return reader.matched_writer_remove(writer);
  });
}

RtpsResult<void> LocalEndpoints::unmatch_reader_from_writers(const types::Guid& reader) const {
  return unmatch_each(writers_.writers(), [&](writer::RtpsWriter& writer) {
    return writer.matched_reader_remove(reader);
  });
}

}  // namespace zorvane::rtps::entities::participant
