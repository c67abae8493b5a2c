#include "rtps/messages/submessages/fragment_assembly_buffer.hpp"

#include <algorithm>

#include "common/clock.hpp"

namespace zorvane::rtps::messages::submessages {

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
      data_(sample_size, 0),
      received_(total_fragments_, false),
      created_at_(common::clock().monotonic()),
      last_updated_at_(created_at_) {}

bool FragmentAssemblyBuffer::insert_fragment(std::uint32_t fragment_number,
                                             std::span<const std::uint8_t> bytes) {
  if (fragment_number == 0) return false;
  const std::uint64_t i = fragment_number - 1ull;
  if (i >= total_fragments_) return false;
  const std::uint64_t offset = i * fragment_size_;
  const std::uint64_t expected = std::min<std::uint64_t>(fragment_size_, sample_size_ - offset);
  if (bytes.size() != expected) return false;
  std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(offset));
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
    rest = rest.subspan(chunk);
  }
  return accepted;
}

}  // namespace zorvane::rtps::messages::submessages
