#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "rtps/transport/shm/ring_buffer.hpp"
#include "rtps/transport/shm/shm_segment.hpp"
#include "rtps/transport/udp/udp_listener.hpp"

namespace zorvane::rtps::transport::shm {

// The source given to every ring record: the ring carries no sender address.
inline constexpr common::SocketAddressV4 kRingRecordSource{{127, 0, 0, 1}, 0};

// The receiving side of the domain's ring for one participant, with the participant's user UDP
// socket once the plugin hands it out. Keeps its own mapping of the segment, so it outlives the
// plugin's. Used by one thread once taken.
class ShmListener {
 public:
  // Maps the segment `segment_name` of `domain_id` (creating it, `capacity` bytes, when there
  // is none) and starts reading at the position published now. Without a usable segment there
  // is no reader and `get_message` never answers.
  ShmListener(std::uint32_t domain_id, std::string_view segment_name, std::uint64_t capacity);
  // Reads `segment` (its own mapping), or nothing without one.
  ShmListener(std::uint32_t domain_id, std::optional<ShmSegment> segment);

  // The next record's payload, copied out, from 127.0.0.1 port 0; nothing when the ring holds
  // none (or there is no reader). Missed records are not reported.
  std::optional<udp::ReceivedMessage> get_message();

  bool has_reader() const { return reader_.has_value(); }
  std::uint32_t domain_id() const { return domain_id_; }
  // The user unicast socket read together with the ring.
  const std::shared_ptr<udp::UDPListener>& socket() const { return socket_; }
  void set_socket(std::shared_ptr<udp::UDPListener> socket) { socket_ = std::move(socket); }

 private:
  std::optional<ShmSegment> segment_;
  std::optional<RingBufferReader> reader_;
  std::vector<std::uint8_t> scratch_;
  std::uint32_t domain_id_ = 0;
  std::shared_ptr<udp::UDPListener> socket_;
};

}  // namespace zorvane::rtps::transport::shm
