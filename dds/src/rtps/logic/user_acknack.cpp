// ACKNACKs that local reliable writers hear from their remote readers.

#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> UserLogic::handle_acknack(const MessageHeader& header,
                                           const messages::submessages::SubmessageHeader&,
                                           const messages::submessages::AckNack& acknack) {
  // Whatever follows, the reader's participant answered: its credit window starts afresh.
  shared_send_credit_->remove(header.guid_prefix);
  auto writer = find_stateful_writer(acknack.writer_id);
  if (!writer) return tl::unexpected(std::move(writer.error()));
  const types::Guid reader{header.guid_prefix, acknack.reader_id};
  const auto outcome = (*writer)->process_acknack(reader, acknack.reader_sn_state, acknack.count);
  if (outcome == entities::writer::AckNackOutcome::UnknownReader) {
    return rtps_fail(RtpsErrorCode::MatchedEntityNotFound, "Matched remote entity not found");
  }
  return {};
}

}  // namespace zorvane::rtps::logic
