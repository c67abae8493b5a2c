// The resend of the fragments one reader asked for in its NACK_FRAGs, on the sending task.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_feedback_internal.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data_frag.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

using RequestedFragments = std::map<types::SequenceNumber, std::set<std::uint32_t>>;

// The asked-for fragments of a change of `total` fragments as batches of at most `per_batch`
// consecutive ones; numbers 0 and above `total` are not the change's and are left out. The
// last batch carries the marker.
std::vector<FragmentBatch> requested_batches(const std::set<std::uint32_t>& fragments,
                                             std::uint32_t total, std::uint32_t per_batch) {
  std::vector<FragmentBatch> batches;
  for (auto it = fragments.lower_bound(1); it != fragments.end() && *it <= total;) {
    const std::uint32_t first = *it;
    std::uint32_t count = 0;
    while (it != fragments.end() && *it == first + count && *it <= total && count < per_batch) {
      ++count;
      ++it;
    }
    batches.push_back({first, count, 0});
  }
  if (!batches.empty()) batches.back().marker = 1;
  return batches;
}

// What the repair needs of the reader's proxy, taken under the matched readers' lock.
struct FragmentRequest {
  RequestedFragments fragments;
  std::vector<types::Locator> locators;
  types::SequenceNumber acked_sn;
  types::SequenceNumber irrelevant_up_to;
  bool reliable = false;
};

}  // namespace

RtpsResult<void> UserLogic::repair_fragments(const entities::ports::NackFragResponse& command) {
  auto found = find_stateful_writer(command.writer_id);
  if (!found) return tl::unexpected(std::move(found.error()));
  entities::writer::StatefulWriter& writer = **found;
  const std::uint32_t max_message_size = writer.max_message_size();
  const types::Guid writer_guid = writer.guid();

  // The cache stays locked to the end: the fragments are read from the changes it holds.
  auto cache = writer.writer_cache()->lock();
  FragmentRequest request;
  const bool matched =
      writer.with_matched_reader(command.reader, [&](entities::writer::ReaderProxy& proxy) {
        request = {std::exchange(proxy.requested_fragments, {}), proxy.unicast_locator_list,
                   proxy.acked_sn, proxy.irrelevant_up_to_sn, proxy.is_reliable()};
      });
  if (!matched) return rtps_fail(RtpsErrorCode::InvalidEntityKind, "Reader proxy not found");
  if (request.fragments.empty()) return {};

  // Asked-for changes the history no longer holds are declared irrelevant first, so the reader
  // stops waiting for them even when nothing else can be sent.
  std::vector<types::SequenceNumber> gaps;
  for (const auto& [sn, fragments] : request.fragments) {
    if (sn <= request.acked_sn) continue;
    if (sn <= request.irrelevant_up_to || !cache->changes().contains(sn)) gaps.push_back(sn);
  }
  auto gapped = send_repair_gaps(*this, writer_guid, command.reader, request.locators, gaps,
                                 max_message_size);
  if (cache->changes().empty()) {
    return rtps_fail(RtpsErrorCode::DataNotSet,
                     "Writer cache should not be empty while sending DATA_FRAG");
  }
  if (!gapped) return gapped;

  auto participant = this->participant();
  if (!participant) return tl::unexpected(std::move(participant.error()));
  const bool piggyback = request.reliable && !writer.disable_piggyback_heartbeat();
  const types::SequenceNumber first_sn = cache->changes().begin()->first;
  const types::SequenceNumber last_sn = cache->changes().rbegin()->first;
  PooledBuffer buffer((*participant)->wire_buffer_pool());
  SendCreditTracker tracker(transport_->send_credit_hint(), is_builtin_entity(writer_guid.entity_id)
                                                                ? nullptr
                                                                : shared_send_credit_);
  for (const auto& [sn, fragments] : request.fragments) {
    if (sn <= request.acked_sn || sn <= request.irrelevant_up_to) continue;
    const auto held = cache->changes().find(sn);
    if (held == cache->changes().end() || !held->second->fragmented) continue;
    const entities::history::CacheChange& change = *held->second;
    const std::uint32_t per_batch = fragments_per_data_frag(
        max_message_size, messages::creation::data_frag_fragment_size(change.fragment_size));
    std::vector<FragmentBatch> batches =
        requested_batches(fragments, change.total_fragments, per_batch);
    if (batches.empty()) continue;
    // The whole held range, as in the send pass: a reader never gives up a change it may
    // still get.
    std::optional<messages::creation::PiggybackHeartbeat> heartbeat;
    if (piggyback) {
      heartbeat = messages::creation::PiggybackHeartbeat{
          static_cast<std::int32_t>(writer.heartbeat_count()), first_sn, last_sn, false, false};
    }
    const FragmentSends sends = send_fragments_within_credit(
        *this, tracker, **participant, change, std::move(batches),
        {command.reader.prefix, command.reader.entity_id, writer_guid.entity_id, request.locators},
        request.reliable, heartbeat, buffer.bytes);
    if (sends.heartbeat) writer.increment_heartbeat_count();
  }
  return {};
}

}  // namespace zorvane::rtps::logic
