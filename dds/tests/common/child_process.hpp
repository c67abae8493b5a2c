#pragma once

// Runs a piece of a test in a forked child, so process-wide state (the installed logger, the
// read-once settings, the environment, the working directory) starts fresh and stays there.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::test_support {

// A variable to set in the child, or to unset when the value is empty.
using EnvSetting = std::pair<std::string, std::optional<std::string>>;

struct ChildResult {
  int exit_code = -1;
  std::string out;     // the child's standard output
  std::string err;     // the child's standard error
  std::string report;  // what the body answered
};

// A fresh directory under the system's temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Names of the regular files in the directory, sorted.
  std::vector<std::string> files() const;

 private:
  std::filesystem::path path_;
};

// Forks; the child clears every variable the library reads, applies `env`, enters `dir`,
// sends its standard output and error to files and runs `body`, whose answer becomes
// `report`. An exception escaping the body gives exit code 3.
ChildResult run_in_child(const std::vector<EnvSetting>& env, const std::filesystem::path& dir,
                         const std::function<std::string()>& body);

// The whole text of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace zorvane::test_support
