#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace zorvane::rtps::entities::ports {

// Work kept as a plain function and the shared context it runs on: keeping it allocates
// nothing, where a std::function that holds a shared context allocates each time.
struct DeferredCall {
  void (*run)(const void* context, std::string_view name) = nullptr;
  std::shared_ptr<const void> context;
  std::string_view name;
};

// While one lives on a thread, work that can wait for the end of what the thread is doing
// runs once per target when the outermost batch on the thread ends, instead of once per event:
// a sending task that thread posts to is woken once for a loop that posts many commands (the
// removal of every change the readers acknowledged, say), and a reader told of a run of DATA
// in one received message calls its data-available listener once, at the end of the run, where
// no `ReceiveBatch` keeps that call for longer. Nothing inside a batch may wait for what it
// deferred. Not copyable; one thread.
class ThreadBatch {
 public:
  ThreadBatch();
  ~ThreadBatch();
  ThreadBatch(const ThreadBatch&) = delete;
  ThreadBatch& operator=(const ThreadBatch&) = delete;

  // Runs what waits now, as the end of the batch would, and keeps the batch open; only the
  // outermost batch of the thread does (in an inner one it does nothing).
  void flush();

  // For a poster: whether a batch is open on this thread.
  static bool open();
  // Whether a batch is open and already keeps something to run for `target`.
  static bool keeps(const void* target);
  // Keeps `run` to run when the outermost batch of this thread ends, once per `target` (the
  // first one kept for it); false (nothing kept) when no batch is open.
  static bool defer(const void* target, std::function<void()> run);
  static bool defer(const void* target, DeferredCall call);
};

// Opened by a listening thread for as long as it listens; `flush` marks the end of a receive
// batch: the datagrams that waited on its socket are handled. Work kept with `defer` runs
// once per target then, so that what several datagrams of a burst ask for (an answer to a
// writer's HEARTBEATs, a reader's data-available listener) goes out once, right after the
// burst. Answers to remote peers run before local listeners: a peer waits for its answer, and a
// listener may take a while over what it reads. An answer also waits for no more than
// `kAnswerDatagrams` datagrams: a writer whose window fits in one batch would otherwise hear
// only once the reader has nothing left to do. Not copyable; one thread.
class ReceiveBatch {
 public:
  // What a deferred piece of work is, which orders it at the end of the batch.
  enum class Stage { Answer, Listener };
  // How many datagrams handled after the first kept answer send the answers before the end.
  static constexpr int kAnswerDatagrams = 4;

  ReceiveBatch();
  ~ReceiveBatch();
  ReceiveBatch(const ReceiveBatch&) = delete;
  ReceiveBatch& operator=(const ReceiveBatch&) = delete;

  // A datagram is about to be handled; `waited`: it was waiting on the socket already. Answers
  // kept over `kAnswerDatagrams` datagrams go out first.
  void next_datagram(bool waited);
  // The end of a receive batch: runs what waits and keeps the batch open.
  void flush();

  // Whether anything waits for the end of this thread's receive batch.
  static bool waits();
  // Whether the datagram being handled was waiting on the socket already (a busy socket): more
  // are likely to follow before the batch ends.
  static bool in_burst();
  // Whether work for `target` is kept for the end of this thread's receive batch.
  static bool keeps(const void* target, Stage stage = Stage::Answer);
  // Where a listener's call for `target` waits, at one look at the thread's batches: in a
  // burst, the receive batch keeps it (Listener stage); otherwise the thread's `ThreadBatch`;
  // Kept when that one keeps a call for `target` already, None when no batch is open.
  enum class ListenerWait { Kept, Receive, Thread, None };
  static ListenerWait listener_wait(const void* target);

  // Keeps `run` for the end of this thread's receive batch, once per `target` (the first one
  // kept for it). With no receive batch open it waits for the end of the thread's
  // `ThreadBatch` instead; false (nothing kept) when neither is open.
  static bool defer(const void* target, std::function<void()> run, Stage stage = Stage::Answer);
  static bool defer(const void* target, DeferredCall call, Stage stage = Stage::Answer);
};

}  // namespace zorvane::rtps::entities::ports
