#pragma once

// A fixture for the five variables behind the reliability extension defaults: each test starts
// with them unset and leaves them as it found them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace zorvane::config::types::test {

class ReliabilityEnvironment : public ::testing::Test {
 protected:
  static constexpr const char* kVariables[] = {
      "ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT",
      "ZORVANE_NACK_RESPONSE_DELAY_MS",
      "ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS",
      "ZORVANE_NACK_FRAG_RETRY_MS",
      "ZORVANE_NACK_FRAG_MAX_RETRIES",
  };

  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      const auto found = saved_.find(name);
      if (found == saved_.end()) {
        ::unsetenv(name);
      } else {
        ::setenv(name, found->second.c_str(), 1);
      }
    }
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { ::unsetenv(name); }

 private:
  std::map<std::string, std::string> saved_;
};

}  // namespace zorvane::config::types::test
