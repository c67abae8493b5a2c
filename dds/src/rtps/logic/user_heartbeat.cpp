// HEARTBEAT of remote writers for local reliable readers, and the ACKNACK that answers it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/acknack_sender.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_reception_internal.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"

namespace zorvane::rtps::logic {

namespace {

namespace sub = messages::submessages;

// Sends each ACKNACK a reader asks for at once, from the listening thread; a Final HEARTBEAT
// that left nothing missing is answered by none. Keeps the first failure for the handler.
class ImmediateAcknackSender final : public entities::ports::AcknackSender {
 public:
  ImmediateAcknackSender(const UserLogic& logic, const types::GuidPrefix& own, bool final_flag)
      : logic_(logic), own_(own), final_flag_(final_flag) {}

  void send_acknack(entities::ports::AcknackRequest request) override {
    if (final_flag_ && request.reader_sn_state.num_bits == 0) return;
    const std::vector<types::SequenceNumber> missing = request.reader_sn_state.to_vec();
    auto message = messages::creation::create_acknack_message(
        own_, request.writer_guid.prefix, request.reader_guid.entity_id,
        request.writer_guid.entity_id, missing, static_cast<std::int32_t>(request.count),
        request.reader_sn_state.bitmap_base);
    if (!message) {
      return keep(RtpsError(RtpsErrorCode::SerializationError,
                            "Failed to create ACKNACK message: " + message.error().message()));
    }
    const auto& locators = request.unicast_locator_list.empty() ? request.multicast_locator_list
                                                                : request.unicast_locator_list;
    if (auto sent = logic_.send_to_locators(locators, message->view()); !sent) {
      keep(RtpsError(RtpsErrorCode::SerializationError,
                     "Failed to send ACKNACK message: " + sent.error().message()));
    }
  }

  RtpsResult<void> outcome() {
    if (failure_) return tl::unexpected(std::move(*failure_));
    return {};
  }

 private:
  void keep(RtpsError error) {
    if (!failure_) failure_ = std::move(error);
  }

  const UserLogic& logic_;
  types::GuidPrefix own_;
  bool final_flag_;
  std::optional<RtpsError> failure_;
};

}  // namespace

RtpsResult<void> UserLogic::handle_heartbeat(const MessageHeader& header,
                                             const sub::SubmessageHeader& submessage,
                                             const sub::Heartbeat& heartbeat) {
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const types::Guid writer{header.guid_prefix, heartbeat.writer_id};
  auto found = find_readers(writer, heartbeat.reader_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  const ScopedReaders readers(std::move(*found));
  for (auto* reader : reliable_readers_of(readers, writer)) {
    ImmediateAcknackSender acks(*this, (*participant)->guid_prefix(),
                                submessage.has_flag(sub::kFinalFlag));
    if (auto done = reader->process_heartbeat(writer, heartbeat, acks); !done) return done;
    if (auto sent = acks.outcome(); !sent) return sent;
  }
  return {};
}

}  // namespace zorvane::rtps::logic
