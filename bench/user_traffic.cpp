// End-to-end user traffic between two processes on this machine, reliable: pub/sub throughput
// (samples/s and MB/s at the reader) and ping-pong round trips (median and p99), for each size.
// Prints one line per (mode, size):
//   pubsub size <n> samples <c> seconds <s> samples/s <r> MB/s <m> [stalled]
//   pingpong size <n> round-trips <c> median-us <m> p99-us <p> [stalled]
//   <mode> size <n> n/a (<why>)
// "stalled" means the stream stopped before the time was up (what came is reported). MB/s is
// 10^6 bytes of serialized payload per second.
//
//   bench_user_traffic [--sizes 64,1024,16384,262144] [--seconds 5] [--domain 0]
//                      [--modes pubsub,pingpong] [--window N] [--tuning default|tuned|unlimited]
//                      [--response-delay-us N] [--heartbeat-ms N] [--piggyback 0|1]
//                      [--stats 0|1] [--api rtps|dcps] [--type keyed-seq|interop-msg]
//
// --api rtps (the default) runs bare RTPS endpoints with opaque samples; --api dcps runs the
// DCPS entities an application makes, writing and taking dynamic-data samples of a keyed type
// whose size counts the 12 bytes before its octet sequence. --type interop-msg (dcps, pub/sub
// only) has them write or take interop::Msg on the topic of interop/cyclone_throughput_peer.c,
// sized as that peer sizes it, so that one role may run against that peer:
//   bench_user_traffic --role sub --api dcps --type interop-msg --size N --seconds S
// The writer of pub/sub keeps at most N samples unacknowledged (by default about 128 KiB of
// them, 4 to 128; when tuned, what the tuned socket buffer holds, 16 to 1024), so the reader's
// socket buffer is not overrun. The endpoints run with the library's default timings, or with
// the tuned ones (`tuned_timings`: timings and socket buffers); --tuning unlimited runs the
// library's defaults throughout, default timings and a writer with no window and no resource
// limits, as an application that sets nothing;
// --response-delay-us (the reader's HEARTBEAT response delay) and --heartbeat-ms (the writer's
// heartbeat period) set one of them explicitly, and --piggyback whether each DATA carries a
// HEARTBEAT (by default it does, except in tuned ping-pong). --stats 1 has the writer of pub/sub
// print on stderr how long it waited on its window, and how long its writes took that took over
// 50 us (the DCPS writer waits inside the write for room in its history). Each run forks this
// program twice with --role pub|sub|ping|pong --size N.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "common/text_parse.hpp"
#include "user_traffic/peer.hpp"
#include "user_traffic/roles.hpp"

namespace {

using user_traffic_bench::RoleOptions;

struct Options {
  RoleOptions role;
  std::optional<std::string> role_name;
  std::vector<std::size_t> sizes{64, 1024, 16384, 262144};
  std::vector<std::string> modes{"pubsub", "pingpong"};
};

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const auto comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return parts;
}

// Sizes from 8 bytes to 16 MiB.
std::optional<std::vector<std::size_t>> parse_sizes(std::string_view text) {
  std::vector<std::size_t> sizes;
  for (const auto& part : split(text)) {
    const auto value = zorvane::common::parse_decimal<std::uint32_t>(part);
    if (!value || *value < 8 || *value > (16u << 20)) return std::nullopt;
    sizes.push_back(*value);
  }
  if (sizes.empty()) return std::nullopt;
  return sizes;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const std::string_view text = argv[i + 1];
    if (name == "--role") {
      options.role_name = std::string(text);
      continue;
    }
    if (name == "--sizes" || name == "--size") {
      auto sizes = parse_sizes(text);
      if (!sizes) return std::nullopt;
      options.sizes = *sizes;
      options.role.size = sizes->front();
      continue;
    }
    if (name == "--api") {
      if (text != "rtps" && text != "dcps") return std::nullopt;
      options.role.api =
          text == "dcps" ? user_traffic_bench::Api::Dcps : user_traffic_bench::Api::Rtps;
      continue;
    }
    if (name == "--type") {
      if (text != "keyed-seq" && text != "interop-msg") return std::nullopt;
      options.role.sample_type = text == "interop-msg" ? user_traffic_bench::SampleType::InteropMsg
                                                       : user_traffic_bench::SampleType::KeyedSeq;
      continue;
    }
    if (name == "--tuning") {
      if (text != "default" && text != "tuned" && text != "unlimited") return std::nullopt;
      options.role.tuned = text == "tuned";
      options.role.unlimited = text == "unlimited";
      continue;
    }
    if (name == "--modes") {
      options.modes = split(text);
      for (const auto& mode : options.modes) {
        if (mode != "pubsub" && mode != "pingpong") return std::nullopt;
      }
      continue;
    }
    const auto value = zorvane::common::parse_decimal<std::uint32_t>(text);
    if (!value) return std::nullopt;
    if (name == "--seconds" && *value > 0 && *value <= 3600) {
      options.role.seconds = *value;
    } else if (name == "--domain" && *value <= 232) {
      options.role.domain = *value;
    } else if (name == "--stats" && *value <= 1) {
      options.role.stats = *value == 1;
    } else if (name == "--window") {
      options.role.window = *value;
    } else if (name == "--response-delay-us" && *value <= 10'000'000) {
      options.role.tuning.response_delay = std::chrono::microseconds(*value);
    } else if (name == "--heartbeat-ms" && *value > 0 && *value <= 100'000) {
      options.role.tuning.heartbeat_period = std::chrono::milliseconds(*value);
    } else if (name == "--piggyback" && *value <= 1) {
      options.role.tuning.piggyback_heartbeat = *value == 1;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) return std::nullopt;
  // Nothing numbers interop::Msg samples, which ping-pong needs.
  if (options.role.sample_type == user_traffic_bench::SampleType::InteropMsg) {
    const bool pubsub_only = options.role_name
                                 ? *options.role_name == "pub" || *options.role_name == "sub"
                                 : std::find(options.modes.begin(), options.modes.end(),
                                             "pingpong") == options.modes.end();
    if (options.role.api != user_traffic_bench::Api::Dcps || !pubsub_only) return std::nullopt;
  }
  return options;
}

