#pragma once

// One benchmark participant: a bridge with at most one reliable writer and one reliable reader
// of keyless opaque samples, the writer's acknowledgement window, and the stop signal.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/types/sequence_number.hpp"

namespace user_traffic_bench {

using Clock = std::chrono::steady_clock;
using SampleCallback = std::function<void(std::span<const std::uint8_t> payload)>;

// Set by SIGTERM/SIGINT; every wait of the roles checks it.
bool stop_requested();
void install_stop_signals();

// A sample of `size` bytes (at least 8): the XCDR1 little-endian header, `id` as four bytes
// little-endian, then filler.
std::vector<std::uint8_t> make_sample(std::size_t size, std::uint32_t id);
// Writes `id` into a sample made by `make_sample`.
void stamp_sample(std::span<std::uint8_t> sample, std::uint32_t id);
// The id of a sample made by `make_sample`; none when it is too short.
std::optional<std::uint32_t> sample_id(std::span<const std::uint8_t> payload);

// Protocol timings a user of the library may set on the endpoints; none keeps the library's
// default.
struct Tuning {
  // The reader's delay before it answers a HEARTBEAT (its ACKNACK).
  std::optional<std::chrono::microseconds> response_delay;
  // The writer's periodic HEARTBEAT while something is unacknowledged.
  std::optional<std::chrono::milliseconds> heartbeat_period;
};

// The highest number every matched reader has acknowledged, as the writer reports it, and a
// wait on it.
class AckWindow {
 public:
  void acked(zorvane::rtps::types::SequenceNumber sn);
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
  static std::optional<std::unique_ptr<Peer>> create(std::uint32_t domain, const Tuning& tuning,
                                                     std::string& error);
  ~Peer();
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool make_writer(const std::string& topic, std::string& error);
  // `on_sample` runs on the receiving thread for every alive sample, in order.
  bool make_reader(const std::string& topic, SampleCallback on_sample, std::string& error);

  // Waits until the writer (when made) and the reader (when made) are each matched, up to
  // `timeout`.
  bool wait_matched(std::chrono::milliseconds timeout) const;

  // Writes one sample; its sequence number, or none on failure (printed on stderr).
  std::optional<std::int64_t> write(std::span<const std::uint8_t> payload);
  // Drops from the writer's history every change all readers acknowledged, so that a long run
  // keeps its memory flat.
  void trim_acked();
  AckWindow& ack_window() { return *acks_; }

  void shutdown();

 private:
  Peer(std::unique_ptr<zorvane::rtps::dcps_bridge::DcpsBridge> bridge, const Tuning& tuning);

  std::unique_ptr<zorvane::rtps::dcps_bridge::DcpsBridge> bridge_;
  Tuning tuning_;
  std::shared_ptr<zorvane::rtps::entities::writer::StatefulWriter> writer_;
  std::shared_ptr<zorvane::rtps::entities::reader::RtpsReader> reader_;
  std::shared_ptr<zorvane::rtps::entities::history::DataReaderHistoryCell> reader_history_;
  std::shared_ptr<AckWindow> acks_ = std::make_shared<AckWindow>();
  bool down_ = false;
};

}  // namespace user_traffic_bench
