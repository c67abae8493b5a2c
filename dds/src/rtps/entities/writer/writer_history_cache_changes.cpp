#include "rtps/entities/writer/writer_history_cache_changes.hpp"

namespace zorvane::rtps::entities::writer {

std::size_t WriterHistoryChanges::search(types::SequenceNumber sn) const {
  std::size_t low = 0;
  std::size_t high = used_;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (below(slot(mid).first, sn)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void WriterHistoryChanges::relay(std::size_t room) {
  std::vector<value_type> laid(room);
  for (std::size_t i = 0; i < used_; ++i) laid[i] = std::move(slot(i));
  ring_ = std::move(laid);
  mask_ = room - 1;
  head_ = 0;
}

void WriterHistoryChanges::insert_inside(types::SequenceNumber sn,
                                         history::SharedCacheChange change) {
  const std::size_t at = lower_index(sn);
  if (at < used_ && same(slot(at).first, sn)) {
    // The hole a removed change of that number left.
    slot(at).second = std::move(change);
    ++live_;
    return;
  }
  if (full()) grow();
  // Below the first change: the ring grows backwards, with nothing moved.
  if (at == 0) {
    head_ = (head_ + mask_) & mask_;
  } else {
    for (std::size_t i = used_; i > at; --i) slot(i) = std::move(slot(i - 1));
  }
  slot(at) = {sn, std::move(change)};
  ++used_;
  ++live_;
}

std::size_t WriterHistoryChanges::pack(std::size_t at) {
  std::size_t kept = 0;
  std::size_t moved_to = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    if (i == at) moved_to = kept;
    if (!slot(i).second) continue;
    if (kept != i) slot(kept) = std::move(slot(i));
    ++kept;
  }
  // A moved-from slot past the changes holds nothing already; its number is never read.
  used_ = kept;
  return moved_to;
}

}  // namespace zorvane::rtps::entities::writer
