// The receive roads: DATA, HEARTBEAT and GAP from a matched writer. Each works on the writer's
// proxy and the cache under the reader's locks and tells the listeners afterwards.

#include <chrono>
#include <utility>

#include "common/clock.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/endpoint/duration_conversion.hpp"
#include "rtps/entities/ports/acknack_sender.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/messages/submessages/gap.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

// A HEARTBEAT with an old count is still taken this long after the last accepted one: the
// writer may have restarted its counting.
RtpsError writer_not_matched() {
  return RtpsError::with_default_message(RtpsErrorCode::MatchedEntityNotFound);
}

// Builds the ACKNACK's set from a base and the missing numbers. Bit 0 is the top bit of the first
// word: base 5 with 5 and 7 missing gives bits 0 and 2, so the first word is 0xa0000000 and
// `num_bits` is 3. With nothing missing the set is empty and only the base speaks.
types::SequenceNumberSet acknack_set(const HeartbeatOutcome& outcome) {
  types::SequenceNumberSet set;
  set.bitmap_base = outcome.base;
  for (const types::SequenceNumber& sn : outcome.missing) {
    const std::int64_t bit = sn - outcome.base;
    // A number outside the bitmap would index past its words, so it is left out of this ACKNACK.
    if (bit < 0 || bit >= static_cast<std::int64_t>(types::kNumberSetMaxBits)) continue;
    set.bitmap[static_cast<std::size_t>(bit / 32)] |= 1u << (31 - bit % 32);
    // The last number taken sets the length, which relies on `missing` being in ascending order,
    // as `missing_changes` builds it.
    set.num_bits = static_cast<std::uint32_t>(bit + 1);
  }
  return set;
}

}  // namespace

void StatefulReader::announce(const endpoint::StatusListenerCell& lost_cell, std::size_t lost,
                              Delivery& delivery) {
  if (lost > 0) {
    if (auto listener = endpoint::listener_of(lost_cell)) {
      const auto kind = infrastructure::StatusKind::SAMPLE_LOST.to_bits();
      for (std::size_t k = 0; k < lost; ++k) {
        // One call per lost sample, not one call with a total.
        utils::notify::call_listener_guarded("writer_proxy", [&] { (*listener)(kind, nullptr); });
      }
    }
  }
  announce_changes(delivery);
}

void StatefulReader::release_to_cache(WriterProxy& proxy, history::CacheChange&& change,
                                      FragmentBookkeeping fragments, Delivery& delivery) {
  // True only for the expected number with nothing held, which spares building a vector. On false
  // `fragments` is untouched, so it can still be moved below.
  if (proxy.receive_in_order(change.sequence_number, fragments)) {
    deliver_one_to_cache(std::move(change), delivery);
    return unless_refused(proxy, delivery);
  }
  // Empty for a duplicate or a change still ahead of its turn. With 5 expected and 6 and 7 held,
  // the arrival of 5 releases all three.
  deliver_released(proxy, proxy.receive_change(std::move(change), std::move(fragments)), delivery);
}

void StatefulReader::deliver_released(WriterProxy& proxy,
                                      std::vector<history::CacheChange> released,
                                      Delivery& delivery) {
  deliver_to_cache(std::move(released), delivery);
  unless_refused(proxy, delivery);
}

void StatefulReader::unless_refused(WriterProxy& proxy, const Delivery& delivery) {
  // The proxy has moved its marks before the cache answers, so a refusal must move them back: if 5
  // to 7 were released and 6 is refused, the expected number falls from 8 to 6. Otherwise the next
  // ACKNACK would acknowledge changes the cache never took.
  if (delivery.refused_from) proxy.unreceive_from(*delivery.refused_from);
}

RtpsResult<void> StatefulReader::receive_change(history::CacheChange change,
                                                FragmentBookkeeping fragments) {
  Delivery delivery;
  {
    auto writers = matched_writers_->lock();
    auto proxy = find_writer(*writers, change.writer_guid);
    if (proxy == writers->end()) return tl::unexpected(writer_not_matched());
    release_to_cache(*proxy, std::move(change), std::move(fragments), delivery);
  }
  announce(nullptr, 0, delivery);
  return result_of(std::move(delivery));
}

