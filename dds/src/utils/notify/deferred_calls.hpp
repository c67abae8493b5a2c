#pragma once

// Callbacks that must not run while the calling thread holds a lock they may need: code about
// to take such a lock opens a `DeferredCalls` scope, and callbacks raised on its thread
// meanwhile (`run_or_defer`) wait until the scope is released, with the lock free again.

#include <functional>
#include <vector>

namespace zorvane::utils::notify {

// Runs `call` now, or later when this thread has a `DeferredCalls` scope open.
void run_or_defer(std::function<void()> call);

// True while this thread has a `DeferredCalls` scope open, that is while `run_or_defer` would
// keep its call: a caller that finds it false may run the call itself, with no std::function.
bool collecting_calls();

// Collects the calls `run_or_defer` gets on this thread from construction until `release`
// (or destruction). Scopes nest: an inner scope hands what it collected to the scope around it,
// so nothing runs before the outermost one is released. Not movable; one thread only.
class DeferredCalls {
 public:
  DeferredCalls();
  // Releases when `release` was not called.
  ~DeferredCalls();
  DeferredCalls(const DeferredCalls&) = delete;
  DeferredCalls& operator=(const DeferredCalls&) = delete;

  // Stops collecting and runs what was collected, in order (or hands it to the enclosing
  // scope). Calls raised while they run run at once. A second call does nothing.
  void release();

 private:
  friend void run_or_defer(std::function<void()> call);

  DeferredCalls* previous_;
  std::vector<std::function<void()>> calls_;
  bool collecting_ = true;
};

}  // namespace zorvane::utils::notify
