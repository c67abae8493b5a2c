/*
 * Builds GAPs, which tell a reader that sequence numbers will not come and need not be waited for.
 * A single range is written directly by create_gap_message. For a loose list, create_gap_messages
 * sorts it and lets build_gap_submessage take numbers off the front until none is left, while a
 * MessageSplitter packs the GAPs into messages. The span passed by reference carries the progress
 * between those calls.
 */
#include "rtps/messages/creation/gap.hpp"

#include <algorithm>

#include "rtps/messages/creation/creation_internal.hpp"

namespace zorvane::rtps::messages::creation {

RtpsResult<serialize::SharedBytes> create_gap_message(const types::GuidPrefix& sender,
                                                      const types::Guid& destination_reader,
                                                      const types::EntityId& reader_id,
                                                      const types::EntityId& writer_id,
                                                      types::SequenceNumber first,
                                                      types::SequenceNumber last) {
  // A GAP covers everything from its start up to, but not including, the base of its set, so 5 ..
  // 9 goes out as start 5 and base 10 with no bits.
  submessages::Gap gap{reader_id, writer_id, first, {last + 1, 0, {}}};
  RtpsMessage message = addressed_message(sender, destination_reader.prefix);
  message.submessages.push_back(Submessage::from_body(gap));
  return to_shared_bytes(message);
}

RtpsResult<Submessage> build_gap_submessage(const types::EntityId& reader_id,
                                            const types::EntityId& writer_id,
                                            std::span<const types::SequenceNumber>& sorted) {
  if (sorted.empty()) {
    return rtps_fail(RtpsErrorCode::Io, "Gap list cannot be empty");
  }
  submessages::Gap gap{reader_id, writer_id, sorted.front(), {}};
  std::size_t next = 1;
  types::SequenceNumber base = gap.gap_start + 1;
  // The contiguous run needs no bits, as moving the base past it is enough. The list 3, 4, 5, 8, 9
  // gives start 3 and base 6, and then bits 2 and 3 for 8 and 9.
  while (next < sorted.size() && sorted[next] == base) {
    ++base;
    ++next;
  }
  types::SequenceNumberSet& set = gap.gap_list;
  set.bitmap_base = base;
  for (; next < sorted.size(); ++next) {
    // The difference is signed because a duplicate can lie below the base: in 3, 3, 4 the base is
    // 4 and the second 3 gives -1, which is skipped but still consumed.
    const std::int64_t offset = sorted[next] - base;
    if (offset >= types::kNumberSetMaxBits) break;
    if (offset >= 0) set_member(set.bitmap, set.num_bits, static_cast<std::uint32_t>(offset));
  }
  // At least the front number has been taken, so a caller that loops until the list is empty will
  // finish.
  sorted = sorted.subspan(next);
  return Submessage::from_body(gap);
}

RtpsResult<std::vector<serialize::SharedBytes>> create_gap_messages(
    const types::GuidPrefix& sender, const types::GuidPrefix& destination,
    const types::EntityId& reader_id, const types::EntityId& writer_id,
    std::vector<types::SequenceNumber> irrelevant, std::size_t max_message_size) {
  if (irrelevant.empty()) return std::vector<serialize::SharedBytes>{};
  std::sort(irrelevant.begin(), irrelevant.end());
  // The opening has no INFO_TS, so there is no time to refresh in later messages.
  MessageSplitter splitter(addressed_message(sender, destination), max_message_size, false);
  std::span<const types::SequenceNumber> remaining(irrelevant);
  while (!remaining.empty()) {
    auto gap = build_gap_submessage(reader_id, writer_id, remaining);
    if (!gap) return tl::unexpected(std::move(gap.error()));
    if (auto added = splitter.add(std::move(*gap)); !added) {
      return tl::unexpected(std::move(added.error()));
    }
  }
  return splitter.finish();
}

}  // namespace zorvane::rtps::messages::creation
