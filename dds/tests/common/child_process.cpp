/*
 * Runs a test body in a forked copy of the process and brings its results back through files. The
 * parent makes a temporary capture directory, waits for stray threads to end, flushes its streams
 * and forks. The child sets up environment, directory and output, runs the body and leaves through
 * _exit, so it never returns into the parent's code. The parent waits for it, then reads the three
 * capture files before the directory is removed.
 */
#include "common/child_process.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zorvane::test_support {

namespace {

// Cleared in the child before the test's own settings go in, so values from the surrounding shell
// don't reach the body. A variable not listed here keeps the value inherited from the parent.
constexpr const char* kLibraryVariables[] = {
    "ZORVANE_LOG_TYPE",
    "ZORVANE_CONSOLE_LOG_LEVEL",
    "ZORVANE_FILE_LOG_LEVEL",
    "DDS_QOS_PROFILE",
    "DDS_DEFAULT_QOS_PROFILE",
    "ZORVANE_USE_LOOPBACK_INTERFACE",
    "ZORVANE_FORCE_LOOPBACK_MULTICAST",
    "ZORVANE_INITIAL_PEERS",
    "ZORVANE_MULTICAST_TTL",
    "ZORVANE_DATA_FRAG_SIZE",
    "ZORVANE_MAX_MESSAGE_SIZE",
    "ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT",
    "ZORVANE_DISABLE_SAME_HOST_LOOPBACK",
    "ZORVANE_DISABLE_PREEMPTIVE",
    "ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS",
    "ZORVANE_NACK_FRAG_RETRY_MS",
    "ZORVANE_NACK_FRAG_MAX_RETRIES",
    "ZORVANE_NACK_RESPONSE_DELAY_MS",
    "ZORVANE_SEND_CREDIT_BACKSTOP_MS",
    "ZORVANE_EXTERNAL_ADDRESS",
    "ZORVANE_META_PORT",
    "ZORVANE_USER_PORT",
    "ZORVANE_SEDP_HEARTBEAT_MS",
    "ZORVANE_TRANSPORT",
    "ZORVANE_SHM_BUFFER_SIZE",
};

// The thread sanitizer's own background thread, started with the first thread of the process.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kRuntimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::size_t kRuntimeThreads = 1;
#else
constexpr std::size_t kRuntimeThreads = 0;
#endif
#else
constexpr std::size_t kRuntimeThreads = 0;
#endif

// Each entry of /proc/self/task is one thread of this process. If the directory can't be opened
// the iterator starts at its end and the result is 0, which ends the wait below at once.
std::size_t count_threads() {
  std::size_t threads = 0;
  std::error_code ignored;
  for (std::filesystem::directory_iterator it("/proc/self/task", ignored), end;
       !ignored && it != end; it.increment(ignored)) {
    ++threads;
  }
  return threads;
}

// Threads of earlier tests that were let go (detached, or still exiting after leaving their
// registry) are given a moment to end: a fork copies only the calling thread, so a lock another
// thread holds stays held in the child, and the thread sanitizer refuses to start threads in a
// child forked from a process that had several.
void wait_until_single_threaded() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Gives up after two seconds and lets the fork go ahead with the threads still there. The limit
  // is 1 thread in a plain build and 2 under the thread sanitizer.
  while (count_threads() > 1 + kRuntimeThreads && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void redirect(int fd, const std::filesystem::path& path) {
  int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (file < 0) ::_exit(4);
  ::dup2(file, fd);
  ::close(file);
}

[[noreturn]] void child(const std::vector<EnvSetting>& env, const std::filesystem::path& dir,
                        const std::filesystem::path& capture,
                        const std::function<std::string()>& body) {
  // Clearing comes first; the other way round it would wipe listed variables that the test has
  // just set.
  for (const char* name : kLibraryVariables) ::unsetenv(name);
  for (const auto& [name, value] : env) {
    // An engaged but empty string still sets the variable, to an empty value; only nullopt removes
    // it.
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  if (::chdir(dir.c_str()) != 0) ::_exit(5);
  redirect(STDOUT_FILENO, capture / "out");
  redirect(STDERR_FILENO, capture / "err");
  int code = 0;
  // The report file is created only once the body has returned, so after an exception the parent
  // reads an empty report along with code 3.
  try {
    std::string report = body();
    std::ofstream(capture / "report", std::ios::binary) << report;
  } catch (...) {
    code = 3;
  }
  // _exit flushes no stdio buffers, hence the explicit flush. It also skips exit handlers and
  // destructors, which keeps the child's copy of the capture TempDir from deleting the files the
  // parent is about to read.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_ is
  // taken from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "zorvane_test_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::files() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ChildResult run_in_child(const std::vector<EnvSetting>& env, const std::filesystem::path& dir,
                         const std::function<std::string()>& body) {
  // Captures live apart from `dir`, whose files the tests inspect.
  TempDir capture;
  wait_until_single_threaded();
  // Text still buffered here would be copied into the child and flushed there into its captured
  // output.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) child(env, dir, capture.path(), body);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildResult result;
  // A child killed by a signal reports 128 plus the signal number, as shells do: SIGABRT (6) gives
  // 134.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(capture.path() / "out");
  result.err = read_file(capture.path() / "err");
  result.report = read_file(capture.path() / "report");
  return result;
}

}  // namespace zorvane::test_support
