// Shared by the Fast DDS interoperation peers: printing and the participant's transport.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include <fastdds/rtps/transport/UDPv4TransportDescriptor.h>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>

namespace fastdds_peer {

// One line, flushed at once; the listeners print from Fast DDS's threads.
inline void say(const std::string& line) {
  static std::mutex print;
  std::lock_guard<std::mutex> lock(print);
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Milliseconds of the steady clock, for the peers' deadlines.
inline long now_ms() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

inline std::string prefix_text(const eprosima::fastrtps::rtps::GuidPrefix_t& prefix) {
  char text[25];
  for (int i = 0; i < 12; ++i) std::snprintf(text + 2 * i, 3, "%02x", prefix.value[i]);
  return text;
}

// UDPv4 only: the shared-memory transport has no part in a wire test.
inline eprosima::fastdds::dds::DomainParticipantQos udp_only_qos() {
  eprosima::fastdds::dds::DomainParticipantQos qos =
      eprosima::fastdds::dds::PARTICIPANT_QOS_DEFAULT;
  qos.transport().use_builtin_transports = false;
  qos.transport().user_transports.push_back(
      std::make_shared<eprosima::fastdds::rtps::UDPv4TransportDescriptor>());
  return qos;
}

}  // namespace fastdds_peer
