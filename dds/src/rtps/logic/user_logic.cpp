#include "rtps/logic/user_logic.hpp"

#include <utility>

namespace zorvane::rtps::logic {

UserLogic::UserLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
                     std::shared_ptr<transport::TransportPlugin> transport)
    : participant_(participant), transport_(std::move(transport)) {}

RtpsResult<void> UserLogic::send_new_change(entities::writer::RtpsWriter&,
                                            entities::writer::WriterHistoryCache&) {
  // Filled by the sending of changes as DATA and DATA_FRAG.
  return {};
}

RtpsResult<void> UserLogic::send_acknacks(std::span<const entities::ports::SendAckNack>) {
  // Filled by the reader side's ACKNACK sending.
  return {};
}

}  // namespace zorvane::rtps::logic
