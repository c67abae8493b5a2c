/*
 * Sums up whether one participant's active readers have acknowledged a writer's changes up to
 * `sn`.
 */
#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

SedpLogic::ParticipantAckedState SedpLogic::participant_acked_state(
    std::span<const entities::writer::ReaderProxy> proxies, const types::GuidPrefix& prefix,
    types::SequenceNumber sn) {
  ParticipantAckedState state;
  for (const entities::writer::ReaderProxy& proxy : proxies) {
    if (proxy.remote_reader_guid.prefix != prefix || !proxy.is_active) continue;
    state.exists = true;
    // Only a reliable reader behind `sn` clears the flag; others still count as existing.
    if (proxy.is_reliable() && proxy.acked_sn < sn) state.all_acked = false;
  }
  return state;
}

}  // namespace zorvane::rtps::logic
