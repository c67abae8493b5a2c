/*
 * Keeps a process-wide list of running threads, grouped by GUID prefix. A thread adds and removes
 * its own entry, found by kernel thread id, while `threads` gives out a copy. One mutex guards
 * creation of the registry, another its contents.
 */
#include "utils/threads/thread_monitor_registry.hpp"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace zorvane::utils::threads {

namespace {

// `mutex` guards `threads`; each method holds it for its whole access.
struct Registry {
  std::mutex mutex;
  std::unordered_map<rtps::types::GuidPrefix, std::vector<RegisteredThread>> threads;
};

// Never destroyed: threads may still unregister while the process exits.
Registry* registry(bool create) {
  static std::mutex creation;
  static Registry* instance = nullptr;
  std::lock_guard lock(creation);
  if (instance == nullptr && create) instance = new Registry;
  return instance;
}

}  // namespace

void ThreadMonitor::register_thread(std::string_view name, const rtps::types::GuidPrefix& prefix) {
  Registry* r = registry(true);
  std::lock_guard lock(r->mutex);
  // Appends without looking for an earlier entry, so a thread that registers twice under a prefix
  // is listed twice until it unregisters.
  r->threads[prefix].push_back({gettid(), std::string(name)});
}

void ThreadMonitor::unregister_thread() {
  Registry* r = registry(false);
  if (r == nullptr) return;
  const pid_t tid = gettid();
  std::lock_guard lock(r->mutex);
  // No prefix is passed in, so all groups are searched, and a group left empty is dropped.
  for (auto it = r->threads.begin(); it != r->threads.end();) {
    std::erase_if(it->second, [tid](const RegisteredThread& t) { return t.tid == tid; });
    it = it->second.empty() ? r->threads.erase(it) : std::next(it);
  }
}

std::vector<RegisteredThread> ThreadMonitor::threads(const rtps::types::GuidPrefix& prefix) {
  Registry* r = registry(false);
  if (r == nullptr) return {};
  std::lock_guard lock(r->mutex);
  auto it = r->threads.find(prefix);
  return it == r->threads.end() ? std::vector<RegisteredThread>{} : it->second;
}

}  // namespace zorvane::utils::threads
