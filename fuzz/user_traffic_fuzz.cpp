// Hands arbitrary bytes, as sent by a matched remote writer, to a participant's user-traffic
// dispatch with a reliable and a best-effort reader: DATA, DATA_FRAG reassembly, GAP,
// HEARTBEAT and HEARTBEAT_FRAG reach the readers' writer records, whatever the bytes say.
// Nothing may crash, and the readers' caches are emptied after each input so memory stays flat.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "infrastructure/participant_properties.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace {

using namespace zorvane;
using namespace zorvane::rtps;

// Sends go nowhere; no listener is ever taken.
class DroppingTransport final : public transport::TransportPlugin {
 public:
  transport::IoResult<void> send(std::span<const std::uint8_t>,
                                 const transport::SendDestination&) override {
    // Reports success although nothing leaves, so code that sends through this transport never
    // takes an error path because of it.
    return {};
  }
  // Accepts every locator, the matched writer's loopback address as well as any other it is asked
  // about.
  bool supports_locator(const types::Locator&) const override { return true; }
  std::vector<types::Locator> metatraffic_unicast_locators() const override { return {}; }
  std::vector<types::Locator> default_unicast_locators() const override { return {}; }
  std::optional<std::uint64_t> send_credit_hint() const override { return std::nullopt; }
  std::optional<transport::TransportListener> take_discovery_multicast_listener() override {
    return std::nullopt;
  }
  std::optional<transport::TransportListener> take_discovery_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<transport::TransportListener> take_user_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<transport::TransportListener> take_stream_listener() override {
    return std::nullopt;
  }
  std::uint16_t sender_port() const override { return 0; }
  std::optional<std::uint16_t> stream_port() const override { return std::nullopt; }
  std::uint32_t participant_id() const override { return 0; }
  void shutdown() override {}
  void remove_remote_locators(std::span<const types::Locator>) override {}
};

// Takes every change and keeps none: each is freed once its delivery is done.
class TakingHistory final : public entities::history::DataReaderHistory {
 public:
  // -1 is the DDS value for an unlimited length, so no sample limit is announced.
  std::int32_t max_samples() override { return -1; }
  bool is_coherent_access() override { return false; }
  // Approves any batch whatever the per-instance counts, so a change is never turned away here for
  // resource limits.
  infrastructure::DdsResult<bool> check_batch_limits(
      const std::map<types::InstanceHandle, std::size_t>&) override {
    return true;
  }
  infrastructure::DdsResult<void> stamp_change(entities::history::CacheChange&) override {
    return {};
  }
  // Answers with a default result and takes no copy of the shared pointer, so this history never
  // prolongs a change's life.
  infrastructure::DdsResult<entities::history::DataReaderAddResult> add_change(
      const entities::history::SharedCacheChange&, bool) override {
    return entities::history::DataReaderAddResult{};
  }
};

constexpr types::GuidPrefix kRemote{{0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
// In RTPS, kind 0x02 is a user writer with key, which fits the readers' kind 0x07 and their
// WithKey topics. Only the prefix is forced onto an input; the entity id, bytes 00 00 01 02, has
// to occur in the input itself for a submessage to name this writer.
const types::Guid kRemoteWriter{kRemote, types::EntityId{{0, 0, 1}, {0x02}}};
const common::SocketAddress kSource = common::SocketAddressV4{{127, 0, 0, 1}, 7411};

struct World {
  std::shared_ptr<entities::participant::RtpsParticipant> participant;
  std::vector<std::shared_ptr<entities::reader::RtpsReader>> readers;
  logic::UserTrafficProcessor processor;
};

// Builds a reader, gives it its history and only then registers it with the participant, so it is
// never reachable there without a history. The static vector belongs to the template instance, so
// each reader type has its own.
template <class Reader>
std::shared_ptr<Reader> add_reader(entities::participant::RtpsParticipant& participant,
                                   entities::endpoint::ReliabilityKind reliability) {
  auto reader = std::make_shared<Reader>(entities::reader::ReaderAttributes{
      .guid = participant.new_entity_guid(0x07),
      .topic_kind = types::TopicKind::WithKey,
      .reliability_level = reliability,
  });
  // Lives as long as the process: the reader holds it weakly.
  static std::vector<std::shared_ptr<entities::history::DataReaderHistoryCell>> histories;
  histories.push_back(std::make_shared<entities::history::DataReaderHistoryCell>(
      std::make_unique<TakingHistory>()));
  (void)reader->set_datareader_cache(histories.back());
  participant.add_local_reader("FuzzTopic", reader);
  return reader;
}

// Built on the first call and shared by all later inputs. Only the reader caches are emptied in
// between, so other state the participant and readers gather can carry over, and an outcome may
// depend on earlier inputs.
World& world() {
  // Never destroyed: the participant's timer thread may still run at exit.
  static World* made = [] {
    auto* w = new World;
    // Static, so that it outlives this lambda just as the participant does.
    static logic::LogicFactory factory;
    w->participant =
        entities::participant::RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {}, {});
    w->participant->init_logics(std::make_shared<DroppingTransport>(),
                                infrastructure::PropertyQosPolicy{}, factory);
    zorvane::builtin::topic::PublicationBuiltinTopicData publication;
    // Must be the same GUID as in both matches below, since it describes the same writer.
    publication.endpoint_guid = kRemoteWriter;
    const auto locator = types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, 1}, 7411);
    // The reliable reader tracks the writer through a proxy that also carries its locator; the
    // best-effort one below is matched with the GUID and publication data alone.
    auto reliable = add_reader<entities::reader::StatefulReader>(
        *w->participant, entities::endpoint::ReliabilityKind::Reliable);
    (void)reliable->matched_writer_add(
        entities::reader::WriterProxy(kRemoteWriter, {locator}, {}, publication, nullptr));
    auto best_effort = add_reader<entities::reader::StatelessReader>(
        *w->participant, entities::endpoint::ReliabilityKind::BestEffort);
    (void)best_effort->matched_writer_add(
        entities::reader::MatchedWriterInfo(kRemoteWriter, publication));
    w->readers = {reliable, best_effort};
    // Comes after init_logics, because it asks the participant for its user logic.
    w->processor = {w->participant, logic::user_logic_of(*w->participant), nullptr,
                    w->participant->guid_prefix()};
    return w;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& w = world();
  // The fuzzer's buffer is const, so the prefix is patched in a copy, which is then moved into the
  // shared bytes. An RTPS header is 20 bytes: 8 of magic, version and vendor id, then the 12-byte
  // prefix at offsets 8 to 19. A 19-byte input has no whole header and goes in unpatched.
  std::vector<std::uint8_t> bytes(data, data + size);
  // The sender is the matched writer's participant, so the submessages reach the readers.
  if (bytes.size() >= 20) std::memcpy(bytes.data() + 8, kRemote.data(), kRemote.size());
  logic::process_user_traffic_message(w.processor, serialize::SharedBytes(std::move(bytes)),
                                      kSource);
  for (const auto& reader : w.readers) {
    // The result of lock() is held until the end of the iteration, so one reader's cache is
    // emptied in one go. The loop ends only because each removal shortens changes().
    auto cache = reader->reader_cache()->lock();
    while (!cache->changes().empty()) cache->remove_change(cache->changes().front());
  }
  return 0;
}
