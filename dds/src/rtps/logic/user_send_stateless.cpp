// The send pass of a best-effort writer: every change above a reader locator's mark goes to
// it, with no credit, HEARTBEAT or GAP.

#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"

namespace zorvane::rtps::logic {

namespace {

// What one reader locator is to be sent in this pass.
struct LocatorDelivery {
  types::Locator locator;
  types::Guid reader;
  std::vector<entities::history::SharedCacheChange> changes;
};

// The caller holds the lock of `history` (the writer cache); the reader locators' lock is taken
// here.
std::vector<LocatorDelivery> collect_locator_deliveries_locked(
    entities::writer::StatelessWriter& writer,
    const entities::writer::WriterHistoryCache& history) {
  std::vector<LocatorDelivery> deliveries;
  const auto records = writer.reader_locators()->lock();
  for (const entities::writer::ReaderLocator& record : *records) {
    LocatorDelivery delivery{record.locator, record.remote_reader_guid, {}};
    for (auto it = history.changes().upper_bound(record.highest_sent_sn);
         it != history.changes().end(); ++it) {
      delivery.changes.push_back(it->second);
    }
    if (!delivery.changes.empty()) deliveries.push_back(std::move(delivery));
  }
  return deliveries;
}

}  // namespace

RtpsResult<void> UserLogic::send_stateless_locked(entities::writer::StatelessWriter& writer,
                                                  entities::writer::WriterHistoryCache& history) {
  const std::uint32_t max_message_size = writer.max_message_size();
  const std::vector<LocatorDelivery> deliveries =
      collect_locator_deliveries_locked(writer, history);
  if (deliveries.empty()) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  entities::ports::WireBufferPool& pool = (*participant)->wire_buffer_pool();
  const types::EntityId writer_id = writer.guid().entity_id;

  for (const LocatorDelivery& delivery : deliveries) {
    const std::span<const types::Locator> locator(&delivery.locator, 1);
    for (const auto& change : delivery.changes) {
      std::vector<std::uint8_t> buffer = pool.take();
      if (change->fragmented) {
        const auto batches = change_fragment_batches(*change, max_message_size);
        (void)send_fragment_batches(
            *this, *change, batches,
            {delivery.reader.prefix, delivery.reader.entity_id, writer_id, locator}, std::nullopt,
            buffer);
      } else {
        auto built = messages::creation::create_data_message(
            *change, delivery.reader.prefix, delivery.reader.entity_id, writer_id, std::nullopt,
            true, std::nullopt, buffer);
        if (!built) {
          pool.give_back(std::move(buffer));
          const std::string& text = built.error().message();
          return rtps_fail(RtpsErrorCode::Io, text.empty() ? "IO Error" : text);
        }
        // A best-effort reader that misses a change has lost it: there is nothing to retry.
        (void)send_to_locator(delivery.locator, buffer);
      }
      pool.give_back(std::move(buffer));
    }
  }

  auto records = writer.reader_locators()->lock();
  for (const LocatorDelivery& delivery : deliveries) {
    for (entities::writer::ReaderLocator& record : *records) {
      if (record.remote_reader_guid == delivery.reader && record.locator == delivery.locator) {
        record.highest_sent_sn = delivery.changes.back()->sequence_number;
      }
    }
  }
  return {};
}

}  // namespace zorvane::rtps::logic
