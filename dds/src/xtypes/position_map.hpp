#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace zorvane::xtypes {

// A map from keys to positions in a list, made at once from the whole list and held as one
// vector sorted by key. The descriptors of a dynamic type are built once for every decode of a
// serialized sample, where a hash map's node per entry, bucket array and hashing cost more than
// the few lookups they serve; a search here is a binary search.
template <class Key, class Less = std::less<>>
class PositionMap {
 public:
  using value_type = std::pair<Key, std::size_t>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  PositionMap() = default;

  // The key of each entry of `list` at the entry's position; a key given more than once keeps
  // its last position.
  template <class T, class KeyOf>
  static PositionMap of(const std::vector<T>& list, KeyOf key_of) {
    PositionMap map;
    auto& entries = map.entries_;
    entries.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) entries.emplace_back(key_of(list[i]), i);
    // Equal keys ordered by position (std::sort allocates nothing, unlike a stable sort), so
    // the last of each run is the one kept.
    std::sort(entries.begin(), entries.end(), [](const value_type& a, const value_type& b) {
      if (Less{}(a.first, b.first)) return true;
      return !Less{}(b.first, a.first) && a.second < b.second;
    });
    auto kept = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      const auto next = it + 1;
      if (next != entries.end() && !Less{}(it->first, next->first)) continue;
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
    entries.erase(kept, entries.end());
    return map;
  }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  template <class K>
  const_iterator find(const K& key) const {
    // Structures mostly have a few members: a scan that compares lengths first beats the
    // search's several full comparisons, where the key type can say equality by itself.
    if constexpr (requires { Less::equal(entries_.front().first, key); }) {
      if (entries_.size() <= kScanned) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&](const value_type& entry) { return Less::equal(entry.first, key); });
      }
    }
    const auto it = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const value_type& entry, const K& k) { return Less{}(entry.first, k); });
    return it != entries_.end() && !Less{}(key, it->first) ? it : entries_.end();
  }

 private:
  static constexpr std::size_t kScanned = 8;
  std::vector<value_type> entries_;
};

}  // namespace zorvane::xtypes
