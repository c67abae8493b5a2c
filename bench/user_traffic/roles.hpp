#pragma once

// The four processes of the benchmark. Each makes its own participant; the reporting roles
// (sub and ping) print one result line on stdout.

#include <cstddef>
#include <cstdint>

#include "user_traffic/peer.hpp"

namespace user_traffic_bench {

struct RoleOptions {
  std::uint32_t domain = 0;
  std::size_t size = 64;
  std::uint32_t seconds = 5;
  // Samples the writer may have unacknowledged; 0 chooses one from the size.
  std::uint32_t window = 0;
  // Timings given on the command line; with `tuned`, those not given are the tuned ones.
  Tuning tuning;
  bool tuned = false;
  // The library's defaults throughout: default timings and a writer without a window of its
  // own or resource limits, as an application that sets nothing gets.
  bool unlimited = false;
  // The writer of pub/sub prints how long it waited on its window (`WindowWaits`) on stderr.
  bool stats = false;
  Api api = Api::Rtps;
  // With `Api::Dcps`; `InteropMsg` runs pub/sub on the topic of
  // interop/cyclone_throughput_peer.c, so either side may be that peer.
  SampleType sample_type = SampleType::KeyedSeq;
};

// Writes samples as fast as the acknowledgement window lets it until stopped or the time is up.
int run_pub(const RoleOptions& options);
// Counts samples for `seconds` from the first one: "pubsub size <n> samples <c> seconds <s>
// samples/s <r> MB/s <m>", with " stalled" when the stream stopped early, or
// "pubsub size <n> n/a (no samples)".
int run_sub(const RoleOptions& options);
// Sends one sample, waits for its echo, again, for `seconds` (tuned, the DATA carry no
// HEARTBEAT): "pingpong size <n> round-trips
// <c> median-us <m> p99-us <p>" (" stalled" and "n/a (no samples)" as for sub).
int run_ping(const RoleOptions& options);
// Echoes every sample of the ping topic on the pong topic until stopped.
int run_pong(const RoleOptions& options);

// What a user would set for throughput (ping-pong also leaves the HEARTBEATs to the period,
// see `pingpong_options`): the reader answers a HEARTBEAT after 1 ms instead of
// the default's 80 ms (which gates every window of unacknowledged samples), the writer's
// periodic HEARTBEAT comes every 10 ms (once the writer waits on a full window, a lost last
// DATA, a lost ACKNACK or a repair that came after the reader's last answer is noticed only
// by that HEARTBEAT), and the sockets get `tuned_socket_buffer`.
Tuning tuned_timings();

// 4 MiB, or the kernel's limit for a socket's receive buffer when that is lower. The kernel
// counts its bookkeeping beside the bytes, so a buffer set to this holds this much payload.
std::size_t tuned_socket_buffer();

// The window of the tuned runs: `tuned_socket_buffer` of samples in flight, between 16 and
// 1024 samples, so that the writer goes on while the reader's answer to the last HEARTBEAT is
// under way and while a repair is. Past 256, what one ACKNACK's set of missing numbers covers,
// a later loss is asked for by the next answer.
std::uint32_t tuned_window(std::size_t size);

// The window used for `size` when none is given: about 128 KiB of samples in flight, which the
// reader's socket buffer holds, between 4 and 128 samples.
std::uint32_t default_window(std::size_t size);

}  // namespace user_traffic_bench
