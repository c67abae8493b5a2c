// A Fast DDS participant for the discovery interoperation test (scripts/interop_discovery.sh).
// Its listener prints, one line per event, flushed at once:
//   ready <own prefix>
//   discovered <prefix>
//   removed <prefix>
//   bye
// Prefixes are 24 hex digits. UDPv4 only: the shared-memory transport has no part in a wire
// test. Ends on SIGTERM or SIGINT, or after the given time.
//
//   fastdds_discovery_peer [--domain N] [--seconds N]

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/DomainParticipantListener.hpp>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>

#include "fastdds_peer_common.hpp"
#include "stop_signals.h"

namespace {

namespace fdds = eprosima::fastdds::dds;
namespace frtps = eprosima::fastrtps::rtps;

using fastdds_peer::prefix_text;
using fastdds_peer::say;

class DiscoveryPrinter : public fdds::DomainParticipantListener {
 public:
  void on_participant_discovery(fdds::DomainParticipant*,
                                frtps::ParticipantDiscoveryInfo&& info) override {
    const std::string prefix = prefix_text(info.info.m_guid.guidPrefix);
    switch (info.status) {
      case frtps::ParticipantDiscoveryInfo::DISCOVERED_PARTICIPANT:
        say("discovered " + prefix);
        break;
      case frtps::ParticipantDiscoveryInfo::REMOVED_PARTICIPANT:
      case frtps::ParticipantDiscoveryInfo::DROPPED_PARTICIPANT:
        say("removed " + prefix);
        break;
      default:
        break;
    }
  }
};

bool parse_options(int argc, char** argv, long& domain, long& seconds) {
  if (argc % 2 != 1) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    char* end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);
    if (*argv[i + 1] == '\0' || *end != '\0' || value < 0) return false;
    if (std::strcmp(argv[i], "--domain") == 0) {
      domain = value;
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
      seconds = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long domain = 0;
  long seconds = 30;
  if (!parse_options(argc, argv, domain, seconds)) {
    std::fputs("usage: fastdds_discovery_peer [--domain N] [--seconds N]\n", stderr);
    return 1;
  }
  const sigset_t stop = block_stop_signals();
  const fdds::DomainParticipantQos qos = fastdds_peer::udp_only_qos();

  DiscoveryPrinter printer;
  auto* factory = fdds::DomainParticipantFactory::get_instance();
  // Disabled until the ready line is out, so no discovery line comes before it.
  fdds::DomainParticipantFactoryQos factory_qos;
  factory_qos.entity_factory().autoenable_created_entities = false;
  factory->set_qos(factory_qos);
  fdds::DomainParticipant* participant = factory->create_participant(
      static_cast<fdds::DomainId_t>(domain), qos, &printer, fdds::StatusMask::none());
  if (participant == nullptr) {
    std::fputs("fastdds_discovery_peer: cannot create the participant\n", stderr);
    return 1;
  }
  say("ready " + prefix_text(participant->guid().guidPrefix));
  if (participant->enable() != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
    std::fputs("fastdds_discovery_peer: cannot enable the participant\n", stderr);
    factory->delete_participant(participant);
    return 1;
  }

  timespec wait{seconds, 0};
  while (sigtimedwait(&stop, nullptr, &wait) < 0 && errno == EINTR) {
  }
  participant->set_listener(nullptr);
  factory->delete_participant(participant);
  say("bye");
  return 0;
}