// A child running this program in `role`; its stdout on a pipe when `reporting`.
struct Child {
  pid_t pid = -1;
  int output = -1;
};

std::optional<Child> spawn(const Options& options, const char* role, std::size_t size,
                           bool reporting) {
  int pipe_ends[2] = {-1, -1};
  if (reporting && ::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<std::string> args{"bench_user_traffic",
                                "--role",
                                role,
                                "--size",
                                std::to_string(size),
                                "--seconds",
                                std::to_string(options.role.seconds),
                                "--domain",
                                std::to_string(options.role.domain),
                                "--window",
                                std::to_string(options.role.window)};
  if (options.role.tuned) args.insert(args.end(), {"--tuning", "tuned"});
  if (options.role.unlimited) args.insert(args.end(), {"--tuning", "unlimited"});
  if (options.role.api == user_traffic_bench::Api::Dcps) {
    args.insert(args.end(), {"--api", "dcps"});
  }
  if (options.role.sample_type == user_traffic_bench::SampleType::InteropMsg) {
    args.insert(args.end(), {"--type", "interop-msg"});
  }
  if (options.role.stats) args.insert(args.end(), {"--stats", "1"});
  if (const auto& delay = options.role.tuning.response_delay) {
    args.insert(args.end(), {"--response-delay-us", std::to_string(delay->count())});
  }
  if (const auto piggyback = options.role.tuning.piggyback_heartbeat) {
    args.insert(args.end(), {"--piggyback", *piggyback ? "1" : "0"});
  }
  if (const auto& period = options.role.tuning.heartbeat_period) {
    args.insert(args.end(), {"--heartbeat-ms", std::to_string(period->count())});
  }
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (reporting) ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  Child child{pid, -1};
  if (reporting) {
    ::close(pipe_ends[1]);
    child.output = pipe_ends[0];
  }
  return child;
}

// Everything the child prints until it closes its output or `limit` passes.
std::string read_output(const Child& child, std::chrono::seconds limit) {
  std::string text;
  const auto until = user_traffic_bench::Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - user_traffic_bench::Clock::now());
    if (left.count() <= 0) break;
    pollfd ready{child.output, POLLIN, 0};
    const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    char buffer[512];
    const ssize_t n = ::read(child.output, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(child.output);
  return text;
}

// Asks the child to end, and ends it when it does not within ten seconds.
void finish(const Child& child) {
  ::kill(child.pid, SIGTERM);
  for (int tries = 0; tries < 1000; ++tries) {
    int status = 0;
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) return;
    ::usleep(10'000);
  }
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// One (mode, size) run: the echoing or counting side first, then the reporting one.
std::string run_pair(const Options& options, const std::string& mode, std::size_t size) {
  const bool pubsub = mode == "pubsub";
  const std::string head = mode + " size " + std::to_string(size);
  const auto other = spawn(options, pubsub ? "pub" : "pong", size, false);
  if (!other) return head + " n/a (spawn failed)";
  const auto reporter = spawn(options, pubsub ? "sub" : "ping", size, true);
  if (!reporter) {
    finish(*other);
    return head + " n/a (spawn failed)";
  }
  const std::string line = first_line(read_output(
      *reporter, std::chrono::seconds(options.role.seconds) + std::chrono::seconds(30)));
  finish(*reporter);
  finish(*other);
  return line.empty() ? head + " n/a (no result)" : line;
}

int run_role(const Options& options) {
  using namespace user_traffic_bench;
  install_stop_signals();
  zorvane::common::init_logging();
  const std::string& role = *options.role_name;
  if (role == "pub") return run_pub(options.role);
  if (role == "sub") return run_sub(options.role);
  if (role == "ping") return run_ping(options.role);
  if (role == "pong") return run_pong(options.role);
  std::fprintf(stderr, "bench_user_traffic: unknown role %s\n", role.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::fprintf(
        stderr,
        "usage: bench_user_traffic [--sizes 64,1024,16384,262144] [--seconds 5] "
        "[--domain 0] [--modes pubsub,pingpong] [--window N] [--tuning default|tuned|unlimited] "
        "[--response-delay-us N] [--heartbeat-ms N] [--piggyback 0|1] [--stats 0|1] "
        "[--api rtps|dcps] [--type keyed-seq|interop-msg (dcps, pubsub only)]\n");
    return 2;
  }
  if (options->role_name) return run_role(*options);
  for (const std::size_t size : options->sizes) {
    for (const auto& mode : options->modes) {
      std::fputs((run_pair(*options, mode, size) + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
  }
  return 0;
}
