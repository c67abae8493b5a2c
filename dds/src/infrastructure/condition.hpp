#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "infrastructure/error.hpp"

namespace zorvane::infrastructure {

// A wait-set's wake-up: a thread-safe callable, shared by every condition attached to it.
using WaitSetCallback = std::shared_ptr<const std::function<void()>>;

// Identifies the wait-set that installed a callback, so that a condition attached to several
// wait-sets keeps one callback per wait-set.
using WaitSetId = std::uint64_t;

// What status, guard, read and query conditions share, and all a wait-set knows of them. The
// concrete type is recovered with dynamic_cast. Every operation is callable from any thread.
class Condition {
 public:
  virtual ~Condition() = default;

  // Diagnostic text of the condition.
  virtual std::string debug_string() const = 0;

  // Installs `callback` as the wake-up of wait-set `waitset`, replacing that wait-set's
  // previous one; an empty callback removes it. Callbacks of other wait-sets stay.
  virtual void set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) = 0;

  // Equal for all copies of one condition, distinct between separately made conditions.
  virtual std::uintptr_t identity() const = 0;

  virtual DdsResult<bool> get_trigger_value() const = 0;
};

}  // namespace zorvane::infrastructure
