// NACK_FRAGs that local reliable writers hear from their remote readers.

#include <utility>

#include "common/clock.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_feedback_internal.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/messages/submessages/nack_frag.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> UserLogic::handle_nack_frag(const MessageHeader& header,
                                             const messages::submessages::NackFrag& nack_frag) {
  shared_send_credit_->remove(header.guid_prefix);
  auto found = find_stateful_writer(nack_frag.writer_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  entities::writer::StatefulWriter& writer = **found;
  const types::Guid reader{header.guid_prefix, nack_frag.reader_id};
  const auto now = common::clock().monotonic();
  const auto count = static_cast<std::int32_t>(nack_frag.count);
  const types::SequenceNumber sn = nack_frag.writer_sn;
  bool matched = false;
  bool schedule = false;
  {
    // The cache before the matched readers, as in every road of the writer.
    auto cache = writer.writer_cache()->lock();
    const auto change = cache->changes().find(sn);
    const bool held = change != cache->changes().end();
    // A number never written cannot be repaired, not even by a GAP.
    const bool written = sn >= types::SequenceNumber{0, 1} && sn <= cache->max_sequence_number();
    matched = writer.with_matched_reader(reader, [&](entities::writer::ReaderProxy& proxy) {
      if (!proxy.accepts_nack_frag(count, now)) return;
      proxy.record_nack_frag_count(count, now);
      if (held ? !change->second->fragmented : !written) return;
      // A change no longer held is recorded too: its repair is a GAP, so that the reader
      // stops waiting for fragments that will not come.
      const auto& state = nack_frag.fragment_number_state;
      proxy.record_fragment_request(sn, state.bitmap_base, state.num_bits, state.to_vec());
      schedule = true;
    });
  }
  if (!matched) return rtps_fail(RtpsErrorCode::InvalidEntityKind, "Reader proxy not found");
  if (!schedule) return {};
  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  schedule_repair(**participant, writer, kNackFragResponseTimer, reader,
                  {entities::ports::NackFragResponse{writer.guid().entity_id, reader}});
  return {};
}

}  // namespace zorvane::rtps::logic
