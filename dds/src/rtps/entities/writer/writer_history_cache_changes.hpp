#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

// A writer cache's changes by sequence number, read as an ordered map of number to change.
// Changes come in numbered above every stored one and mostly leave oldest first, so they sit in
// a ring in number order: adding at the back, removing at the front and finding a number by its
// distance from the first are O(1). A removal in the middle (an instance's change replaced)
// leaves a hole that keeps its number, so the ring stays sorted; holes at either end are let go
// at once, and the ring is packed when holes outnumber the changes, so its room stays within
// about twice the changes held. Found by a binary search once numbers are not consecutive.
//
// Not locked itself: its cache's owner guards it.
class WriterHistoryChanges {
 public:
  using value_type = std::pair<types::SequenceNumber, history::SharedCacheChange>;

  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = WriterHistoryChanges::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;
    reference operator*() const { return owner_->slot(at_); }
    pointer operator->() const { return &owner_->slot(at_); }
    const_iterator& operator++() {
      do ++at_;
      while (at_ < owner_->used_ && !owner_->slot(at_).second);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    const_iterator& operator--() {
      do --at_;
      while (!owner_->slot(at_).second);
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --*this;
      return was;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class WriterHistoryChanges;
    const_iterator(const WriterHistoryChanges* owner, std::size_t at) : owner_(owner), at_(at) {}
    const WriterHistoryChanges* owner_ = nullptr;
    std::size_t at_ = 0;  // from the first slot; `used_` is the end
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  std::size_t size() const { return live_; }
  // The slots the ring keeps, changes, holes and spare room.
  std::size_t room() const { return ring_.size(); }
  bool empty() const { return live_ == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, used_}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  // The highest-numbered change (the last slot is never a hole); not empty.
  const value_type& back() const { return slot(used_ - 1); }

  const_iterator find(types::SequenceNumber sn) const {
    const std::size_t at = lower_index(sn);
    return at < used_ && same(slot(at).first, sn) && slot(at).second ? const_iterator{this, at}
                                                                     : end();
  }
  bool contains(types::SequenceNumber sn) const { return find(sn) != end(); }
  const history::SharedCacheChange& at(types::SequenceNumber sn) const {
    const auto found = find(sn);
    if (found == end()) throw std::out_of_range("no change of that sequence number");
    return found->second;
  }
  // The first change numbered at least / above `sn`.
  const_iterator lower_bound(types::SequenceNumber sn) const { return live_from(lower_index(sn)); }
  const_iterator upper_bound(types::SequenceNumber sn) const {
    std::size_t at = lower_index(sn);
    if (at < used_ && same(slot(at).first, sn)) ++at;
    return live_from(at);
  }

  // Stores `change` under `sn`, which no stored change has.
  void insert(types::SequenceNumber sn, history::SharedCacheChange change) {
    if (used_ == 0 || below(slot(used_ - 1).first, sn)) {
      if (full()) grow();
      slot(used_) = {sn, std::move(change)};
      ++used_;
      ++live_;
      return;
    }
    insert_inside(sn, std::move(change));
  }
  // Removes the change at `it`; the change after it.
  const_iterator erase(const_iterator it) {
    std::size_t at = it.at_;
    slot(at).second.reset();
    --live_;
    if (at == 0) {
      trim_front();
      if (mask_ >= kKeptRoom && used_ * 8 <= mask_) shrink();
      return begin();
    }
    if (at + 1 == used_) {
      trim_back();
      return end();
    }
    ++at;
    while (!slot(at).second) ++at;
    if (used_ - live_ > live_ + kSlack) at = pack(at);
    return {this, at};
  }

 private:
  // Holes allowed beyond the changes before the ring is packed.
  static constexpr std::size_t kSlack = 32;
  // Room kept however few changes are left; past it, a ring mostly empty is made smaller.
  static constexpr std::size_t kKeptRoom = 1024;

  // On the numbers' 64-bit values, inline.
  static bool same(types::SequenceNumber a, types::SequenceNumber b) {
    return a.value() == b.value();
  }
  static bool below(types::SequenceNumber a, types::SequenceNumber b) {
    return a.value() < b.value();
  }
  value_type& slot(std::size_t at) { return ring_[(head_ + at) & mask_]; }
  const value_type& slot(std::size_t at) const { return ring_[(head_ + at) & mask_]; }
  // The first slot numbered at least `sn`, hole or not: by distance from the first number when
  // the slot there has it, else by a binary search.
  std::size_t lower_index(types::SequenceNumber sn) const {
    if (used_ == 0) return 0;
    const std::int64_t distance = sn - slot(0).first;
    if (distance <= 0) return 0;
    const auto at = static_cast<std::uint64_t>(distance);
    if (at < used_ && same(slot(at).first, sn)) return at;
    return search(sn);
  }
  const_iterator live_from(std::size_t at) const {
    while (at < used_ && !slot(at).second) ++at;
    return {this, at};
  }
  void trim_front() {
    while (used_ != 0 && !slot(0).second) {
      head_ = (head_ + 1) & mask_;
      --used_;
    }
  }
  void trim_back() {
    while (used_ != 0 && !slot(used_ - 1).second) --used_;
  }
  std::size_t search(types::SequenceNumber sn) const;
  bool full() const { return ring_.empty() || used_ > mask_; }
  void grow() { relay(ring_.empty() ? 16 : ring_.size() * 2); }
  void shrink() { relay(ring_.size() / 2); }
  void relay(std::size_t room);
  void insert_inside(types::SequenceNumber sn, history::SharedCacheChange change);
  // Moves the changes together; where the slot `at` went.
  std::size_t pack(std::size_t at);

  std::vector<value_type> ring_;  // a power of two long, or empty
  std::size_t mask_ = 0;          // its length less one
  std::size_t head_ = 0;          // the first slot's place in the ring
  std::size_t used_ = 0;          // the slots from the first to the last change, holes included
  std::size_t live_ = 0;          // the changes
};

}  // namespace zorvane::rtps::entities::writer
