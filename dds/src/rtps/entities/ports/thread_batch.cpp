#include "rtps/entities/ports/thread_batch.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace zorvane::rtps::entities::ports {

namespace {

struct Deferred {
  const void* target;
  std::function<void()> run;
};

thread_local int t_depth = 0;
thread_local std::vector<Deferred> t_deferred;

// Runs with no batch open: what runs and defers again runs at once. The list goes back
// emptied, so that a batch per received message does not allocate it each time.
void run_due() {
  if (t_deferred.empty()) return;
  std::vector<Deferred> due = std::exchange(t_deferred, {});
  for (const Deferred& d : due) {
    if (d.run) d.run();
  }
  due.clear();
  if (t_deferred.empty()) t_deferred.swap(due);
}

}  // namespace

ThreadBatch::ThreadBatch() { ++t_depth; }

ThreadBatch::~ThreadBatch() {
  if (--t_depth > 0) return;
  run_due();
}

void ThreadBatch::flush() {
  if (t_depth != 1) return;
  t_depth = 0;
  run_due();
  t_depth = 1;
}

bool ThreadBatch::open() { return t_depth > 0; }

bool ThreadBatch::keeps(const void* target) {
  if (t_depth == 0) return false;
  return std::ranges::any_of(t_deferred, [&](const Deferred& d) { return d.target == target; });
}

bool ThreadBatch::defer(const void* target, std::function<void()> run) {
  if (t_depth == 0) return false;
  if (!keeps(target)) t_deferred.push_back({target, std::move(run)});
  return true;
}

}  // namespace zorvane::rtps::entities::ports
