#pragma once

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

}  // namespace zorvane::xtypes
