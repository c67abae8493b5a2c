// Writes known RTPS messages into a pcap file of UDP datagrams on loopback, for a protocol
// analyser to decode (scripts/check_wire.sh), and optionally each message as a file of its own
// (the seeds of the message fuzz target). Prints the name of each message, one a line, in the
// order of the file's frames.
//
//   rtps_golden_pcap <out.pcap> [<directory for one file per message>]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "common/clock.hpp"
#include "golden_creation.hpp"
#include "pcap_writer.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/spdp_message.hpp"

namespace {

using namespace zorvane::rtps;
using namespace zorvane::rtps::messages;
using namespace zorvane::rtps::messages::submessages;
using zorvane::serialize::SharedBytes;
namespace pl = zorvane::builtin::parameter_list;
namespace types = zorvane::types;

// In the default RTPS port mapping, domain 0 has 7400 for discovery multicast and participant 0
// has 7400 + 10 = 7410 for metatraffic unicast. Each golden message carries one of the two as its
// port.
constexpr std::uint16_t kSpdpPort = 7400;
constexpr std::uint16_t kMetaUnicastPort = 7410;

const types::GuidPrefix kSender{
    {0x01, 0xf0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0}};
const types::GuidPrefix kReceiver{
    {0x01, 0xf0, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01, 0x02, 0x03, 0x04}};
// The last byte is the RTPS entity kind: c2 and c7 are a built-in keyed writer and reader, 02 and
// 07 a user's. The two ends of a pair share the first three bytes.
constexpr types::EntityId kSedpPublicationsWriter{{0, 0, 3}, {0xc2}};
constexpr types::EntityId kSedpPublicationsReader{{0, 0, 3}, {0xc7}};
constexpr types::EntityId kSedpSubscriptionsWriter{{0, 0, 4}, {0xc2}};
constexpr types::EntityId kSedpSubscriptionsReader{{0, 0, 4}, {0xc7}};
constexpr types::EntityId kUserWriter{{0, 0, 1}, {0x02}};
constexpr types::EntityId kUserReader{{0, 0, 1}, {0x07}};

// A message before serialization. `name` is not owned, so it must point to a string literal or
// other storage that outlives the entry; main also uses it as a file name.
struct Golden {
  const char* name;
  std::uint16_t port;
  RtpsMessage message;
};

// Keeps the given order, which matters: an INFO submessage applies only to those after it in the
// same message.
RtpsMessage message_of(std::initializer_list<Submessage> submessages) {
  RtpsMessage message;
  message.guid_prefix = kSender;
  for (const auto& s : submessages) message.submessages.push_back(s);
  return message;
}

Submessage to_receiver() { return Submessage::from_body(InfoDestination{kReceiver}); }

// Fixed, so that the bytes are the same on every run. The fraction counts 1/2^32 s, so 0x8000'0000
// is half a second.
Submessage timestamp() {
  return Submessage::from_body(InfoTimestamp{types::RtpsTime{0x6500'0000, 0x8000'0000}});
}

// The 16 bytes are the user writer's GUID: kSender's 12, then kUserWriter's 0, 0, 1, 0x02. They
// are written out here, so a change to either constant has to be repeated.
InlineQos key_hash_qos() {
  pl::InlineQosParameter key_hash;
  key_hash.pid = pl::pid(pl::ParameterId::PID_KEY_HASH);
  key_hash.value.assign(std::vector<std::uint8_t>{0x01, 0xf0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
                                                  0x70, 0x80, 0x90, 0xa0, 0, 0, 1, 0x02});
  InlineQos qos;
  qos.parameters.push_back(key_hash);
  return qos;
}

// The sender's SPDP announcement (its parameter list: two metatraffic and one default unicast
// locator, a name and the receive buffer size) and its farewell (PID_KEY_HASH and
// PID_STATUS_INFO 00 00 00 03, no payload), both to the discovery port.
std::vector<Golden> spdp_messages() {
  // The override lasts until the function returns, so both messages are built under the fixed
  // time. `clock` is declared first and is therefore destroyed after the override that refers to
  // it.
  const zorvane::common::ManualClock clock({}, std::chrono::seconds(0x6500'0000));
  const zorvane::common::ScopedClockOverride fixed_time(clock);
  auto data = std::make_shared<builtin::data::SpdpDiscoveredParticipantData>(
      0, kSender, builtin::data::kLocalBuiltinEndpoints);
  data->metatraffic_unicast_locator_list = {
      types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, kMetaUnicastPort),
      types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {192, 168, 1, 5}, kMetaUnicastPort)};
  data->default_unicast_locator_list = {
      types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, 7411)};
  data->entity_name = "zorvane";
  data->receive_buffer_size = 0x40000;
  const SpdpParticipantView participant{data->guid, data->domain_id, data};

