// The resident memory of a process holding a reliable keep-all writer with the library's
// default (unlimited) resource limits and a reader that takes everything, over a long run of
// small samples: a writer that lets go of what was acknowledged stays flat. The writer runs at
// most `--ahead` samples ahead of what the reader took, so the reader keeps up. Not a test: the
// figures depend on the machine.
//   bench_writer_memory [--samples 1000000] [--size 64] [--ahead 10000] [--api dcps|rtps]

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "user_traffic/peer.hpp"

namespace {

using user_traffic_bench::Api;
using user_traffic_bench::Peer;

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  long samples = 1'000'000;
  long size = 64;
  long ahead = 10'000;
  Api api = Api::Dcps;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--samples") {
      samples = std::strtol(value, nullptr, 10);
    } else if (name == "--size") {
      size = std::strtol(value, nullptr, 10);
    } else if (name == "--ahead") {
      ahead = std::strtol(value, nullptr, 10);
    } else if (name == "--api") {
      api = std::strcmp(value, "rtps") == 0 ? Api::Rtps : Api::Dcps;
    }
  }
  if (samples <= 0 || size < 16 || ahead <= 0) {
    std::fprintf(stderr, "usage: bench_writer_memory [--samples N] [--size N] [--ahead N]\n");
    return 2;
  }
  std::string error;
  auto publishing = Peer::create(api, 0, {}, error);
  auto subscribing = Peer::create(api, 0, {}, error);
  if (!publishing || !subscribing) {
    std::fprintf(stderr, "bench_writer_memory: %s\n", error.c_str());
    return 1;
  }
  std::atomic<long> taken{0};
  if (!(*publishing)->make_writer("writer_memory", 0, error) ||
      !(*subscribing)
           ->make_reader(
               "writer_memory", [&](std::uint32_t, std::size_t) { taken.fetch_add(1); }, error) ||
      !(*publishing)->wait_matched(std::chrono::seconds(20)) ||
      !(*subscribing)->wait_matched(std::chrono::seconds(20))) {
    std::fprintf(stderr, "bench_writer_memory: %s\n", error.empty() ? "no match" : error.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::printf("samples 0 rss-kib %ld\n", resident_kib());
  for (long n = 1; n <= samples; ++n) {
    const auto sn =
        (*publishing)->write(static_cast<std::uint32_t>(n), static_cast<std::size_t>(size));
    if (!sn) return 1;
    const auto stalled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (n - taken.load() > ahead) {
      if (std::chrono::steady_clock::now() > stalled) {
        std::fprintf(stderr, "bench_writer_memory: the reader stalled at %ld\n", n);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (n % (samples / 10 > 0 ? samples / 10 : 1) == 0) {
      std::printf("samples %ld taken %ld rss-kib %ld\n", n, taken.load(), resident_kib());
      std::fflush(stdout);
    }
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (taken.load() < samples && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("done samples %ld taken %ld seconds %.1f rss-kib %ld\n", samples, taken.load(),
              seconds, resident_kib());
  (*subscribing)->shutdown();
  (*publishing)->shutdown();
  return taken.load() == samples ? 0 : 1;
}
