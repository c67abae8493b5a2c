#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "common/mutexed.hpp"

namespace zorvane::common {

// A value read on hot roads without a lock and replaced rarely. A read runs on the value
// published when it starts; `replace` publishes another and, before it hands the previous one
// back, waits until no read can still see it. Reads must be brief (a lookup and a few copies):
// they never block, wait or replace, and a replacement spins (yielding) for the reads under
// way. Two counters of reads alternate, so that a replacement waits only for the reads that
// started before it, never for a stream of later ones.
//
// Thread-safe for reads; replacements must be serialised by the caller, who may look at the
// published value through `current` while it does.
template <class T>
class Published {
 public:
  explicit Published(std::unique_ptr<T> initial = nullptr) : value_(initial.release()) {}
  ~Published() { delete value_.load(); }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // Answers `read(const T*)`, the pointer null when nothing is published.
  template <class Read>
  decltype(auto) read(Read&& read) const {
    const Reading reading(*this);
    return read(static_cast<const T*>(value_.load()));
  }

  // The published value, for the caller that serialises replacements.
  const T* current() const { return value_.load(); }

  // Publishes `next` (null for none) and answers the value it replaced, which no read sees any
  // more: the caller releases it, outside its own locks where that matters.
  std::unique_ptr<T> replace(std::unique_ptr<T> next) {
    std::unique_ptr<T> previous(value_.exchange(next.release()));
    const std::uint64_t side = generation_.load();
    generation_.store(side + 1);
    // A read that may hold `previous` counted itself on this side before the exchange.
    while (reads_[side & 1].load() != 0) std::this_thread::yield();
    return previous;
  }

 private:
  // One read, counted on the side of the generation it started in; the generation is read
  // again once counted, so that a replacement that moved on meanwhile is not missed.
  class Reading {
   public:
    explicit Reading(const Published& published) {
      for (;;) {
        const std::uint64_t generation = published.generation_.load();
        count_ = &published.reads_[generation & 1];
        count_->fetch_add(1);
        if (published.generation_.load() == generation) return;
        count_->fetch_sub(1);
      }
    }
    ~Reading() { count_->fetch_sub(1); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    std::atomic<std::uint32_t>* count_;
  };

  std::atomic<T*> value_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::array<std::atomic<std::uint32_t>, 2> reads_{};
};

// A value read on hot roads by a plain load, set a handful of times in its owner's life (an
// enabling, a re-enabling). No read is counted: every value set stays alive until the owner
// goes, since a read may still use the one before. Not for values replaced in a loop.
template <class T>
class KeptPublished {
 public:
  KeptPublished() = default;
  KeptPublished(const KeptPublished&) = delete;
  KeptPublished& operator=(const KeptPublished&) = delete;

  // The value set last, or null before the first.
  const T* current() const { return current_.load(std::memory_order_acquire); }

  void publish(T value) {
    auto kept = kept_.lock();
    kept->push_back(std::make_unique<const T>(std::move(value)));
    current_.store(kept->back().get(), std::memory_order_release);
  }

 private:
  Mutexed<std::vector<std::unique_ptr<const T>>> kept_;
  std::atomic<const T*> current_{nullptr};
};

}  // namespace zorvane::common
