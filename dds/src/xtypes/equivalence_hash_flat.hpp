#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "xtypes/equivalence_hash_map.hpp"
#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

// A table keyed by equivalence hash that holds its entries in one array, with no node per
// entry: open addressing over a power of two of slots kept at most half full, probed linearly
// from the hash's leading word. Tables filled once per registered type would otherwise pay an
// allocation per entry. Entries are added or replaced, never removed.
template <class V>
class FlatEquivalenceHashMap {
 public:
  // The value held for `key`, or null.
  const V* find(const EquivalenceHash& key) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[slot_of(key)];
    return slot.used ? &slot.value : nullptr;
  }
  bool contains(const EquivalenceHash& key) const { return find(key) != nullptr; }

  // Holds `value` for `key`, replacing what was held; answers whether the key is new.
  bool insert_or_assign(const EquivalenceHash& key, V value) {
    Slot& slot = claim(key);
    const bool added = !slot.used;
    slot.used = true;
    slot.value = std::move(value);
    return added;
  }
  // Holds a default value for `key` unless it has one; answers whether the key is new.
  bool insert(const EquivalenceHash& key) {
    Slot& slot = claim(key);
    if (slot.used) return false;
    slot.used = true;
    return true;
  }

  // Room for `count` more entries without growing on the way.
  void reserve_more(std::size_t count) { grow_to(size_ + count); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Slot {
    EquivalenceHash key{};
    bool used = false;
    V value{};
  };

  // The slot holding `key`, else the free one where it goes; the table is never full.
  std::size_t slot_of(const EquivalenceHash& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = EquivalenceHashHasher()(key) & mask;
    while (slots_[at].used && !EquivalenceHashEqual()(slots_[at].key, key)) at = (at + 1) & mask;
    return at;
  }

  // The slot of `key`, made its own (counted, not yet marked used) when the key is new.
  Slot& claim(const EquivalenceHash& key) {
    grow_to(size_ + 1);
    Slot& slot = slots_[slot_of(key)];
    if (!slot.used) {
      slot.key = key;
      ++size_;
    }
    return slot;
  }

  // At least twice as many slots as `entries`, by doubling.
  void grow_to(std::size_t entries) {
    if (2 * entries <= slots_.size()) return;
    std::size_t capacity = slots_.empty() ? 16 : slots_.size();
    while (capacity < 2 * entries) capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (Slot& slot : old) {
      if (slot.used) slots_[slot_of(slot.key)] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

// Equivalence hashes alone, held as `FlatEquivalenceHashMap` holds its keys.
struct NoValue {};
using FlatEquivalenceHashSet = FlatEquivalenceHashMap<NoValue>;

}  // namespace zorvane::xtypes
