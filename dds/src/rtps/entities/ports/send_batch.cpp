#include "rtps/entities/ports/send_batch.hpp"

#include <utility>
#include <vector>

namespace zorvane::rtps::entities::ports {

namespace {

struct Deferred {
  const void* target;
  std::function<void()> wake;
};

thread_local int t_depth = 0;
thread_local std::vector<Deferred> t_deferred;

}  // namespace

SendBatch::SendBatch() { ++t_depth; }

SendBatch::~SendBatch() {
  if (--t_depth > 0) return;
  // Taken first: a wake that posts again finds no batch open and wakes at once.
  std::vector<Deferred> due = std::exchange(t_deferred, {});
  for (const Deferred& d : due) {
    if (d.wake) d.wake();
  }
}

bool SendBatch::open() { return t_depth > 0; }

bool SendBatch::defer(const void* target, const std::function<void()>& wake) {
  if (t_depth == 0) return false;
  for (const Deferred& d : t_deferred) {
    if (d.target == target) return true;
  }
  t_deferred.push_back({target, wake});
  return true;
}

}  // namespace zorvane::rtps::entities::ports
