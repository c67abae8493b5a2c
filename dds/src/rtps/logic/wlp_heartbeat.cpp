// Liveliness HEARTBEATs of remote user writers: they assert the writer, and the local readers
// answer them as any HEARTBEAT of that writer.

#include <utility>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/message_header.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/wlp_logic.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> WlpLogic::handle_heartbeat(const messages::submessages::Heartbeat& heartbeat,
                                            const types::Guid& writer, bool final_flag) {
  namespace sub = messages::submessages;
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  if ((*participant)->local_endpoints().readers_matched_with_writer(writer).empty()) return {};
  // Only liveliness HEARTBEATs are handed here.
  if (auto alive = assert_remote_writer_alive(writer); !alive) return alive;
  const auto user = user_logic_of(**participant);
  if (!user) return {};
  // The readers answer through the user logic's own HEARTBEAT road, response delays included;
  // the flag is left out there, the writer being asserted already.
  const sub::SubmessageHeader header{
      .submessage_id = sub::HEARTBEAT,
      .flags = static_cast<std::uint8_t>(sub::kEndiannessFlag | (final_flag ? sub::kFinalFlag : 0)),
      .octets_to_next_header = 0};
  return user->handle_heartbeat(MessageHeader{.guid_prefix = writer.prefix}, header, heartbeat);
}

}  // namespace zorvane::rtps::logic
