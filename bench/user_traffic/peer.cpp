#include "user_traffic/peer.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

#include "common/builtin/topic/publication_builtin_topic_data.hpp"
#include "common/builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "dcps/infrastructure/time.hpp"
#include "peer_samples.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/types/rtps_time.hpp"

namespace user_traffic_bench {

namespace {

namespace infra = zorvane::dcps::infrastructure;
namespace history = zorvane::rtps::entities::history;
namespace participant = zorvane::rtps::entities::participant;
namespace topic = zorvane::common::builtin::topic;

constexpr const char* kBlobType = "bench::Blob";
constexpr auto kMatchPoll = std::chrono::milliseconds(10);

volatile sig_atomic_t g_stop = 0;

extern "C" void on_stop(int) { g_stop = 1; }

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

infra::Duration as_duration(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<std::int32_t>(seconds.count()),
          static_cast<std::uint32_t>((span - seconds).count())};
}

}  // namespace

bool stop_requested() { return g_stop != 0; }

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

std::vector<std::uint8_t> make_sample(std::size_t size, std::uint32_t id) {
  std::vector<std::uint8_t> out(std::max<std::size_t>(size, 8), 0x5a);
  out[0] = 0x00;
  out[1] = 0x01;
  out[2] = 0x00;
  out[3] = 0x00;
  stamp_sample(out, id);
  return out;
}

void stamp_sample(std::span<std::uint8_t> sample, std::uint32_t id) {
  for (std::size_t i = 0; i < 4; ++i) sample[4 + i] = static_cast<std::uint8_t>(id >> (8 * i));
}

std::optional<std::uint32_t> sample_id(std::span<const std::uint8_t> payload) {
  if (payload.size() < 8) return std::nullopt;
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(payload[4 + i]) << (8 * i);
  return id;
}

void AckWindow::acked(zorvane::rtps::types::SequenceNumber sn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    acked_ = std::max(acked_, sn.value());
  }
  changed_.notify_all();
}

bool AckWindow::wait_for(std::int64_t sn, std::chrono::milliseconds stall) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::int64_t seen = acked_;
  auto give_up = Clock::now() + stall;
  while (acked_ < sn) {
    if (stop_requested() || Clock::now() >= give_up) return false;
    // Short slices, so that a stop signal is noticed soon.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
    if (acked_ != seen) {
      seen = acked_;
      give_up = Clock::now() + stall;
    }
  }
  return true;
}

std::int64_t AckWindow::value() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return acked_;
}

Peer::Peer(std::unique_ptr<zorvane::rtps::dcps_bridge::DcpsBridge> bridge, const Tuning& tuning)
    : bridge_(std::move(bridge)), tuning_(tuning) {}

Peer::~Peer() { shutdown(); }

std::optional<std::unique_ptr<Peer>> Peer::create(std::uint32_t domain, const Tuning& tuning,
                                                  std::string& error) {
  auto bridge =
      zorvane::rtps::dcps_bridge::DcpsBridge::create(domain, infra::qos::DomainParticipantQos{});
  if (!bridge) {
    error = "create: " + bridge.error().to_string();
    return std::nullopt;
  }
  if (auto started = (*bridge)->start(); !started) {
    error = "start: " + started.error().to_string();
    return std::nullopt;
  }
  return std::unique_ptr<Peer>(new Peer(std::move(*bridge), tuning));
}

bool Peer::make_writer(const std::string& name, std::string& error) {
  auto data = blob_record<topic::PublicationBuiltinTopicData>(*bridge_,
                                                              participant::kWriterNoKeyKind, name);
  if (tuning_.heartbeat_period) {
    data.writer_reliability_extension.heartbeat_period = as_duration(*tuning_.heartbeat_period);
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
  writer_->set_all_acked_callback(
      [acks = std::weak_ptr(acks_)](zorvane::rtps::types::SequenceNumber sn) {
        if (const auto window = acks.lock()) window->acked(sn);
      });
  return true;
}

bool Peer::make_reader(const std::string& name, SampleCallback on_sample, std::string& error) {
  auto data = blob_record<topic::SubscriptionBuiltinTopicData>(*bridge_,
                                                               participant::kReaderNoKeyKind, name);
  data.set_guid(data.endpoint_guid);
  infra::qos::DataReaderQos qos;
  qos.reliability.kind = data.reliability.kind;
  if (tuning_.response_delay) {
    qos.reader_reliability_extension.heartbeat_response_delay =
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
          [on_sample = std::move(on_sample),
           cache = std::weak_ptr(reader_->reader_cache())](history::SharedCacheChange change) {
            if (change->kind == history::ChangeKind::Alive) on_sample(change->data_payload.bytes());
            if (const auto held = cache.lock()) held->lock()->remove_change(std::move(change));
          }));
  return true;
}

bool Peer::wait_matched(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (!stop_requested() && Clock::now() < deadline) {
    const bool writer_done = !writer_ || !writer_->matched_reader_guids().empty();
    const bool reader_done = !reader_ || !reader_->matched_writer_guids().empty();
    if (writer_done && reader_done) return true;
    std::this_thread::sleep_for(kMatchPoll);
  }
  return false;
}

std::optional<std::int64_t> Peer::write(std::span<const std::uint8_t> payload) {
  auto change = std::make_shared<const history::CacheChange>(writer_->new_change(
      history::ChangeKind::Alive, payload, zorvane::rtps::types::InstanceHandle{},
      zorvane::rtps::types::RtpsTime::now()));
  const std::int64_t sn = change->sequence_number.value();
  if (auto added = writer_->writer_cache()->lock()->add_change(std::move(change), *writer_);
      !added) {
    std::fprintf(stderr, "bench_user_traffic: write: %s\n", added.error().to_string().c_str());
    return std::nullopt;
  }
  return sn;
}

void Peer::trim_acked() { discovery_peer::drop_acknowledged(*writer_, acks_->value()); }

void Peer::shutdown() {
  if (down_) return;
  down_ = true;
  if (auto down = bridge_->shutdown(); !down) {
    std::fprintf(stderr, "bench_user_traffic: shutdown: %s\n", down.error().to_string().c_str());
  }
}

}  // namespace user_traffic_bench
