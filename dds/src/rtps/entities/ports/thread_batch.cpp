#include "rtps/entities/ports/thread_batch.hpp"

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

}  // namespace

ThreadBatch::ThreadBatch() { ++t_depth; }

ThreadBatch::~ThreadBatch() {
  if (--t_depth > 0) return;
  // Taken first: what runs and defers again finds no batch open and runs at once.
  std::vector<Deferred> due = std::exchange(t_deferred, {});
  for (const Deferred& d : due) {
    if (d.run) d.run();
  }
}

bool ThreadBatch::open() { return t_depth > 0; }

bool ThreadBatch::defer(const void* target, const std::function<void()>& run) {
  if (t_depth == 0) return false;
  for (const Deferred& d : t_deferred) {
    if (d.target == target) return true;
  }
  t_deferred.push_back({target, run});
  return true;
}

}  // namespace zorvane::rtps::entities::ports
