#pragma once

#include <functional>

namespace zorvane::rtps::entities::ports {

// While one lives on a thread, a sending task that thread posts to is woken once, when the
// outermost batch on the thread ends, instead of on every command: a loop that posts many
// commands (the removal of every change the readers acknowledged, say) costs one wake-up.
// Nothing inside a batch may wait for a command it posted. Not copyable; one thread.
class SendBatch {
 public:
  SendBatch();
  ~SendBatch();
  SendBatch(const SendBatch&) = delete;
  SendBatch& operator=(const SendBatch&) = delete;

  // For a poster: whether a batch is open on this thread.
  static bool open();
  // Keeps `wake` to run when the outermost batch of this thread ends, once per `target`;
  // false (nothing kept) when no batch is open.
  static bool defer(const void* target, const std::function<void()>& wake);
};

}  // namespace zorvane::rtps::entities::ports
