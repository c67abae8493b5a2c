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

// The work each kind of batch keeps, made on the thread's first deferral.
struct Lists {
  std::vector<Deferred> deferred;
  std::vector<Deferred> receive_answers;
  std::vector<Deferred> receive_listeners;
};

// All of a thread's batch state in one trivially destructible thread-local, so that a look at
// it is one lookup of the thread's storage (a call in a shared library) and no guard: a
// reader asks of it for every received change.
struct ThreadState {
  int depth;
  int receive_depth;
  // Datagrams handled since the first of the answers kept now.
  int answer_age;
  bool in_burst;
  // Past the thread's cleanup: nothing more is kept.
  bool closed;
  Lists* lists;
};
constinit thread_local ThreadState t_state{};

struct ListsCleanup {
  ListsCleanup() = default;
  ListsCleanup(const ListsCleanup&) = delete;
  ListsCleanup& operator=(const ListsCleanup&) = delete;
  ~ListsCleanup() {
    t_state.closed = true;
    delete std::exchange(t_state.lists, nullptr);
  }
};

// The lists to keep work in, or none once the thread's cleanup ran.
Lists* lists_of(ThreadState& state) {
  if (state.lists == nullptr && !state.closed) {
    thread_local ListsCleanup cleanup;
    state.lists = new Lists;
  }
  return state.lists;
}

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

// Whether `list` of the thread's lists (none made yet: empty) keeps work for `target`.
bool keeps_in(const ThreadState& state, std::vector<Deferred> Lists::*list, const void* target) {
  return state.lists != nullptr && keeps_in(state.lists->*list, target);
}

void run_due(const ThreadState& state, std::vector<Deferred> Lists::*list) {
  if (state.lists != nullptr) run_due(state.lists->*list);
}

}  // namespace

ThreadBatch::ThreadBatch() { ++t_state.depth; }

ThreadBatch::~ThreadBatch() {
  ThreadState& state = t_state;
  if (--state.depth > 0) return;
  run_due(state, &Lists::deferred);
}

void ThreadBatch::flush() {
  ThreadState& state = t_state;
  if (state.depth != 1) return;
  state.depth = 0;
  run_due(state, &Lists::deferred);
  state.depth = 1;
}

bool ThreadBatch::open() { return t_state.depth > 0; }

bool ThreadBatch::keeps(const void* target) {
  const ThreadState& state = t_state;
  return state.depth > 0 && keeps_in(state, &Lists::deferred, target);
}

namespace {

bool defer_in_thread(ThreadState& state, Deferred deferred) {
  if (state.depth == 0) return false;
  Lists* lists = lists_of(state);
  if (lists == nullptr) return false;
  if (!keeps_in(lists->deferred, deferred.target)) lists->deferred.push_back(std::move(deferred));
  return true;
}

}  // namespace

bool ThreadBatch::defer(const void* target, std::function<void()> run) {
  return defer_in_thread(t_state, {target, std::move(run), {}});
}

bool ThreadBatch::defer(const void* target, DeferredCall call) {
  return defer_in_thread(t_state, {target, {}, std::move(call)});
}

namespace {

std::vector<Deferred> Lists::*receive_list(ReceiveBatch::Stage stage) {
  return stage == ReceiveBatch::Stage::Answer ? &Lists::receive_answers : &Lists::receive_listeners;
}

void run_receive_due(const ThreadState& state) {
  run_due(state, &Lists::receive_answers);
  run_due(state, &Lists::receive_listeners);
}

bool defer_in_receive(Deferred deferred, ReceiveBatch::Stage stage) {
  ThreadState& state = t_state;
  if (state.receive_depth == 0) return defer_in_thread(state, std::move(deferred));
  Lists* lists = lists_of(state);
  if (lists == nullptr) return false;
  std::vector<Deferred>& list = lists->*receive_list(stage);
  if (stage == ReceiveBatch::Stage::Answer && list.empty()) state.answer_age = 0;
  if (!keeps_in(list, deferred.target)) list.push_back(std::move(deferred));
  return true;
}

}  // namespace

ReceiveBatch::ReceiveBatch() { ++t_state.receive_depth; }

ReceiveBatch::~ReceiveBatch() {
  ThreadState& state = t_state;
  if (--state.receive_depth > 0) return;
  run_receive_due(state);
}

void ReceiveBatch::next_datagram(bool waited) {
  ThreadState& state = t_state;
  if (state.receive_depth != 1) return;
  state.in_burst = waited;
  if (state.lists != nullptr && !state.lists->receive_answers.empty() &&
      ++state.answer_age >= kAnswerDatagrams) {
    run_due(state.lists->receive_answers);
  }
}

void ReceiveBatch::flush() {
  ThreadState& state = t_state;
  if (state.receive_depth != 1) return;
  state.in_burst = false;
  run_receive_due(state);
}

bool ReceiveBatch::waits() {
  const Lists* lists = t_state.lists;
  return lists != nullptr && (!lists->receive_answers.empty() || !lists->receive_listeners.empty());
}

bool ReceiveBatch::in_burst() {
  const ThreadState& state = t_state;
  return state.receive_depth > 0 && state.in_burst;
}

bool ReceiveBatch::keeps(const void* target, Stage stage) {
  const ThreadState& state = t_state;
  return state.receive_depth > 0 && keeps_in(state, receive_list(stage), target);
}

ReceiveBatch::ListenerWait ReceiveBatch::listener_wait(const void* target) {
  const ThreadState& state = t_state;
  if (state.receive_depth > 0 && state.in_burst) {
    return keeps_in(state, &Lists::receive_listeners, target) ? ListenerWait::Kept
                                                              : ListenerWait::Receive;
  }
  if (state.depth == 0) return ListenerWait::None;
  return keeps_in(state, &Lists::deferred, target) ? ListenerWait::Kept : ListenerWait::Thread;
}

bool ReceiveBatch::defer(const void* target, std::function<void()> run, Stage stage) {
  return defer_in_receive({target, std::move(run), {}}, stage);
}

bool ReceiveBatch::defer(const void* target, DeferredCall call, Stage stage) {
  return defer_in_receive({target, {}, std::move(call)}, stage);
}

}  // namespace zorvane::rtps::entities::ports
