#pragma once

#include <algorithm>
#include <cstddef>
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
