#include "rtps/entities/reader/reader_store.hpp"

namespace zorvane::rtps::entities::reader {

std::shared_ptr<RtpsReader> ReaderStore::reader_for_delivery(const types::EntityId& id) const {
  auto reader = store_.find(id);
  if (reader) reader->begin_processing();
  return reader;
}

}  // namespace zorvane::rtps::entities::reader
