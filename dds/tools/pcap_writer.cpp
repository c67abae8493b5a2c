/*
 * Builds a capture file byte by byte: the constructor emits the 24-byte file header, and each
 * write_udp call assembles a complete frame in memory, then appends it behind a 16-byte record
 * header. Pcap's own fields go out little-endian, the network headers big-endian, whatever the
 * host's byte order. A failed open or write only sets the stream's state, which ok() reports.
 */
#include "pcap_writer.hpp"

#include <vector>

namespace zorvane::tools {

namespace {

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_be16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The ones' complement sum of the IPv4 header.
std::uint16_t ip_checksum(std::span<const std::uint8_t> header) {
  // Sums big-endian 16-bit words in 32 bits so that carries collect in the upper half. Folding
  // needs a loop because it can carry again: 0x2ffff becomes 0x10001, then 0x0002.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < header.size(); i += 2) sum += header[i] << 8 | header[i + 1];
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

constexpr std::array<std::uint8_t, 4> kLoopback{127, 0, 0, 1};

}  // namespace

PcapWriter::PcapWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {
  std::vector<std::uint8_t> header;
  put_le32(header, 0xa1b2c3d4);  // microsecond timestamps
  put_le16(header, 2);
  put_le16(header, 4);
  put_le32(header, 0);      // time zone
  put_le32(header, 0);      // accuracy
  put_le32(header, 65535);  // snapshot length
  put_le32(header, 1);      // Ethernet
  out_.write(reinterpret_cast<const char*>(header.data()),
             static_cast<std::streamsize>(header.size()));
}

void PcapWriter::write_udp(std::uint16_t source_port, std::uint16_t destination_port,
                           std::span<const std::uint8_t> payload, std::uint32_t seconds) {
  std::vector<std::uint8_t> frame;
  frame.insert(frame.end(), 12, 0);  // both MAC addresses zero, as on loopback
  put_be16(frame, 0x0800);

  const std::size_t ip_at = frame.size();
  // Both length fields are 16 bits wide, so with 20 bytes of IPv4 and 8 of UDP header a payload
  // can hold at most 65507 bytes.
  const auto udp_length = static_cast<std::uint16_t>(8 + payload.size());
  frame.push_back(0x45);  // IPv4, 20-byte header
  frame.push_back(0);
  put_be16(frame, static_cast<std::uint16_t>(20 + udp_length));
  put_be16(frame, 0);       // identification
  put_be16(frame, 0x4000);  // don't fragment
  frame.push_back(64);      // time to live
  frame.push_back(17);      // UDP
  put_be16(frame, 0);       // checksum, filled below
  frame.insert(frame.end(), kLoopback.begin(), kLoopback.end());
  frame.insert(frame.end(), kLoopback.begin(), kLoopback.end());
  // Computed while the checksum field is still zero and after both addresses are in place, since
  // the sum covers them. The UDP header isn't part of it.
  const std::uint16_t checksum = ip_checksum({frame.data() + ip_at, 20});
  frame[ip_at + 10] = static_cast<std::uint8_t>(checksum >> 8);
  frame[ip_at + 11] = static_cast<std::uint8_t>(checksum);

  put_be16(frame, source_port);
  put_be16(frame, destination_port);
  put_be16(frame, udp_length);
  put_be16(frame, 0);  // no UDP checksum, allowed over IPv4
  frame.insert(frame.end(), payload.begin(), payload.end());

  std::vector<std::uint8_t> record;
  put_le32(record, seconds);
  put_le32(record, 0);
  // Captured and original length are equal because the frame is stored whole: a 10-byte payload
  // gives 14 + 20 + 8 + 10 = 52.
  put_le32(record, static_cast<std::uint32_t>(frame.size()));
  put_le32(record, static_cast<std::uint32_t>(frame.size()));
  record.insert(record.end(), frame.begin(), frame.end());
  out_.write(reinterpret_cast<const char*>(record.data()),
             static_cast<std::streamsize>(record.size()));
}

}  // namespace zorvane::tools