  std::vector<Golden> out;
  // The absent inline QoS gives the announcement, the farewell's QoS the other message. The first
  // pair spells out its type because the element type is deduced from it; the second can then be
  // bare braces.
  for (const auto& [name, qos] :
       {std::pair<const char*, std::optional<InlineQos>>{"spdp_announcement", std::nullopt},
        {"spdp_farewell", spdp_farewell_inline_qos(data->guid)}}) {
    auto message = create_spdp_message(participant, qos);
    if (!message) {
      std::fprintf(stderr, "%s: %s\n", name, message.error().to_string().c_str());
      std::exit(1);
    }
    out.push_back({name, kSpdpPort, std::move(*message)});
  }
  return out;
}

std::vector<Golden> entity_messages() {
  std::vector<Golden> out;
  // Sequence numbers are {high, low}: the writer offers 1 to 3. The final flag means that the
  // reader need not answer.
  out.push_back(
      {"heartbeat", kMetaUnicastPort,
       message_of(
           {to_receiver(),
            Submessage::from_body(
                Heartbeat{kSedpPublicationsReader, kSedpPublicationsWriter, {0, 1}, {0, 3}, 1},
                kFinalFlag)})});
  // Base 2 acknowledges everything below 2. The bitmap is read from its top bit, so 0xc000'0000
  // with 2 bits requests 2 and 3, the rest of the heartbeat's range.
  out.push_back(
      {"acknack", kMetaUnicastPort,
       message_of({to_receiver(), Submessage::from_body(AckNack{kSedpPublicationsReader,
                                                                kSedpPublicationsWriter,
                                                                {{0, 2}, 2, {0xc000'0000}},
                                                                1})})});
  // The gap runs from 2 up to, but not including, the list's base 4, so 2 and 3 are irrelevant;
  // the empty bitmap adds none.
  out.push_back({"gap", kMetaUnicastPort,
                 message_of({to_receiver(), Submessage::from_body(Gap{kSedpSubscriptionsReader,
                                                                      kSedpSubscriptionsWriter,
                                                                      {0, 2},
                                                                      {{0, 4}, 0, {}}})})});

  Data data;
  data.reader_id = kUserReader;
  data.writer_id = kUserWriter;
  data.writer_sn = {0, 1};
  data.inline_qos = key_hash_qos();
  // Four bytes of encapsulation header (little-endian CDR), then five of content: 9 in all,
  // deliberately not spelled as a multiple of four.
  data.serialized_payload =
      SharedBytes(std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 'z', 'o', 'r', 'v', 'a'});
  out.push_back(
      {"data", kMetaUnicastPort,
       message_of({timestamp(), Submessage::from_body(data, kInlineQosFlag | kDataFlag)})});

  // Fragment numbers start at 1. A 12-byte sample in 8-byte fragments needs two; this is the full
  // first one, its 8 bytes including the encapsulation header. The second is not written.
  DataFrag frag;
  frag.reader_id = kUserReader;
  frag.writer_id = kUserWriter;
  frag.writer_sn = {0, 2};
  frag.fragment_starting_num = 1;
  frag.fragments_in_submessage = 1;
  frag.fragment_size = 8;
  frag.sample_size = 12;
  frag.serialized_payload =
      SharedBytes(std::vector<std::uint8_t>{0x00, 0x01, 0x00, 0x00, 1, 2, 3, 4});
  out.push_back(
      {"data_frag", kMetaUnicastPort, message_of({timestamp(), Submessage::from_body(frag)})});
  return out;
}

// Binary mode keeps 0x0a bytes from being translated on some platforms. A failed open sets the
// stream's fail bit, so the write does nothing and the result is false; a missing directory is not
// created.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return file.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <out.pcap> [<message directory>]\n", argv[0]);
    return 2;
  }
  zorvane::tools::PcapWriter pcap(argv[1]);
  std::vector<Golden> all = spdp_messages();
  for (auto& golden : entity_messages()) all.push_back(std::move(golden));
  // Everything is serialized before the first frame is written or name printed, so a message that
  // fails to serialize leaves no partial list.
  std::vector<zorvane::tools::GoldenBytes> finished;
  for (const Golden& golden : all) {
    auto bytes = golden.message.write_to_vec();
    if (!bytes) {
      std::fprintf(stderr, "%s: %s\n", golden.name, bytes.error().to_string().c_str());
      return 1;
    }
    finished.push_back({golden.name, golden.port, std::move(*bytes)});
  }
  // These arrive already serialized and go last, which fixes their place in the frames and in the
  // printed names.
  for (auto& golden : zorvane::tools::creation_messages(kSender, kReceiver, kMetaUnicastPort)) {
    finished.push_back(std::move(golden));
  }
  // Goes up by one per frame, so the third frame, the heartbeat, gets 1'700'000'002.
  std::uint32_t second = 1'700'000'000;
  for (const auto& golden : finished) {
    pcap.write_udp(kMetaUnicastPort + 1, golden.port, golden.bytes, second++);
    std::printf("%s\n", golden.name.c_str());
    if (argc == 3 && !write_file(std::string(argv[2]) + "/" + golden.name, golden.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", argv[2], golden.name.c_str());
      return 1;
    }
  }
  // Checked once, after all frames, so the names may already be printed when this fails; callers
  // must look at the exit status.
  if (!pcap.ok()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
