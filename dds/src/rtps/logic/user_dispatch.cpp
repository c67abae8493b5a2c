// One received message of user traffic, and the lookups every handler shares.

#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_traffic.hpp"

namespace zorvane::rtps::logic {

void process_user_traffic_message(const UserTrafficProcessor&, const serialize::SharedBytes&,
                                  const common::SocketAddress&) {}

RtpsResult<UserLogic::ReaderList> UserLogic::find_readers(const types::Guid&,
                                                          const types::EntityId&) {
  return ReaderList{};
}

RtpsResult<std::shared_ptr<entities::writer::StatefulWriter>> UserLogic::find_stateful_writer(
    const types::EntityId&) {
  return rtps_fail(RtpsErrorCode::RtpsEntityNotFound, "RTPS entity not found");
}

}  // namespace zorvane::rtps::logic
