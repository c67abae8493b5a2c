#include "rtps/entities/ports/thread_batch.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace zorvane::rtps::entities::ports {

namespace {

// One of the two forms is set.
struct Deferred {
  const void* target;
  std::function<void()> run;
  DeferredCall call;

  void operator()() const {
    if (run) {
      run();
    } else if (call.run) {
      call.run(call.context.get(), call.name);
    }
  }
};

thread_local int t_depth = 0;
thread_local std::vector<Deferred> t_deferred;
thread_local int t_receive_depth = 0;
thread_local std::vector<Deferred> t_receive_answers;
thread_local std::vector<Deferred> t_receive_listeners;
// Datagrams handled since the first of the answers kept now.
thread_local int t_answer_age = 0;
thread_local bool t_in_burst = false;

// Runs what `list` keeps; what runs and defers again waits for the next end. The list goes
// back emptied, so that a batch per received message does not allocate it each time.
void run_due(std::vector<Deferred>& list) {
  if (list.empty()) return;
  std::vector<Deferred> due = std::exchange(list, {});
  for (const Deferred& d : due) d();
  due.clear();
  if (list.empty()) list.swap(due);
}

bool keeps_in(const std::vector<Deferred>& list, const void* target) {
  return std::ranges::any_of(list, [&](const Deferred& d) { return d.target == target; });
}

}  // namespace

ThreadBatch::ThreadBatch() { ++t_depth; }

ThreadBatch::~ThreadBatch() {
  if (--t_depth > 0) return;
  run_due(t_deferred);
}

void ThreadBatch::flush() {
  if (t_depth != 1) return;
  t_depth = 0;
  run_due(t_deferred);
  t_depth = 1;
}

bool ThreadBatch::open() { return t_depth > 0; }

bool ThreadBatch::keeps(const void* target) {
  if (t_depth == 0) return false;
  return keeps_in(t_deferred, target);
}

namespace {

bool defer_in_thread(Deferred deferred) {
  if (t_depth == 0) return false;
  if (!keeps_in(t_deferred, deferred.target)) t_deferred.push_back(std::move(deferred));
  return true;
}

}  // namespace

bool ThreadBatch::defer(const void* target, std::function<void()> run) {
  return defer_in_thread({target, std::move(run), {}});
}

bool ThreadBatch::defer(const void* target, DeferredCall call) {
  return defer_in_thread({target, {}, std::move(call)});
}

namespace {

std::vector<Deferred>& receive_list(ReceiveBatch::Stage stage) {
  return stage == ReceiveBatch::Stage::Answer ? t_receive_answers : t_receive_listeners;
}

void run_receive_due() {
  run_due(t_receive_answers);
  run_due(t_receive_listeners);
}

bool defer_in_receive(Deferred deferred, ReceiveBatch::Stage stage) {
  if (t_receive_depth == 0) return defer_in_thread(std::move(deferred));
  std::vector<Deferred>& list = receive_list(stage);
  if (stage == ReceiveBatch::Stage::Answer && list.empty()) t_answer_age = 0;
  if (!keeps_in(list, deferred.target)) list.push_back(std::move(deferred));
  return true;
}

}  // namespace

ReceiveBatch::ReceiveBatch() { ++t_receive_depth; }

ReceiveBatch::~ReceiveBatch() {
  if (--t_receive_depth > 0) return;
  run_receive_due();
}

void ReceiveBatch::next_datagram(bool waited) {
  if (t_receive_depth != 1) return;
  t_in_burst = waited;
  if (!t_receive_answers.empty() && ++t_answer_age >= kAnswerDatagrams) {
    run_due(t_receive_answers);
  }
}

void ReceiveBatch::flush() {
  if (t_receive_depth != 1) return;
  t_in_burst = false;
  run_receive_due();
}

bool ReceiveBatch::waits() { return !t_receive_answers.empty() || !t_receive_listeners.empty(); }

bool ReceiveBatch::in_burst() { return t_receive_depth > 0 && t_in_burst; }

bool ReceiveBatch::keeps(const void* target, Stage stage) {
  return t_receive_depth > 0 && keeps_in(receive_list(stage), target);
}

bool ReceiveBatch::defer(const void* target, std::function<void()> run, Stage stage) {
  return defer_in_receive({target, std::move(run), {}}, stage);
}

bool ReceiveBatch::defer(const void* target, DeferredCall call, Stage stage) {
  return defer_in_receive({target, {}, std::move(call)}, stage);
}

}  // namespace zorvane::rtps::entities::ports
