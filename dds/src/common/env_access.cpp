#include "common/env_access.hpp"

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "common/utf.hpp"

namespace zorvane::common {

namespace {

struct Overrides {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
};

// Leaked: readers may run from static destructors and threads still alive at exit.
Overrides& overrides() {
  static auto* table = new Overrides();
  return *table;
}

}  // namespace

std::optional<std::string> read_env(std::string_view name) {
  std::optional<std::string> text;
  {
    Overrides& table = overrides();
    std::lock_guard lock(table.mutex);
    if (auto it = table.values.find(name); it != table.values.end()) {
      text = it->second;
    } else if (name.find('\0') == std::string_view::npos) {
      const std::string key(name);
      if (const char* value = std::getenv(key.c_str())) text.emplace(value);
    }
  }
  if (text && !common::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

void set_env_override(std::string_view name, std::string value) {
  Overrides& table = overrides();
  std::lock_guard lock(table.mutex);
  table.values.insert_or_assign(std::string(name), std::move(value));
}

void clear_env_override(std::string_view name) {
  Overrides& table = overrides();
  std::lock_guard lock(table.mutex);
  if (auto it = table.values.find(name); it != table.values.end()) table.values.erase(it);
}

}  // namespace zorvane::common
