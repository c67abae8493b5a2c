/*
 * Keeps a process-wide table of named threads, grouped by GUID prefix. Threads register and
 * unregister themselves by kernel thread id; other code can list a group, look up a name or drop a
 * whole group. The table is created by the first registration, and until then lookups and removals
 * find nothing and create nothing. Results are copies, so they stay valid after the lock is
 * released.
 */
#include "utils/threads/thread_registry.hpp"

#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace zorvane::utils::threads {

namespace {

// `mutex` guards `threads`; the separate mutex in `registry` covers only creation.
struct Registry {
  std::mutex mutex;
  std::unordered_map<types::GuidPrefix, std::vector<RegisteredThread>> threads;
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

void ThreadRegistry::register_thread(std::string_view name, const types::GuidPrefix& prefix) {
  Registry* r = registry(true);
  const pid_t tid = gettid();
  std::lock_guard lock(r->mutex);
  auto& entries = r->threads[prefix];
  // Registering again under the same prefix renames the entry, so a thread appears at most once
  // per group.
  for (RegisteredThread& entry : entries) {
    if (entry.tid == tid) {
      entry.name = std::string(name);
      return;
    }
  }
  entries.push_back({tid, std::string(name)});
}

void ThreadRegistry::unregister_thread() {
  Registry* r = registry(false);
  if (r == nullptr) return;
  const pid_t tid = gettid();
  std::lock_guard lock(r->mutex);
  // Removes the thread from every group it is in. `erase` returns the next iterator, which keeps
  // the loop valid when an emptied group goes.
  for (auto it = r->threads.begin(); it != r->threads.end();) {
    std::erase_if(it->second, [tid](const RegisteredThread& t) { return t.tid == tid; });
    it = it->second.empty() ? r->threads.erase(it) : std::next(it);
  }
}

std::vector<RegisteredThread> ThreadRegistry::threads(const types::GuidPrefix& prefix) {
  Registry* r = registry(false);
  if (r == nullptr) return {};
  std::lock_guard lock(r->mutex);
  auto it = r->threads.find(prefix);
  return it == r->threads.end() ? std::vector<RegisteredThread>{} : it->second;
}

std::optional<std::string> ThreadRegistry::name_of(pid_t tid) {
  Registry* r = registry(false);
  if (r == nullptr) return std::nullopt;
  std::lock_guard lock(r->mutex);
  // Walks all groups, since the table is keyed by prefix and not by thread id.
  for (const auto& [prefix, entries] : r->threads) {
    for (const RegisteredThread& entry : entries) {
      if (entry.tid == tid) return entry.name;
    }
  }
  return std::nullopt;
}

void ThreadRegistry::remove_participant(const types::GuidPrefix& prefix) {
  Registry* r = registry(false);
  if (r == nullptr) return;
  std::lock_guard lock(r->mutex);
  // Threads of the group may still be running; their later `unregister_thread` simply finds no
  // entry here.
  r->threads.erase(prefix);
}

}  // namespace zorvane::utils::threads
