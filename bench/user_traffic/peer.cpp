/*
 * Holds what both kinds of peer share: a stop flag set by signals, a wait on acknowledged sequence
 * numbers that also watches that flag, and the factory that picks the kind.
 */
#include "user_traffic/peer.hpp"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "user_traffic/dcps_peer.hpp"
#include "user_traffic/rtps_peer.hpp"

namespace user_traffic_bench {

namespace {

// A signal handler may safely write this type; nothing here resets it, so a stop is final.
volatile sig_atomic_t g_stop = 0;

extern "C" void on_stop(int) { g_stop = 1; }

}  // namespace

bool stop_requested() { return g_stop != 0; }

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void AckWindow::acked(std::int64_t sn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A late or repeated report can't move the window back: 5 after 7 leaves 7.
    acked_ = std::max(acked_, sn);
  }
  changed_.notify_all();
}

bool AckWindow::wait_for(std::int64_t sn, std::chrono::milliseconds stall) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::int64_t seen = acked_;
  auto give_up = Clock::now() + stall;
  // A number already reached returns true at once, even after a stop.
  while (acked_ < sn) {
    if (stop_requested() || Clock::now() >= give_up) return false;
    // Short slices, so that a stop signal is noticed soon.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
    // Progress short of `sn` renews the deadline: with a stall of 5000 ms, an advance seen at 4000
    // ms allows waiting until 9000 ms.
    if (acked_ != seen) {
      seen = acked_;
      give_up = Clock::now() + stall;
    }
  }
  return true;
}

std::int64_t AckWindow::value() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return acked_;
}

// Changes the process environment, so call it before other threads may read that.
std::optional<std::unique_ptr<Peer>> Peer::create(Api api, std::uint32_t domain,
                                                  const Tuning& tuning, std::string& error,
                                                  SampleType type) {
  // Each role is a process of its own, so the setting reaches only this run's sockets.
  if (tuning.socket_buffer) {
    ::setenv("ZORVANE_UDP_SOCKET_BUFFER", std::to_string(*tuning.socket_buffer).c_str(), 0);
  }
  if (api == Api::Dcps) return make_dcps_peer(domain, tuning, type, error);
  if (type != SampleType::KeyedSeq) {
    error = "the rtps api writes opaque samples only";
    return std::nullopt;
  }
  return make_rtps_peer(domain, tuning, error);
}

}  // namespace user_traffic_bench
