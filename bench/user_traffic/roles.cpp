#include "user_traffic/roles.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "user_traffic/peer.hpp"

namespace user_traffic_bench {

namespace {

constexpr const char* kThroughputTopic = "bench_throughput";
// interop/cyclone_throughput_peer.c's topic.
constexpr const char* kInteropThroughputTopic = "zorvane_throughput";
constexpr const char* kPingTopic = "bench_ping";
constexpr const char* kPongTopic = "bench_pong";
constexpr auto kMatchTimeout = std::chrono::seconds(10);
// Both sides must have matched each other before the first sample: a sample a reader drops for
// an unmatched writer is never repaired yet.
constexpr auto kSettle = std::chrono::milliseconds(500);
constexpr auto kFirstSampleTimeout = std::chrono::seconds(4);
// Longer than two of the writer's default heartbeat periods (2 s): under loss a waiting writer
// may need the periodic HEARTBEAT twice before it hears of progress, which is slow, not stalled.
constexpr auto kStall = std::chrono::milliseconds(5000);
constexpr auto kPoll = std::chrono::milliseconds(5);
// The writer roles outlast the reporting ones by this much unless stopped first.
constexpr auto kLinger = std::chrono::seconds(20);
constexpr std::size_t kMaxRoundTrips = 4'000'000;
constexpr auto kTunedResponseDelay = std::chrono::microseconds(1000);
constexpr auto kTunedHeartbeatPeriod = std::chrono::milliseconds(10);

int role_failed(const std::string& text) {
  std::fprintf(stderr, "bench_user_traffic: %s\n", text.c_str());
  return 1;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

double seconds_of(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

void sleep_unless_stopped(Clock::duration how_long) {
  const auto until = Clock::now() + how_long;
  while (!stop_requested() && Clock::now() < until) std::this_thread::sleep_for(kPoll);
}

Tuning effective_tuning(const RoleOptions& options) {
  Tuning tuning = options.tuning;
  if (!options.tuned) return tuning;
  const Tuning tuned = tuned_timings();
  if (!tuning.response_delay) tuning.response_delay = tuned.response_delay;
  if (!tuning.heartbeat_period) tuning.heartbeat_period = tuned.heartbeat_period;
  if (!tuning.socket_buffer) tuning.socket_buffer = tuned.socket_buffer;
  return tuning;
}

// The options of the ping-pong roles: tuned, a DATA carries no HEARTBEAT, as a user tuning for
// latency would set it. With one sample in flight, a HEARTBEAT on each would have the reader
// answer each one, which wakes a timer thread, a sending thread and the other side's listening
// thread for every sample; the periodic HEARTBEAT still has the samples acknowledged.
RoleOptions pingpong_options(const RoleOptions& options) {
  RoleOptions own = options;
  if (own.tuned && !own.tuning.piggyback_heartbeat) own.tuning.piggyback_heartbeat = false;
  return own;
}

// A peer with the given endpoints, matched; none (and the reason on stderr) otherwise.
// `made`, when given, gets the peer before the match, so that its callback can use it at once.
std::unique_ptr<Peer> matched_peer(const RoleOptions& options, const char* writer_topic,
                                   std::uint32_t window, const char* reader_topic,
                                   SampleCallback on_sample, std::atomic<Peer*>* made = nullptr) {
  std::string error;
  auto peer = Peer::create(options.api, options.domain, effective_tuning(options), error,
                           options.sample_type);
  if (!peer) {
    role_failed(error);
    return nullptr;
  }
  if (made) made->store(peer->get());
  if ((writer_topic && !(*peer)->make_writer(writer_topic, window, error)) ||
      (reader_topic && !(*peer)->make_reader(reader_topic, std::move(on_sample), error))) {
    role_failed(error);
    return nullptr;
  }
  if (!(*peer)->wait_matched(kMatchTimeout)) {
    role_failed("no match within " + std::to_string(kMatchTimeout.count()) + " s");
    return nullptr;
  }
  sleep_unless_stopped(kSettle);
  return std::move(*peer);
}

const char* throughput_topic(const RoleOptions& options) {
  return options.sample_type == SampleType::InteropMsg ? kInteropThroughputTopic : kThroughputTopic;
}

// Samples received, and when the first and the last came; written by the receiving thread.
struct Tally {
  std::atomic<std::uint64_t> samples{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<Clock::rep> first{0};
  std::atomic<Clock::rep> last{0};
};

// How the writer of pub/sub waited for acknowledgements: the waits by length, which tells the
// round trip of a repair (short) from one that waited for a periodic HEARTBEAT (about its
// period) apart.
class WindowWaits {
 public:
  explicit WindowWaits(std::string what) : what_(std::move(what)) {}
  void add(Clock::duration waited) {
    const double ms = std::chrono::duration<double, std::milli>(waited).count();
    ++count_;
    total_ms_ += ms;
    longest_ms_ = std::max(longest_ms_, ms);
    std::size_t bucket = 0;
    while (bucket + 1 < kBucketsMs.size() && ms >= kBucketsMs[bucket + 1]) ++bucket;
    ++buckets_[bucket];
  }

  std::string line() const {
    std::string text = "pub: " + what_ + " " + std::to_string(count_) + " total-ms " +
                       fixed(total_ms_, 0) + " longest-ms " + fixed(longest_ms_, 1) + " by-ms";
    for (std::size_t i = 0; i < kBucketsMs.size(); ++i) {
      text += " " + fixed(kBucketsMs[i], 0) + "+:" + std::to_string(buckets_[i]);
    }
    return text;
  }

 private:
  static constexpr std::array<double, 8> kBucketsMs{0, 1, 2, 5, 10, 40, 200, 1000};
  std::string what_;
  std::uint64_t count_ = 0;
  double total_ms_ = 0;
  double longest_ms_ = 0;
  std::array<std::uint64_t, kBucketsMs.size()> buckets_{};
};

std::uint32_t window_for(std::size_t in_flight_bytes, std::size_t size, std::size_t least,
                         std::size_t most) {
  // Each datagram costs the socket buffer some bookkeeping beyond its bytes.
  constexpr std::size_t kPerDatagram = 512;
  return static_cast<std::uint32_t>(
      std::clamp<std::size_t>(in_flight_bytes / (size + kPerDatagram), least, most));
}

}  // namespace

Tuning tuned_timings() {
  return {.response_delay = kTunedResponseDelay,
          .heartbeat_period = kTunedHeartbeatPeriod,
          .piggyback_heartbeat = std::nullopt,  // ping-pong sets its own
          .socket_buffer = tuned_socket_buffer()};
}

std::size_t tuned_socket_buffer() {
  constexpr std::size_t kWanted = 4 * 1024 * 1024;
  // The kernel caps a socket's buffer at this; the window must fit what it really gives.
  std::ifstream limit("/proc/sys/net/core/rmem_max");
  std::size_t most = 0;
  if (limit >> most && most > 0) return std::min(kWanted, most);
  return kWanted;
}

std::uint32_t tuned_window(std::size_t size) {
  return window_for(tuned_socket_buffer(), size, 16, 1024);
}

std::uint32_t default_window(std::size_t size) { return window_for(128 * 1024, size, 4, 128); }

int run_pub(const RoleOptions& options) {
  const std::uint32_t window = options.unlimited     ? 0
                               : options.window != 0 ? options.window
                               : options.tuned       ? tuned_window(options.size)
                                                     : default_window(options.size);
  auto peer = matched_peer(options, throughput_topic(options), window, nullptr, nullptr);
  if (!peer) return 1;
  // Unlimited, the writer's own history decides when a write waits.
  constexpr std::int64_t kUnlimitedTrim = 64;
  const std::int64_t trim_every =
      window == 0 ? kUnlimitedTrim : std::max<std::int64_t>(1, window / 2);
  WindowWaits waits("window waits");
  // A write that waits for room in the writer's own history (the DCPS writer's window).
  WindowWaits slow_writes("writes over 50 us");
  constexpr auto kSlowWrite = std::chrono::microseconds(50);
  const auto until = Clock::now() + std::chrono::seconds(options.seconds) + kLinger;
  for (std::uint32_t id = 1; !stop_requested() && Clock::now() < until; ++id) {
    const auto began = options.stats ? Clock::now() : Clock::time_point{};
    const auto sn = peer->write(id, options.size);
    if (options.stats && Clock::now() - began >= kSlowWrite) slow_writes.add(Clock::now() - began);
    if (!sn) break;
    if (*sn % trim_every == 0) peer->trim_acked();
    if (window == 0 || *sn - window <= peer->ack_window().value()) continue;
    const auto waiting = Clock::now();
    const bool acked = peer->ack_window().wait_for(*sn - window, kStall);
    if (!acked) {
      if (!stop_requested()) {
        std::fprintf(stderr, "bench_user_traffic: pub: no acknowledgement progress at %lld\n",
                     static_cast<long long>(*sn));
      }
      break;
    }
    waits.add(Clock::now() - waiting);
  }
  if (options.stats) {
    std::fprintf(stderr, "bench_user_traffic: %s\n", waits.line().c_str());
    std::fprintf(stderr, "bench_user_traffic: %s\n", slow_writes.line().c_str());
  }
  // The reader ends the run; stay until told.
  sleep_unless_stopped(kLinger);
  return 0;
}

int run_sub(const RoleOptions& options) {
  auto tally = std::make_shared<Tally>();
  auto peer = matched_peer(options, nullptr, 0, throughput_topic(options),
                           [tally](std::uint32_t /*id*/, std::size_t bytes) {
                             const auto now = Clock::now().time_since_epoch().count();
                             if (tally->samples.load(std::memory_order_relaxed) == 0) {
                               tally->first.store(now);
                             }
                             tally->bytes.fetch_add(bytes, std::memory_order_relaxed);
                             tally->samples.fetch_add(1, std::memory_order_relaxed);
                             tally->last.store(now, std::memory_order_release);
                           });
  const std::string head = "pubsub size " + std::to_string(options.size);
  if (!peer) {
    say(head + " n/a (no match)");
    return 1;
  }
  const auto to_time = [](Clock::rep rep) { return Clock::time_point(Clock::duration(rep)); };
  const auto first_due = Clock::now() + kFirstSampleTimeout;
  while (tally->samples.load() == 0 && !stop_requested() && Clock::now() < first_due) {
    std::this_thread::sleep_for(kPoll);
  }
  if (tally->samples.load() == 0) {
    say(head + " n/a (no samples)");
    return 0;
  }
  const auto first = to_time(tally->first.load());
  const auto end = first + std::chrono::seconds(options.seconds);
  bool stalled = false;
  std::uint64_t samples = 0;
  std::uint64_t bytes = 0;
  Clock::time_point last;
  for (;;) {
    std::this_thread::sleep_for(kPoll);
    const auto now = Clock::now();
    last = to_time(tally->last.load(std::memory_order_acquire));
    samples = tally->samples.load();
    bytes = tally->bytes.load();
    if (now >= end) {
      last = now;
      break;
    }
    if (now - last > kStall || stop_requested()) {
      stalled = true;
      break;
    }
  }
  const double elapsed = seconds_of(last - first);
  const double rate = elapsed > 0 ? static_cast<double>(samples) / elapsed : 0;
  const double megabytes = elapsed > 0 ? static_cast<double>(bytes) / elapsed / 1e6 : 0;
  say(head + " samples " + std::to_string(samples) + " seconds " + fixed(elapsed, 2) +
      " samples/s " + fixed(rate, 0) + " MB/s " + fixed(megabytes, 2) +
      (stalled ? " stalled" : ""));
  return 0;
}

int run_ping(const RoleOptions& given) {
  const RoleOptions options = pingpong_options(given);
  // The next ping is written from the callback of the echo, on the thread that received it, as
  // the pong answers: a round trip then wakes one thread on each side, not a second one here.
  struct Pinger {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t expected = 0;
    Clock::time_point sent;
    Clock::time_point end;
    std::vector<double> round_trips;
    std::uint64_t echoes = 0;
    bool done = false;
  };
  auto pinger = std::make_shared<Pinger>();
  auto slot = std::make_shared<std::atomic<Peer*>>(nullptr);
  const std::size_t size = options.size;
  auto peer = matched_peer(
      options, kPingTopic, 0, kPongTopic,
      [pinger, slot, size](std::uint32_t id, std::size_t) {
        const auto now = Clock::now();
        std::unique_lock<std::mutex> lock(pinger->mutex);
        if (pinger->done || id != pinger->expected) return;
        if (pinger->round_trips.size() < kMaxRoundTrips) {
          pinger->round_trips.push_back(
              std::chrono::duration<double, std::micro>(now - pinger->sent).count());
        }
        ++pinger->echoes;
        Peer* self = slot->load();
        if (!self || now >= pinger->end) {
          pinger->done = true;
          lock.unlock();
          pinger->changed.notify_one();
          return;
        }
        pinger->expected = id + 1;
        pinger->sent = Clock::now();
        lock.unlock();
        if (!self->write(id + 1, size)) {
          {
            std::lock_guard<std::mutex> again(pinger->mutex);
            pinger->done = true;
          }
          pinger->changed.notify_one();
          return;
        }
        // The main thread is told only of the end: it notices progress on its own polls, and
        // waking it for every echo would add a wake-up to each round trip.
        if (id % 64 == 0) self->trim_acked();
      },
      slot.get());
  const std::string head = "pingpong size " + std::to_string(options.size);
  if (!peer) {
    slot->store(nullptr);
    say(head + " n/a (no match)");
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(pinger->mutex);
    pinger->expected = 1;
    pinger->end = Clock::now() + std::chrono::seconds(options.seconds);
    pinger->sent = Clock::now();
  }
  bool stalled = !peer->write(1, options.size);
  std::vector<double> round_trips;
  {
    std::unique_lock<std::mutex> lock(pinger->mutex);
    std::uint64_t seen = 0;
    auto last_progress = Clock::now();
    while (!stalled && !pinger->done && !stop_requested()) {
      pinger->changed.wait_for(lock, kPoll);
      const auto now = Clock::now();
      if (pinger->echoes != seen) {
        seen = pinger->echoes;
        last_progress = now;
      } else if (now - last_progress > (seen == 0 ? kFirstSampleTimeout : kStall)) {
        stalled = true;
      }
    }
    // No ping is written after this: the callback sees `done`.
    pinger->done = true;
    round_trips = std::move(pinger->round_trips);
  }
  slot->store(nullptr);
  if (round_trips.empty()) {
    say(head + " n/a (no samples)");
    return 0;
  }
  std::sort(round_trips.begin(), round_trips.end());
  const std::size_t count = round_trips.size();
  const auto p99_at = std::min(
      count - 1, static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(count))) - 1);
  say(head + " round-trips " + std::to_string(count) + " median-us " +
      fixed(round_trips[count / 2], 1) + " p99-us " + fixed(round_trips[p99_at], 1) +
      (stalled ? " stalled" : ""));
  return 0;
}

int run_pong(const RoleOptions& given) {
  const RoleOptions options = pingpong_options(given);
  // The callback reaches the peer through this, from before the match until the shut-down.
  auto slot = std::make_shared<std::atomic<Peer*>>(nullptr);
  auto echoes = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto peer = matched_peer(
      options, kPongTopic, 0, kPingTopic,
      [slot, echoes, size = options.size](std::uint32_t id, std::size_t) {
        Peer* self = slot->load();
        if (!self) return;
        (void)self->write(id, size);
        if (echoes->fetch_add(1) % 64 == 63) self->trim_acked();
      },
      slot.get());
  if (!peer) {
    slot->store(nullptr);
    return 1;
  }
  sleep_unless_stopped(std::chrono::seconds(options.seconds) + kLinger);
  // No echo may run on a peer being shut down.
  slot->store(nullptr);
  peer->shutdown();
  return 0;
}

}  // namespace user_traffic_bench
