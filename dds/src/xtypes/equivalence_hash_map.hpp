#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// Equivalence hashes are MD5 prefixes, so their leading bytes already spread well.
struct EquivalenceHashHasher {
  std::size_t operator()(const EquivalenceHash& hash) const noexcept {
    std::size_t out = 0;
    std::memcpy(&out, hash.data(), sizeof out);
    return out;
  }
};

// Two overlapping words instead of a call to memcmp: hash tables keyed by these compare keys on
// every probe.
struct EquivalenceHashEqual {
  bool operator()(const EquivalenceHash& a, const EquivalenceHash& b) const noexcept {
    static_assert(sizeof(EquivalenceHash) == 14);
    std::uint64_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&a1, a.data() + 6, 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&b1, b.data() + 6, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
};

template <class V>
using EquivalenceHashMap = std::unordered_map<EquivalenceHash, V, EquivalenceHashHasher>;
using EquivalenceHashSet = std::unordered_set<EquivalenceHash, EquivalenceHashHasher>;

// Room in a hash table for `count` more entries, at least doubling when it grows: a run of
// small batches must not rehash on every one.
template <class Table>
void reserve_more(Table& table, std::size_t count) {
  const std::size_t wanted = table.size() + count;
  if (static_cast<float>(wanted) <=
      static_cast<float>(table.bucket_count()) * table.max_load_factor()) {
    return;
  }
  table.reserve(std::max(wanted, 2 * table.size()));
}

}  // namespace zorvane::xtypes
