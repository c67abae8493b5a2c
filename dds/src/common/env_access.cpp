#include "common/env_access.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "common/utf.hpp"

namespace zorvane::common {

namespace {

struct Overrides {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
  // How many `values` holds; read without the lock, so that the usual case (no override, on
  // the send road of every sample) takes no lock shared by every thread.
  std::atomic<std::size_t> count{0};
};

// `getenv` of `name`, with the terminated copy of the name on the stack when it is short.
const char* getenv_of(std::string_view name) {
  char key[128];
  if (name.size() < sizeof key) {
    std::memcpy(key, name.data(), name.size());
    key[name.size()] = '\0';
    return std::getenv(key);
  }
  return std::getenv(std::string(name).c_str());
}

// Leaked: readers may run from static destructors and threads still alive at exit.
Overrides& overrides() {
  static auto* table = new Overrides();
  return *table;
}

}  // namespace

std::optional<std::string> read_env(std::string_view name) {
  std::optional<std::string> text;
  Overrides& table = overrides();
  bool overridden = false;
  if (table.count.load(std::memory_order_acquire) != 0) {
    std::lock_guard lock(table.mutex);
    if (auto it = table.values.find(name); it != table.values.end()) {
      text = it->second;
      overridden = true;
    }
  }
  if (!overridden && name.find('\0') == std::string_view::npos) {
    if (const char* value = getenv_of(name)) text.emplace(value);
  }
  if (text && !common::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

void set_env_override(std::string_view name, std::string value) {
  Overrides& table = overrides();
  std::lock_guard lock(table.mutex);
  table.values.insert_or_assign(std::string(name), std::move(value));
  table.count.store(table.values.size(), std::memory_order_release);
}

void clear_env_override(std::string_view name) {
  Overrides& table = overrides();
  std::lock_guard lock(table.mutex);
  if (auto it = table.values.find(name); it != table.values.end()) table.values.erase(it);
  table.count.store(table.values.size(), std::memory_order_release);
}

}  // namespace zorvane::common
