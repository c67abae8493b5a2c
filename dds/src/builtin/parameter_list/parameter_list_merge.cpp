/*
 * Joins encoded parameter lists by copying bytes, without decoding any parameter. Appending a list
 * is a merge of two plus a new sentinel, because the merge drops the sentinels it finds and leaves
 * its result open. Neither step compares the byte orders in the headers, so the caller must pass
 * lists of one order.
 */
#include <algorithm>

#include "builtin/parameter_list/parameter_list.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kSentinelLe[] = {0x01, 0x00, 0x00, 0x00};
constexpr std::uint8_t kSentinelBe[] = {0x00, 0x01, 0x00, 0x00};

// The list's byte order is not passed in, so either form of the sentinel counts.
bool ends_with_sentinel(Bytes list) {
  if (list.size() < 4) return false;
  const auto tail = list.last(4);
  return std::ranges::equal(tail, kSentinelLe) || std::ranges::equal(tail, kSentinelBe);
}

std::size_t floored(std::size_t n, std::size_t minus) { return n > minus ? n - minus : 0; }

}  // namespace

std::vector<std::uint8_t> merge_parameter_lists(std::span<const Bytes> lists) {
  std::vector<std::uint8_t> out;
  if (lists.empty()) return out;
  // Sized for lists that have a header and a sentinel; flooring keeps shorter ones from wrapping
  // below zero.
  std::size_t reserve = floored(lists[0].size(), 4);
  for (std::size_t i = 1; i < lists.size(); ++i) reserve += floored(lists[i].size(), 8);
  out.reserve(reserve);
  const Bytes first = lists[0];
  const Bytes kept = ends_with_sentinel(first) ? first.first(first.size() - 4) : first;
  out.insert(out.end(), kept.begin(), kept.end());
  for (std::size_t i = 1; i < lists.size(); ++i) {
    const Bytes list = lists[i];
    Bytes body = list;
    // A list under 4 bytes is copied whole. One of 4 to 7 bytes that ends in a sentinel adds
    // nothing, since size - 8 would wrap.
    if (list.size() >= 4) {
      body = list.subspan(4);
      if (ends_with_sentinel(list))
        body = list.size() >= 8 ? list.subspan(4, list.size() - 8) : Bytes{};
    }
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

std::vector<std::uint8_t> append_parameter_list(Bytes base, std::optional<Bytes> extra,
                                                bool little_endian) {
  if (!extra) return {base.begin(), base.end()};
  const Bytes parts[] = {base, *extra};
  std::vector<std::uint8_t> out = merge_parameter_lists(parts);
  const auto& sentinel = little_endian ? kSentinelLe : kSentinelBe;
  out.insert(out.end(), std::begin(sentinel), std::end(sentinel));
  return out;
}

}  // namespace zorvane::builtin::parameter_list
