/*
 * Runs benchmark traffic directly over an RTPS participant, with hand-built byte samples instead
 * of a typed data layer. `make_rtps_peer` creates and starts a bridge and hands it to an
 * `RtpsPeer`, on which a writer, a reader or both are then made. Each write stamps an id into a
 * reused buffer and adds it to the writer's cache as a change; on the receiving side a listener
 * recovers the id and passes it to the caller's callback. Acknowledgements flow back through
 * `acks_`, which `trim_acked` reads to drop changes. An endpoint must be made before it is used,
 * and `write` and `trim_acked` need the writer.
 */
#include "user_traffic/rtps_peer.hpp"

#include <algorithm>
#include <cstdio>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/time.hpp"
#include "peer_samples.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "types/rtps_time.hpp"

namespace user_traffic_bench {

namespace {

namespace infra = zorvane::infrastructure;
namespace history = zorvane::rtps::entities::history;
namespace participant = zorvane::rtps::entities::participant;
namespace topic = zorvane::builtin::topic;

constexpr const char* kBlobType = "bench::Blob";
constexpr auto kMatchPoll = std::chrono::milliseconds(10);

// Fills the fields that publication and subscription data have in common, so a writer and a reader
// made with the same `name` agree on topic, type and reliability. Each call takes a new entity
// GUID from the participant.
template <class Record>
Record blob_record(zorvane::rtps::dcps_bridge::DcpsBridge& bridge, std::uint8_t kind,
                   const std::string& name) {
  Record data;
  data.endpoint_guid = bridge.rtps_participant()->new_entity_guid(kind);
  data.topic_name = name;
  data.type_name = kBlobType;
  data.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
  return data;
}

// Splits a span into whole seconds and the nanoseconds left over: 1.5 s becomes {1, 500000000},
// and 80 ms becomes {0, 80000000}. The span must not be negative, since the remainder is cast to
// an unsigned type, and its seconds must fit 32 signed bits.
infra::Duration as_duration(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<std::int32_t>(seconds.count()),
          static_cast<std::uint32_t>((span - seconds).count())};
}

// A sample of `size` bytes (at least 8): the XCDR1 little-endian header, `id` as four bytes
// little-endian, then filler.
void stamp_sample(std::span<std::uint8_t> sample, std::uint32_t id) {
  // The cast keeps the low byte of each shift, so id 0x01020304 is stored as 04 03 02 01.
  for (std::size_t i = 0; i < 4; ++i) sample[4 + i] = static_cast<std::uint8_t>(id >> (8 * i));
}

// Sizes below 8 are raised to 8, the room that the header and the id take. The id bytes hold
// filler until `stamp_sample` overwrites them.
std::vector<std::uint8_t> make_sample(std::size_t size) {
  std::vector<std::uint8_t> out(std::max<std::size_t>(size, 8), 0x5a);
  out[0] = 0x00;
  out[1] = 0x01;
  out[2] = 0x00;
  out[3] = 0x00;
  return out;
}

// Inverse of `stamp_sample`. A payload too short to hold an id gives no value, and the listener
// then skips it; the header bytes are not checked.
std::optional<std::uint32_t> sample_id(std::span<const std::uint8_t> payload) {
  if (payload.size() < 8) return std::nullopt;
  std::uint32_t id = 0;
  // Widened before the shift, because a byte would otherwise promote to signed int and a shift by
  // 24 could reach its sign bit.
  for (std::size_t i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(payload[4 + i]) << (8 * i);
  return id;
}

class RtpsPeer final : public Peer {
 public:
  RtpsPeer(std::unique_ptr<zorvane::rtps::dcps_bridge::DcpsBridge> bridge, const Tuning& tuning)
      : bridge_(std::move(bridge)), tuning_(tuning) {}
  ~RtpsPeer() override { shutdown(); }

  bool make_writer(const std::string& name, std::uint32_t window, std::string& error) override;
  bool make_reader(const std::string& name, SampleCallback on_sample, std::string& error) override;
  bool wait_matched(std::chrono::milliseconds timeout) const override;
  std::optional<std::int64_t> write(std::uint32_t id, std::size_t size) override;
  void trim_acked() override;
  void shutdown() override;

 private:
  // Declared first and so destroyed last: the writer, reader and history references below are
  // released before the bridge.
  std::unique_ptr<zorvane::rtps::dcps_bridge::DcpsBridge> bridge_;
  Tuning tuning_;
  std::shared_ptr<zorvane::rtps::entities::writer::StatefulWriter> writer_;
  std::shared_ptr<zorvane::rtps::entities::reader::RtpsReader> reader_;
  std::shared_ptr<history::DataReaderHistoryCell> reader_history_;
  // Kept between writes so that a run of equal-sized samples builds it once; calls to `write`
  // share it and must not overlap.
  std::vector<std::uint8_t> sample_;
  bool down_ = false;
};

// The window is not applied to the writer here; the acknowledged sequence numbers are only
// reported to `acks_`.
bool RtpsPeer::make_writer(const std::string& name, std::uint32_t /*window*/, std::string& error) {
  auto data = blob_record<topic::PublicationBuiltinTopicData>(*bridge_,
                                                              participant::kWriterNoKeyKind, name);
  if (tuning_.heartbeat_period) {
    data.writer_reliability_extension.heartbeat_period = as_duration(*tuning_.heartbeat_period);
  }
  // The setting is inverted: a tuning of false sets the disable flag to true. An unset tuning
  // leaves the default alone.
  if (tuning_.piggyback_heartbeat) {
    data.writer_reliability_extension.disable_piggyback_heartbeat = !*tuning_.piggyback_heartbeat;
  }
  auto made = bridge_->create_writer(data, nullptr);
  if (!made) {
    error = "writer: " + made.error().to_string();
    return false;
  }
  writer_ = std::dynamic_pointer_cast<zorvane::rtps::entities::writer::StatefulWriter>(*made);
  if (!writer_) {
    error = "writer: not a reliable writer";
    return false;
  }
  // The callback holds `acks_` weakly and does not capture the peer, so it neither prolongs their
  // lives nor touches them once they are gone.
  writer_->set_all_acked_callback([acks = std::weak_ptr(acks_)](zorvane::types::SequenceNumber sn) {
    if (const auto window = acks.lock()) window->acked(sn.value());
    return true;
  });
  return true;
}

bool RtpsPeer::make_reader(const std::string& name, SampleCallback on_sample, std::string& error) {
  auto data = blob_record<topic::SubscriptionBuiltinTopicData>(*bridge_,
                                                               participant::kReaderNoKeyKind, name);
  data.set_guid(data.endpoint_guid);
  infra::qos::DataReaderQos qos;
  // The QoS is passed beside the endpoint data, so the reliability is copied to keep the two in
  // agreement.
  qos.reliability.kind = data.reliability.kind;
  if (tuning_.response_delay) {
    qos.reader_reliability_extension.heartbeat_response_delay =
        as_duration(*tuning_.response_delay);
    // A sample missing fragments is asked for as soon as a missing change is.
    qos.reader_reliability_extension.nack_frag_response_delay =
        as_duration(*tuning_.response_delay);
  }
  auto made = bridge_->create_reader(data, qos, nullptr, nullptr);
  if (!made) {
    error = "reader: " + made.error().to_string();
    return false;
  }
  reader_ = *made;
  // The reader's cache refuses user changes until a data reader history is there.
  reader_history_ = std::make_shared<history::DataReaderHistoryCell>(
      std::make_unique<discovery_peer::AcceptAllHistory>());
  if (auto set = reader_->set_datareader_cache(reader_history_); !set) {
    error = "reader history: " + set.error().to_string();
    return false;
  }
  reader_->set_change_listener(
      std::make_shared<const zorvane::rtps::entities::endpoint::ChangeCallback>(
          [on_sample = std::move(on_sample)](const history::SharedCacheChange& change) {
            // Changes of other kinds carry no sample to count. The size reported is the whole
            // payload, header and id included.
            if (change->kind == history::ChangeKind::Alive) {
              const auto payload = change->data_payload.bytes();
              if (const auto id = sample_id(payload)) on_sample(*id, payload.size());
            }
          }));
  return true;
}

// Polls until each endpoint this peer has is matched with at least one remote one; an endpoint
// that was never made counts as matched. A stop request or the deadline gives false, and a zero
// timeout does so without looking.
bool RtpsPeer::wait_matched(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (!stop_requested() && Clock::now() < deadline) {
    const bool writer_done = !writer_ || !writer_->matched_reader_guids().empty();
    const bool reader_done = !reader_ || !reader_->matched_writer_guids().empty();
    if (writer_done && reader_done) return true;
    std::this_thread::sleep_for(kMatchPoll);
  }
  return false;
}

std::optional<std::int64_t> RtpsPeer::write(std::uint32_t id, std::size_t size) {
  // Compared with the raised size, so a request for 3 bytes matches the 8-byte buffer and does not
  // rebuild it each time.
  if (sample_.size() != std::max<std::size_t>(size, 8)) sample_ = make_sample(size);
  stamp_sample(sample_, id);
  auto change = std::make_shared<const history::CacheChange>(
      writer_->new_change(history::ChangeKind::Alive, sample_, zorvane::types::InstanceHandle{},
                          zorvane::types::RtpsTime::now()));
  // Read before the change is moved into the cache, after which the pointer is empty.
  const std::int64_t sn = change->sequence_number.value();
  if (auto added = writer_->writer_cache()->lock()->add_change(std::move(change), *writer_);
      !added) {
    std::fprintf(stderr, "bench_user_traffic: write: %s\n", added.error().to_string().c_str());
    return std::nullopt;
  }
  return sn;
}

void RtpsPeer::trim_acked() { discovery_peer::drop_acknowledged(*writer_, acks_->value()); }

void RtpsPeer::shutdown() {
  if (down_) return;
  // Set before the attempt, so a failed shutdown is reported once and the destructor does not
  // repeat it.
  down_ = true;
  if (auto down = bridge_->shutdown(); !down) {
    std::fprintf(stderr, "bench_user_traffic: shutdown: %s\n", down.error().to_string().c_str());
  }
}

}  // namespace

std::optional<std::unique_ptr<Peer>> make_rtps_peer(std::uint32_t domain, const Tuning& tuning,
                                                    std::string& error) {
  auto bridge =
      zorvane::rtps::dcps_bridge::DcpsBridge::create(domain, infra::qos::DomainParticipantQos{});
  if (!bridge) {
    error = "create: " + bridge.error().to_string();
    return std::nullopt;
  }
  // Started before the peer exists, so endpoints are only ever created on a running bridge. On
  // failure the bridge is released on return and `error` says which step failed.
  if (auto started = (*bridge)->start(); !started) {
    error = "start: " + started.error().to_string();
    return std::nullopt;
  }
  return std::unique_ptr<Peer>(new RtpsPeer(std::move(*bridge), tuning));
}

}  // namespace user_traffic_bench
