// One participant as a process, for discovery between processes and with other products
// (scripts/interop_discovery.sh). Prints one line per event, flushed at once:
//   ready <own prefix>
//   discovered <prefix> vendor <vendor id>
//   removed <prefix>
//   bye
// Prefixes are 24 hex digits, the vendor id 4. Ends on SIGTERM or SIGINT, or after the given
// time, with a shut-down that sends the farewell.
//
//   discovery_peer [--domain N] [--seconds N]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/log.hpp"
#include "common/text_parse.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace {

using zorvane::rtps::dcps_bridge::DcpsBridge;
using zorvane::rtps::types::GuidPrefix;
using zorvane::rtps::types::VendorId;

constexpr auto kPollPeriod = std::chrono::milliseconds(20);

// Written by the signal handler, read by the main loop: the self-pipe that ends the wait.
int g_stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

std::string hex(const GuidPrefix& prefix) { return hex(prefix.data(), prefix.size()); }

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "discovery_peer: %s\n", text.c_str());
  return 1;
}

struct Options {
  std::uint32_t domain = 0;
  std::uint32_t seconds = 30;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const auto value = zorvane::common::parse_decimal<std::uint32_t>(argv[++i]);
    if (!value) return std::nullopt;
    if (name == "--domain") {
      options.domain = *value;
    } else if (name == "--seconds") {
      options.seconds = *value;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

bool install_stop_signals() {
  // Non-blocking, so a burst of signals never stalls the handler on a full pipe.
  if (::pipe2(g_stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  ::sigemptyset(&action.sa_mask);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// Compares the remote participants with what was reported before and reports the difference.
void report_changes(const DcpsBridge& bridge, std::map<GuidPrefix, VendorId>& known) {
  std::map<GuidPrefix, VendorId> now;
  for (const auto& remote : bridge.rtps_participant()->remote_participants().snapshot()) {
    now.emplace(remote.guid.prefix, remote.vendor_id);
  }
  for (const auto& [prefix, vendor] : now) {
    if (!known.contains(prefix)) {
      say("discovered " + hex(prefix) + " vendor " + hex(vendor.data(), vendor.size()));
    }
  }
  for (const auto& [prefix, vendor] : known) {
    if (!now.contains(prefix)) say("removed " + hex(prefix));
  }
  known = std::move(now);
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) return fail("usage: discovery_peer [--domain N] [--seconds N]");
  if (!install_stop_signals()) return fail(std::string("signals: ") + std::strerror(errno));
  zorvane::common::init_logging();

  auto bridge = DcpsBridge::create(options->domain,
                                   zorvane::dcps::infrastructure::qos::DomainParticipantQos{});
  if (!bridge) return fail("create: " + bridge.error().to_string());
  if (auto started = (*bridge)->start(); !started) {
    return fail("start: " + started.error().to_string());
  }
  say("ready " + hex((*bridge)->guid_prefix()));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options->seconds);
  std::map<GuidPrefix, VendorId> known;
  pollfd stop{g_stop_pipe[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    report_changes(**bridge, known);
    const int ready = ::poll(&stop, 1, static_cast<int>(kPollPeriod.count()));
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
  }
  if (auto down = (*bridge)->shutdown(); !down) {
    return fail("shutdown: " + down.error().to_string());
  }
  say("bye");
  return 0;
}
