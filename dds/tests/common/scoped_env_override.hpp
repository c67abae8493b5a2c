#pragma once

// Environment overrides that a test sets and that end with it, so the tests that run after it
// in the same process read the environment they expect.

#include <string>
#include <string_view>
#include <vector>

#include "common/env_access.hpp"

namespace zorvane::test_support {

class ScopedEnvOverrides {
 public:
  ScopedEnvOverrides() = default;
  ScopedEnvOverrides(const ScopedEnvOverrides&) = delete;
  ScopedEnvOverrides& operator=(const ScopedEnvOverrides&) = delete;
  ~ScopedEnvOverrides() {
    for (const std::string& name : names_) common::clear_env_override(name);
  }

  void set(std::string_view name, std::string value) {
    names_.emplace_back(name);
    common::set_env_override(name, std::move(value));
  }

 private:
  std::vector<std::string> names_;
};

}  // namespace zorvane::test_support
