/*
 * Serves a dependency list page by page without keeping state between calls: the page number
 * travels in the continuation point, which page_number decodes and continuation_point_of encodes.
 */
#include <algorithm>
#include <iterator>
#include <utility>

#include "xtypes/type_lookup.hpp"

namespace zorvane::xtypes {

namespace {

// The bytes as one big-endian number; bytes before the last 8 fall out of it.
std::uint64_t page_number(std::span<const std::uint8_t> point) {
  std::uint64_t page = 0;
  for (std::uint8_t b : point) page = page << 8 | b;
  return page;
}

std::vector<std::uint8_t> continuation_point_of(std::uint64_t page) {
  std::vector<std::uint8_t> point(kContinuationPointLength, 0);
  for (std::size_t i = 0; i < 8; ++i) {
    // Fills from the last byte backwards: page 258 puts 2 at index 31 and 1 at index 30.
    point[kContinuationPointLength - 1 - i] = static_cast<std::uint8_t>(page >> (8 * i));
  }
  return point;
}

}  // namespace

DependentTypeidsPage page_dependent_typeids(std::vector<TypeIdentifierWithSize> all,
                                            std::span<const std::uint8_t> continuation_point) {
  DependentTypeidsPage page;
  // The continuation point is not looked at here. A list of exactly 75 goes on, and its page 0 is
  // the whole list with an empty point.
  if (all.size() < kTypeLookupPageSize) {
    page.dependent_typeids = std::move(all);
    return page;
  }
  if (continuation_point.size() > kContinuationPointLength) return page;
  // Compared with the page count first, so that the product below cannot wrap.
  const std::uint64_t number = page_number(continuation_point);
  // Rounds up: 150 identifiers make 2 pages, 151 make 3.
  const std::uint64_t pages = (all.size() + kTypeLookupPageSize - 1) / kTypeLookupPageSize;
  if (number >= pages) return page;

  // With 160 identifiers, page 2 runs from 150 to 160 and no further point is given.
  const std::size_t first = static_cast<std::size_t>(number) * kTypeLookupPageSize;
  const std::size_t end = std::min(first + kTypeLookupPageSize, all.size());
  page.dependent_typeids.assign(std::make_move_iterator(all.begin() + first),
                                std::make_move_iterator(all.begin() + end));
  if (end < all.size()) page.continuation_point = continuation_point_of(number + 1);
  return page;
}

}  // namespace zorvane::xtypes