bool StatefulReader::receive_matched_change(history::CacheChange& change,
                                            FragmentBookkeeping& fragments) {
  Delivery delivery;
  {
    auto writers = matched_writers_->lock();
    auto proxy = find_writer(*writers, change.writer_guid);
    if (proxy == writers->end()) return false;
    // Read and written into the change before the move below gives it away.
    const WriterDeliveryTerms terms = delivery_terms_of(*proxy);
    change.writer_ownership_strength = terms.ownership_strength;
    change.lifespan_duration = terms.lifespan;
    release_to_cache(*proxy, std::move(change), std::move(fragments), delivery);
  }
  announce(nullptr, 0, delivery);
  return true;
}

RtpsResult<void> StatefulReader::process_heartbeat(
    const types::Guid& writer, const messages::submessages::Heartbeat& heartbeat,
    ports::AcknackSender& acks) {
  Delivery delivery;
  HeartbeatOutcome outcome;
  endpoint::StatusListenerCell lost_cell;
  ports::AcknackRequest request;
  {
    auto writers = matched_writers_->lock();
    auto proxy = find_writer(*writers, writer);
    if (proxy == writers->end()) return tl::unexpected(writer_not_matched());
    const auto now = common::clock().monotonic();
    // Counts are compared by signed difference, so 0 after 0xffffffff is new. A repeat ends here
    // as success, with no ACKNACK.
    if (!proxy->is_new_heartbeat(heartbeat.count, now)) return {};
    proxy->record_heartbeat(heartbeat.count, now);

    // Must precede the release below, since it raises the expected number to `first_sn`. Records
    // still missing below that count as lost: with 2 and 3 missing, a first number of 4 gives two.
    outcome = proxy->update_from_heartbeat(heartbeat.first_sn, heartbeat.last_sn);
    // Raising the expected number may have made held changes due; what the cache had no room
    // for is asked for again.
    deliver_released(*proxy, proxy->take_deliverable_changes(), delivery);
    if (delivery.refused_from) {
      // The outcome predates the refusal. If 4 and 5 were held, its base is 6 with nothing
      // missing; once 4 is refused, the base must be 4 with both missing.
      outcome.base = proxy->lowest_unreceived();
      outcome.missing = proxy->missing_changes(outcome.base, heartbeat.last_sn);
    }
    // Copied out because the proxy may not be touched once the lock is released.
    lost_cell = proxy->status_listener();
    request.reader_guid = guid_;
    request.writer_guid = writer;
    request.reader_sn_state = acknack_set(outcome);
    request.count = proxy->next_acknack_count();
    request.response_delay = heartbeat_response_delay();
    request.held_for_room = proxy->held_for_room();
    // A delayed answer is built from the proxy when it is due: only an immediate one needs
    // the locators now.
    if (endpoint::to_timer_period(request.response_delay) == std::chrono::nanoseconds::zero()) {
      request.unicast_locator_list = proxy->unicast_locator_list();
      request.multicast_locator_list = proxy->multicast_locator_list();
    }
  }
  announce(lost_cell, outcome.lost, delivery);
  // Sent even when the cache failed or nothing is missing; the failure is returned only
  // afterwards.
  acks.send_acknack(std::move(request));
  return result_of(std::move(delivery));
}

RtpsResult<void> StatefulReader::process_gap(const types::Guid& writer,
                                             const messages::submessages::Gap& gap) {
  Delivery delivery;
  {
    auto writers = matched_writers_->lock();
    auto proxy = find_writer(*writers, writer);
    if (proxy == writers->end()) return tl::unexpected(writer_not_matched());
    // The gap covers `gap_start` up to the number before the list's base, plus the numbers listed.
    // With 3 expected and 5 held, a start of 3, a base of 5 and 6 listed release 5 and leave 7
    // expected.
    deliver_released(*proxy, proxy->apply_gap(gap.gap_start, gap.gap_list), delivery);
  }
  // Numbers settled by a GAP are irrelevant, not lost, so no SAMPLE_LOST is reported and no cell
  // is needed.
  announce(nullptr, 0, delivery);
  return result_of(std::move(delivery));
}

}  // namespace zorvane::rtps::entities::reader
