#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace zorvane::tools {

// Writes UDP/IPv4 datagrams, each in an Ethernet frame, into a classic pcap file.
class PcapWriter {
 public:
  // Opens (truncates) `path` and writes the file header; `ok()` tells whether it worked.
  explicit PcapWriter(const std::string& path);

  // One datagram from 127.0.0.1:`source_port` to 127.0.0.1:`destination_port`, stamped
  // `seconds` after the epoch.
  void write_udp(std::uint16_t source_port, std::uint16_t destination_port,
                 std::span<const std::uint8_t> payload, std::uint32_t seconds);

  bool ok() const { return out_.good(); }

 private:
  std::ofstream out_;
};

}  // namespace zorvane::tools
