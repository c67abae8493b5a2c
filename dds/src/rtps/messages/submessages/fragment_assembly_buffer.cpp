/*
 * Places fragments that arrive in any order into pages reserved on first touch, then joins the
 * pages into one sample. Both storage_needed and insert_fragment go through fits, which turns a
 * fragment number and length into a byte offset or refuses them, so the storage a caller budgets
 * for agrees with what insertion takes. insert_data_frag slices a submessage and feeds the pieces
 * to insert_fragment. assemble must come last, since it moves the pages out while the fragment
 * counts stay as they were.
 */
#include "rtps/messages/submessages/fragment_assembly_buffer.hpp"

#include <algorithm>
#include <utility>

#include "common/clock.hpp"

namespace zorvane::rtps::messages::submessages {

// The fragment sum is taken in 64 bits so that rounding up cannot wrap: 2500 bytes in fragments of
// 1000 give 3 fragments and one page. received_ is sized from total_fragments_, which must
// therefore stay declared before it.
FragmentAssemblyBuffer::FragmentAssemblyBuffer(types::SequenceNumber writer_sn,
                                               std::uint32_t sample_size,
                                               std::uint16_t fragment_size)
    : writer_sn_(writer_sn),
      sample_size_(sample_size),
      fragment_size_(fragment_size),
      total_fragments_(fragment_size == 0
                           ? 0
                           : static_cast<std::uint32_t>(
                                 (std::uint64_t{sample_size} + fragment_size - 1) / fragment_size)),
      pages_((std::size_t{sample_size} + kPageSize - 1) / kPageSize),
      received_(total_fragments_, false),
      created_at_(common::clock().monotonic()),
      last_updated_at_(created_at_) {}

// k must be below the page count, or the subtraction wraps.
std::size_t FragmentAssemblyBuffer::page_length(std::size_t k) const {
  return std::min(kPageSize, std::size_t{sample_size_} - k * kPageSize);
}

bool FragmentAssemblyBuffer::fits(std::uint32_t fragment_number, std::size_t length,
                                  std::uint64_t& offset) const {
  if (fragment_number == 0) return false;
  const std::uint64_t i = fragment_number - 1ull;
  if (i >= total_fragments_) return false;
  // i is below total_fragments_, so offset stays below sample_size_ and the next subtraction
  // cannot wrap. In a 2500-byte sample cut by 1000, fragment 3 starts at 2000 and must bring
  // exactly 500 bytes.
  offset = i * fragment_size_;
  const std::uint64_t expected = std::min<std::uint64_t>(fragment_size_, sample_size_ - offset);
  return length == expected;
}

std::size_t FragmentAssemblyBuffer::storage_needed(std::uint32_t fragment_number,
                                                   std::size_t length) const {
  std::uint64_t offset = 0;
  if (!fits(fragment_number, length, offset) || length == 0) return 0;
  std::size_t needed = 0;
  for (std::size_t k = offset / kPageSize; k <= (offset + length - 1) / kPageSize; ++k) {
    // An untouched page is charged whole, as insert_fragment reserves it.
    if (pages_[k].empty()) needed += page_length(k);
  }
  return needed;
}

bool FragmentAssemblyBuffer::insert_fragment(std::uint32_t fragment_number,
                                             std::span<const std::uint8_t> bytes) {
  std::uint64_t offset = 0;
  if (!fits(fragment_number, bytes.size(), offset)) return false;
  // A fragment may straddle pages: each part goes to its own. A page holds what was written up
  // to its furthest byte, so that fragments in order are copied once, with no zero-fill first.
  while (!bytes.empty()) {
    const std::size_t k = offset / kPageSize;
    std::vector<std::uint8_t>& page = pages_[k];
    const std::size_t full = page_length(k);
    if (page.empty()) {
      page.reserve(full);
      storage_bytes_ += full;
    }
    const std::size_t at = offset % kPageSize;
    // With 1000-byte fragments, number 66 starts at 65000: 536 bytes finish page 0 and 464 open
    // page 1.
    const std::size_t part = std::min(bytes.size(), full - at);
    if (at > page.size()) page.resize(at);  // the gap before it stays zero
    // Bytes the page already reaches are overwritten and the rest appended, so a late or repeated
    // fragment leaves what lies after it in place.
    const std::size_t over = std::min(part, page.size() - at);
    std::copy_n(bytes.begin(), over, page.begin() + static_cast<std::ptrdiff_t>(at));
    page.insert(page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(over),
                bytes.begin() + static_cast<std::ptrdiff_t>(part));
    bytes = bytes.subspan(part);
    offset += part;
  }
  const std::uint32_t i = fragment_number - 1;
  if (!received_[i]) {
    received_[i] = true;
    ++received_count_;
  }
  last_updated_at_ = common::clock().monotonic();
  return true;
}

std::size_t FragmentAssemblyBuffer::insert_data_frag(const DataFrag& frag) {
  std::span<const std::uint8_t> rest = frag.serialized_payload.view();
  std::size_t accepted = 0;
  if (frag.fragment_size == 0) return 0;
  for (std::uint32_t k = 0; k < frag.fragments_in_submessage && !rest.empty(); ++k) {
    const std::size_t chunk = std::min<std::size_t>(frag.fragment_size, rest.size());
    if (insert_fragment(frag.fragment_starting_num + k, rest.first(chunk))) ++accepted;
    // Advances even after a refusal, so the fragments behind keep their own bytes.
    rest = rest.subspan(chunk);
  }
  return accepted;
}

serialize::SharedBytes FragmentAssemblyBuffer::assemble() {
  std::vector<std::vector<std::uint8_t>> pages = std::exchange(pages_, {});
  storage_bytes_ = 0;
  if (pages.size() == 1) {
    pages[0].resize(sample_size_);
    return serialize::SharedBytes(std::move(pages[0]));
  }
  std::vector<std::uint8_t> sample;
  sample.reserve(sample_size_);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    sample.insert(sample.end(), pages[k].begin(), pages[k].end());
    // Zero-fills the unwritten tail so that the next page still starts at its multiple of
    // kPageSize.
    sample.resize(sample.size() + (page_length(k) - pages[k].size()));
    pages[k] = {};  // the joined copy and the pages never both stay whole
  }
  return serialize::SharedBytes(std::move(sample));
}

}  // namespace zorvane::rtps::messages::submessages
