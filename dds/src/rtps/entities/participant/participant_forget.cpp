#include <memory>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

// User entities have kinds 0x00 to 0x0f; the builtin ones start at 0xc0.
bool is_user_entity(const types::Guid& guid) { return guid.entity_id.entity_kind.value <= 0x0f; }

void unregister_monitored(const std::shared_ptr<ports::WlpLogic>& wlp, const types::Guid& writer) {
  if (wlp && is_user_entity(writer)) (void)wlp->unregister_monitored_writer(writer);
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

RtpsResult<void> RtpsParticipant::unmatch_writer_from_readers(const reader::ReaderStore& store,
                                                              const types::Guid& writer) {
  return unmatch_each(store.readers(), [&](reader::RtpsReader& reader) {
    return reader.matched_writer_remove(writer);
  });
}

RtpsResult<void> RtpsParticipant::unmatch_reader_from_writers(const writer::WriterStore& store,
                                                              const types::Guid& reader) {
  return unmatch_each(store.writers(), [&](writer::RtpsWriter& writer) {
    return writer.matched_reader_remove(reader);
  });
}

RtpsResult<void> RtpsParticipant::forget_writer(const types::Guid& writer,
                                                std::string_view topic_name) {
  if (auto user = services_->user_logic()) user->forget_writer(writer);
  unregister_monitored(services_->wlp_logic(), writer);
  if (auto unmatched = unmatch_writer_from_readers(reader_store_, writer); !unmatched) {
    return unmatched;
  }
  publications_by_topic_.remove(topic_name, writer);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_reader(const types::Guid& reader,
                                                std::string_view topic_name) {
  if (auto unmatched = unmatch_reader_from_writers(writer_store_, reader); !unmatched) {
    return unmatched;
  }
  subscriptions_by_topic_.remove(topic_name, reader);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_remote_writer(const types::Guid& writer) {
  unregister_monitored(services_->wlp_logic(), writer);
  if (auto unmatched = unmatch_writer_from_readers(reader_store_, writer); !unmatched) {
    return unmatched;
  }
  publications_by_topic_.remove_everywhere(writer);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_remote_reader(const types::Guid& reader) {
  if (auto unmatched = unmatch_reader_from_writers(writer_store_, reader); !unmatched) {
    return unmatched;
  }
  subscriptions_by_topic_.remove_everywhere(reader);
  return {};
}

}  // namespace zorvane::rtps::entities::participant
