/*
 * Drops what the participant holds on an endpoint that is gone: first its matches with local
 * endpoints, then its announcement. One pair of calls clears a single topic, the remote pair every
 * topic. A failed unmatch ends the call early, so the announcement then stays in its table.
 */
#include <memory>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/user_logic.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"

namespace zorvane::rtps::entities::participant {

namespace {

// User entities have kinds 0x00 to 0x0f; the builtin ones start at 0xc0.
bool is_user_entity(const types::Guid& guid) { return guid.entity_id.entity_kind.value <= 0x0f; }

// Does nothing for a null `wlp` or a builtin writer; a failure is dropped so that it cannot stop
// the unmatching that follows.
void forget_monitored(const std::shared_ptr<ports::WlpLogic>& wlp, const types::Guid& writer) {
  if (wlp && is_user_entity(writer)) (void)wlp->forget_monitored_writer(writer);
}

}  // namespace

RtpsResult<void> RtpsParticipant::forget_writer(const types::Guid& writer,
                                                std::string_view topic_name) {
  // Of the four calls here, only this one also tells the user logic.
  if (auto user = services_->user_logic()) user->forget_writer(writer);
  forget_monitored(services_->wlp_logic(), writer);
  if (auto unmatched = local_endpoints_.unmatch_writer_from_readers(writer); !unmatched) {
    return unmatched;
  }
  local_endpoints_.remove_publication(topic_name, writer);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_reader(const types::Guid& reader,
                                                std::string_view topic_name) {
  // Writers walked before the error stay unmatched; nothing is rolled back.
  if (auto unmatched = local_endpoints_.unmatch_reader_from_writers(reader); !unmatched) {
    return unmatched;
  }
  local_endpoints_.remove_subscription(topic_name, reader);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_remote_writer(const types::Guid& writer) {
  forget_monitored(services_->wlp_logic(), writer);
  if (auto unmatched = local_endpoints_.unmatch_writer_from_readers(writer); !unmatched) {
    return unmatched;
  }
  // No topic is passed in, so the writer is removed wherever it was announced.
  local_endpoints_.remove_publication_everywhere(writer);
  return {};
}

RtpsResult<void> RtpsParticipant::forget_remote_reader(const types::Guid& reader) {
  if (auto unmatched = local_endpoints_.unmatch_reader_from_writers(reader); !unmatched) {
    return unmatched;
  }
  local_endpoints_.remove_subscription_everywhere(reader);
  return {};
}

}  // namespace zorvane::rtps::entities::participant
