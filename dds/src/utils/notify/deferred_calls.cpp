/*
 * Holds back callbacks per thread: `t_current` points to the innermost open scope, and each scope
 * remembers the one around it.
 */
#include "utils/notify/deferred_calls.hpp"

#include <utility>

namespace zorvane::utils::notify {
namespace {

thread_local DeferredCalls* t_current = nullptr;

}  // namespace

DeferredCalls::DeferredCalls() : previous_(t_current) { t_current = this; }

DeferredCalls::~DeferredCalls() { release(); }

void DeferredCalls::release() {
  if (!collecting_) return;
  collecting_ = false;
  // Must come before the loop, or `run_or_defer` would put the calls back into this scope. Scopes
  // have to be released innermost first.
  t_current = previous_;
  auto calls = std::exchange(calls_, {});
  for (auto& call : calls) run_or_defer(std::move(call));
}

bool collecting_calls() { return t_current != nullptr; }

void run_or_defer(std::function<void()> call) {
  if (t_current != nullptr) {
    t_current->calls_.push_back(std::move(call));
    return;
  }
  call();
}

}  // namespace zorvane::utils::notify
