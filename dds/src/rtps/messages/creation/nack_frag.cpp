/*
 * Turns a list of missing fragment numbers into NACK_FRAG messages. create_nack_frag_messages
 * sorts the list and removes duplicates, then build_fragment_number_set repeatedly cuts one window
 * off its front, and each window becomes a NACK_FRAG that a MessageSplitter places in a message.
 */
#include "rtps/messages/creation/nack_frag.hpp"

#include <algorithm>

#include "common/env.hpp"
#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

types::FragmentNumberSet build_fragment_number_set(std::span<const std::uint32_t>& sorted) {
  types::FragmentNumberSet set;
  if (sorted.empty()) return set;
  const std::uint32_t base = sorted.front();
  set.bitmap_base = base;
  std::size_t next = 0;
  // Differences in 64 bits: a window near the top of the range must not wrap.
  while (next < sorted.size() &&
         std::uint64_t{sorted[next]} - base < std::uint64_t{types::kNumberSetMaxBits}) {
    // The first number sets bit 0, so a non-empty list shrinks on each call. From 10, 12, 265, 266
    // the base is 10 with bits 0, 2 and 255, and 266 stays for the next window.
    set_member(set.bitmap, set.num_bits, sorted[next] - base);
    ++next;
  }
  sorted = sorted.subspan(next);
  return set;
}

RtpsResult<NackFragMessages> create_nack_frag_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    types::SequenceNumber writer_sn, std::vector<std::uint32_t> missing, std::int32_t count) {
  NackFragMessages out;
  out.next_count = count;
  if (missing.empty()) return out;
  std::sort(missing.begin(), missing.end());
  // unique drops only neighbours that are equal, so the sort has to come first.
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());

  // Each further message gets a fresh INFO_TS.
  MessageSplitter splitter(timed_message(sender, destination),
                           static_cast<std::size_t>(common::max_message_size()), true);
  std::span<const std::uint32_t> remaining(missing);
  // Counting is unsigned so that it wraps instead of overflowing: after 2147483647 the next count,
  // turned back to signed, is -2147483648.
  std::uint32_t next_count = static_cast<std::uint32_t>(count);
  while (!remaining.empty()) {
    submessages::NackFrag nack{reader_id, writer_id, writer_sn,
                               build_fragment_number_set(remaining), next_count++};
    if (auto added = splitter.add(Submessage::from_body(nack)); !added) {
      return tl::unexpected(std::move(added.error()));
    }
  }
  auto messages = splitter.finish();
  if (!messages) return tl::unexpected(std::move(messages.error()));
  out.messages = std::move(*messages);
  out.next_count = static_cast<std::int32_t>(next_count);
  return out;
}

}  // namespace zorvane::rtps::messages::creation
