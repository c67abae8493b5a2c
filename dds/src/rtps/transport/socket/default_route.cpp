/*
 * Works out the IPv4 address the host sends from by default, using the kernel's route table text
 * and a list of interface addresses. `read_default_route_interface` loads the text and passes it
 * to `default_route_interface`, which touches no system state and picks an interface name.
 * `working_address` then looks that name up in the list. Each stage answers nothing instead of an
 * error, and an absent name simply carries through.
 */
#include "rtps/transport/socket/default_route.hpp"

#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <vector>

namespace zorvane::rtps::transport::socket {
namespace {

constexpr std::size_t kRouteTableLimit = 1 << 20;
constexpr std::uint32_t kRouteUp = 0x0001;  // RTF_UP

// Fields of one line, split at blanks and tabs.
std::vector<std::string_view> route_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks end with `i == start`, so no empty field is added.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A whole field as a number in `base`; nothing for anything else ("-1", "", "12x").
std::optional<std::uint32_t> number_field(std::string_view text, int base) {
  std::uint32_t value = 0;
  // `from_chars` takes no leading blank, sign or "0x" here, and fails beyond 32 bits: "100000000"
  // in base 16 gives nothing.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> default_route_interface(std::string_view route_table) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
  constexpr std::size_t kIface = 0, kDestination = 1, kFlags = 3, kMetric = 6, kMask = 7;
  std::optional<std::string> best;
  std::uint32_t best_metric = std::numeric_limits<std::uint32_t>::max();
  while (!route_table.empty()) {
    std::size_t end = route_table.find('\n');
    std::string_view line = route_table.substr(0, end);
    // A last line without a newline consumes the rest, which ends the loop.
    route_table.remove_prefix(end == std::string_view::npos ? route_table.size() : end + 1);
    auto fields = route_fields(line);
    if (fields.size() <= kMask) continue;
    auto destination = number_field(fields[kDestination], 16);
    auto flags = number_field(fields[kFlags], 16);
    auto mask = number_field(fields[kMask], 16);
    auto metric = number_field(fields[kMetric], 10);
    if (!destination || !flags || !mask || !metric) continue;  // the header, or garbage
    if (*destination != 0 || *mask != 0 || (*flags & kRouteUp) == 0) continue;
    // Metrics 600, 100, 100 choose the second line. Testing `best` first lets a route with the
    // largest possible metric be accepted.
    if (!best || *metric < best_metric) {
      best = std::string(fields[kIface]);
      best_metric = *metric;
    }
  }
  return best;
}

std::optional<std::string> read_default_route_interface() {
  std::ifstream in("/proc/net/route", std::ios::binary);
  if (!in) return std::nullopt;
  // Files in /proc report no useful size, so a full-size buffer is read and then cut to what
  // arrived.
  std::string text(kRouteTableLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return default_route_interface(text);
}

std::optional<std::string> working_address(std::span<const InterfaceAddress> interfaces,
                                           const std::optional<std::string>& route_interface) {
  if (!route_interface) return std::nullopt;
  for (const InterfaceAddress& entry : interfaces) {
    if (entry.name != *route_interface || !is_ipv4_text(entry.address)) continue;
    // The interface's first IPv4 entry decides; later ones are not tried.
    if (entry.address == "0.0.0.0" || entry.address == "127.0.0.1") return std::nullopt;
    return entry.address;
  }
  return std::nullopt;
}

}  // namespace zorvane::rtps::transport::socket
