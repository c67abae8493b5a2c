#pragma once

// One benchmark participant with at most one reliable writer and one reliable reader, the
// writer's acknowledgement window and the stop signal. Two kinds: a bare RTPS participant
// writing opaque keyless samples (`Api::Rtps`), and the DCPS entities a user program makes,
// writing and taking dynamic-data samples of a keyed type (`Api::Dcps`), the benchmark's own or
// the one the other products' throughput peers use (`SampleType`).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace user_traffic_bench {

using Clock = std::chrono::steady_clock;
// A received sample: its id and the bytes of its serialized payload.
using SampleCallback = std::function<void(std::uint32_t id, std::size_t bytes)>;

enum class Api { Rtps, Dcps };

// The type of the DCPS samples: the benchmark's own `bench::KeyedSeq`, whose `seq` numbers the
// samples, or `interop::Msg` as interop/cyclone_throughput_peer.c writes and reads it (one
// instance, id 0; pub/sub only, as nothing numbers its samples).
enum class SampleType { KeyedSeq, InteropMsg };

// Set by SIGTERM/SIGINT; every wait of the roles checks it.
bool stop_requested();
void install_stop_signals();

// Protocol timings a user of the library may set on the endpoints; none keeps the library's
// default.
struct Tuning {
  // The reader's delay before it answers a HEARTBEAT (its ACKNACK or NACK_FRAG).
  std::optional<std::chrono::microseconds> response_delay;
  // The writer's periodic HEARTBEAT while something is unacknowledged.
  std::optional<std::chrono::milliseconds> heartbeat_period;
  // Whether the writer puts a HEARTBEAT on each DATA (the library's default) or leaves the
  // HEARTBEATs to its period.
  std::optional<bool> piggyback_heartbeat;
  // The kernel buffer of the UDP sockets (ZORVANE_UDP_SOCKET_BUFFER), unless the environment
  // already sets one.
  std::optional<std::size_t> socket_buffer;
};

// The highest number every matched reader has acknowledged, as the writer reports it, and a
// wait on it.
class AckWindow {
 public:
  void acked(std::int64_t sn);
  // Waits until `sn` is acknowledged, `stall` passes without any progress, or a stop is asked
  // for; true when acknowledged.
  bool wait_for(std::int64_t sn, std::chrono::milliseconds stall);
  std::int64_t value() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t acked_ = 0;
};

class Peer {
 public:
  static std::optional<std::unique_ptr<Peer>> create(Api api, std::uint32_t domain,
                                                     const Tuning& tuning, std::string& error,
                                                     SampleType type = SampleType::KeyedSeq);
  virtual ~Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // `window`: how many samples the writer may have unacknowledged (0: no limit of its own).
  virtual bool make_writer(const std::string& topic, std::uint32_t window, std::string& error) = 0;
  // `on_sample` runs on a receiving thread for every alive sample, in order.
  virtual bool make_reader(const std::string& topic, SampleCallback on_sample,
                           std::string& error) = 0;

  // Waits until the writer (when made) and the reader (when made) are each matched, up to
  // `timeout`.
  virtual bool wait_matched(std::chrono::milliseconds timeout) const = 0;

  // Writes sample `id` of `size` bytes; its sequence number, or none on failure (printed on
  // stderr).
  virtual std::optional<std::int64_t> write(std::uint32_t id, std::size_t size) = 0;
  // Drops from the writer's history every change all readers acknowledged, so that a long run
  // keeps its memory flat (where the library does not do it itself).
  virtual void trim_acked() = 0;
  AckWindow& ack_window() { return *acks_; }

  virtual void shutdown() = 0;

 protected:
  Peer() = default;
  std::shared_ptr<AckWindow> acks_ = std::make_shared<AckWindow>();
};

}  // namespace user_traffic_bench
