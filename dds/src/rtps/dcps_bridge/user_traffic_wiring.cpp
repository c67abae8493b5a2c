/*
 * Starts and stops the thread that receives a participant's user traffic. The two functions meet
 * in the user logic: starting gives the thread that logic's waker cell and puts it in its slot,
 * while stopping wakes it through the same cell, empties the slot and joins it.
 */
#include "rtps/dcps_bridge/user_traffic_wiring.hpp"

#include <memory>
#include <utility>

#include "common/log.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/task/user_traffic/user_traffic_listening.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "utils/threads/internal_thread.hpp"
#include "utils/threads/waker_cell.hpp"

namespace zorvane::rtps::dcps_bridge {

RtpsResult<void> start_user_traffic(entities::participant::RtpsParticipant& participant,
                                    transport::TransportPlugin& transport) {
  const auto user = logic::user_logic_of(participant);
  if (!user) {
    ZORVANE_LOG_ERROR("zorvane::rtps::dcps_bridge::dcps_bridge", "user_logic is not set");
    return {};
  }
  auto listener = transport.take_user_unicast_listener();
  if (!listener) return {};
  auto local = user->participant();
  if (!local) return tl::unexpected(std::move(local.error()));
  // The logic's own cell, so that the shut-down wakes the thread through it.
  logic::UserTrafficProcessor processor{.participant = *local,
                                        .user_logic = user,
                                        .waker_cell = user->listener_waker(),
                                        .guid_prefix = (*local)->guid_prefix()};
  // The new thread is started before the slot is exchanged, so for a moment it can run alongside
  // an earlier one.
  auto thread =
      task::user_traffic::start_user_traffic_listening(std::move(*listener), std::move(processor));
  // The earlier thread, if any, is stopped outside the slot's lock.
  std::unique_ptr<utils::threads::InternalThread> earlier =
      std::exchange(*user->listener_thread().lock(), std::move(thread));
  return {};
}

void stop_user_traffic(entities::participant::RtpsParticipant& participant) {
  const auto user = logic::user_logic_of(participant);
  if (!user) return;
  (void)user->listener_waker()->wake();
  // The lock lasts for this statement only, so the thread is joined without holding the slot. The
  // move leaves the slot null, so a second stop finds nothing to join.
  std::unique_ptr<utils::threads::InternalThread> thread =
      std::move(*user->listener_thread().lock());
  if (thread) thread->stop();
}

}  // namespace zorvane::rtps::dcps_bridge
