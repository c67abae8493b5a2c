#pragma once

#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/guid_prefix.hpp"

namespace zorvane::utils::threads {

// A thread as the thread monitor knows it: its kernel thread id and the name it registered.
struct RegisteredThread {
  pid_t tid = 0;
  std::string name;

  friend bool operator==(const RegisteredThread&, const RegisteredThread&) = default;
};

// The process-wide registry of the participants' internal threads, created on first use.
// Every function is callable from any thread.
class ThreadRegistry {
 public:
  // Records the calling thread under the participant's prefix with a copy of `name`, replacing
  // the name it registered there before.
  static void register_thread(std::string_view name, const types::GuidPrefix& prefix);
  // Removes the calling thread from the entries of every prefix; nothing to do before the
  // first registration.
  static void unregister_thread();
  // The name the thread `tid` registered under any prefix.
  static std::optional<std::string> name_of(pid_t tid);
  // Drops every entry of the participant `prefix`.
  static void remove_participant(const types::GuidPrefix& prefix);
  // The threads registered under `prefix`, in registration order.
  static std::vector<RegisteredThread> threads(const types::GuidPrefix& prefix);
};

}  // namespace zorvane::utils::threads
