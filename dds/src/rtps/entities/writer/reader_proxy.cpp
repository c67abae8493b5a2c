/*
 * Builds a reliable writer's record of one matched reader and applies to it what that reader's
 * ACKNACKs and NACK_FRAGs say. The two factories set the starting marks. After that a caller asks
 * the accepts method first and records second, because recording overwrites the count and time by
 * which the message is judged, and the record methods do not repeat the check. ACKNACK and
 * NACK_FRAG keep separate counts, so one kind never makes the other look like a repeat.
 */
#include "rtps/entities/writer/reader_proxy.hpp"

#include <algorithm>
#include <utility>

namespace zorvane::rtps::entities::writer {

namespace {

using infrastructure::qos::DurabilityQosPolicyKind;
using infrastructure::qos::ReliabilityQosPolicyKind;

// The duplicate filter shared by ACKNACK and NACK_FRAG counts.
bool accepts_count(const std::optional<std::int32_t>& last_count,
                   const std::optional<std::chrono::nanoseconds>& last_time, std::int32_t count,
                   std::chrono::nanoseconds now) {
  if (!last_count) return true;
  // Subtracting as unsigned keeps the wrap well defined: going from 0x7fffffff to 0x80000000 gives
  // 1, so the count is still newer. Going from 9 to 4 gives -5, and such a lower count has to wait
  // out the interval just like an equal one.
  const auto difference = static_cast<std::int32_t>(static_cast<std::uint32_t>(count) -
                                                    static_cast<std::uint32_t>(*last_count));
  if (difference > 0) return true;
  if (!last_time) return false;
  return now - *last_time >= ReaderProxy::kRepeatedCountInterval;
}

}  // namespace

ReaderProxy ReaderProxy::for_user_reader(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
    std::vector<types::Locator> unicast, std::vector<types::Locator> multicast,
    types::SequenceNumber last_change_sn) {
  ReaderProxy proxy;
  proxy.remote_reader_guid = subscription.endpoint_guid;
  proxy.reader_entity_id = subscription.endpoint_guid.entity_id;
  proxy.unicast_locator_list = std::move(unicast);
  proxy.multicast_locator_list = std::move(multicast);
  proxy.subscription_data = subscription;
  const bool is_volatile = subscription.durability.kind == DurabilityQosPolicyKind::Volatile;
  const bool best_effort = subscription.reliability.kind == ReliabilityQosPolicyKind::BestEffort;
  // With `last_change_sn` at 7, a volatile best-effort reader starts with both marks at 7. A
  // volatile reliable one gets only the irrelevant mark, and its `highest_sent_sn` stays unknown.
  if (is_volatile && best_effort) proxy.highest_sent_sn = last_change_sn;
  if (is_volatile) proxy.irrelevant_up_to_sn = last_change_sn;
  return proxy;
}

ReaderProxy ReaderProxy::for_builtin_reader(const types::Guid& reader,
                                            std::vector<types::Locator> unicast,
                                            std::vector<types::Locator> multicast,
                                            types::SequenceNumber last_change_sn) {
  ReaderProxy proxy;
  proxy.remote_reader_guid = reader;
  proxy.reader_entity_id = reader.entity_id;
  proxy.unicast_locator_list = std::move(unicast);
  proxy.multicast_locator_list = std::move(multicast);
  proxy.subscription_data =
      zorvane::builtin::topic::SubscriptionBuiltinTopicData::reliable_default();
  // Only the sent mark moves up to the writer's last number; `irrelevant_up_to_sn` keeps its {0,
  // 0}, so no existing change is ruled out for this reader.
  proxy.highest_sent_sn = last_change_sn;
  proxy.acked_sn = types::SequenceNumber{0, 0};
  return proxy;
}

bool ReaderProxy::is_reliable() const {
  return subscription_data.reliability.kind == ReliabilityQosPolicyKind::Reliable;
}

void ReaderProxy::set_requested_changes(std::vector<types::SequenceNumber> changes) {
  requested_changes = std::move(changes);
}

void ReaderProxy::withdraw_request(types::SequenceNumber sn) {
  std::erase(requested_changes, sn);
  requested_fragments.erase(sn);
}

bool ReaderProxy::accepts_acknack(std::int32_t count, std::chrono::nanoseconds now) const {
  return accepts_count(last_acknack_count, last_acknack_time, count, now);
}

void ReaderProxy::record_acknack(types::SequenceNumber base, std::int32_t count,
                                 std::chrono::nanoseconds now, types::SequenceNumber last_written) {
  // A base below 1 acknowledges nothing; checked before subtracting, where the lowest value
  // would wrap to the highest.
  if (base >= types::SequenceNumber{0, 1}) {
    // A base of 6 with 10 written acknowledges up to 5; a base of 20 is cut down to 10.
    const types::SequenceNumber acknowledged = std::min(base - 1, last_written);
    if (acknowledged > acked_sn) acked_sn = acknowledged;
  }
  // Stored even when the mark did not move, since the duplicate filter needs the count of every
  // heard ACKNACK.
  last_acknack_count = count;
  last_acknack_time = now;
}

bool ReaderProxy::accepts_nack_frag(std::int32_t count, std::chrono::nanoseconds now) const {
  return accepts_count(last_nack_frag_count, last_nack_frag_time, count, now);
}

void ReaderProxy::record_nack_frag_count(std::int32_t count, std::chrono::nanoseconds now) {
  last_nack_frag_count = count;
  last_nack_frag_time = now;
}

void ReaderProxy::record_fragment_request(types::SequenceNumber sn, std::uint32_t window_start,
                                          std::uint32_t window_length,
                                          std::span<const std::uint32_t> missing) {
  auto& fragments = requested_fragments[sn];
  // The window's last member, saturating: the erase below works on iterators, so a window of
  // any length costs only what it removes.
  const std::uint64_t end = std::min<std::uint64_t>(
      static_cast<std::uint64_t>(window_start) + window_length, 0xffffffffu);
  const auto in_window = [&](std::uint32_t n) { return n >= window_start && n < end; };
  // For start 5 and length 4 the end is 9, exclusive: a set {3, 5, 7, 9} with `missing` {7, 12}
  // loses 5 and 7, then regains 7 and ignores 12, leaving {3, 7, 9}.
  fragments.erase(fragments.lower_bound(window_start),
                  fragments.lower_bound(static_cast<std::uint32_t>(end)));
  for (std::uint32_t n : missing) {
    if (in_window(n)) fragments.insert(n);
  }
}

}  // namespace zorvane::rtps::entities::writer
