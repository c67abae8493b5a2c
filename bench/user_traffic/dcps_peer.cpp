/*
 * Runs the benchmark's traffic through DCPS entities, with samples held as dynamic data.
 * make_dcps_peer builds the type support and the participant; make_writer and make_reader then add
 * a topic and an endpoint, and keep the RTPS endpoint underneath, whose matched lists wait_matched
 * polls. Outgoing samples reuse one prepared value that write numbers and hands to the data
 * writer, while incoming ones go from the listener to the caller's callback. A writer has to be
 * made before write is called, and shutdown ends the use of every entity.
 */
#include "user_traffic/dcps_peer.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_listener.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "peer_type.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "user_traffic/dcps_take.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace user_traffic_bench {

namespace {

namespace infra = zorvane::infrastructure;
namespace xt = zorvane::xtypes;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::dcps::publication::DataWriter;
using zorvane::dcps::subscription::DataReader;

// The pause between two looks at the matched lists, so a match may be noticed about this much
// late.
constexpr auto kDcpsMatchPoll = std::chrono::milliseconds(10);
// The bytes before the baggage that a sample's size counts (seq, keyval, the length).
constexpr std::size_t kKeyedSeqHeader = 12;
// The bytes beside the letters that a sample's size counts (id, the length, the NUL).
constexpr std::size_t kMsgOverhead = 9;
// How long a write may wait for room in a full history before the run counts as stalled.
constexpr infra::Duration kMaxBlocking{5, 0};

// Member order and flags fix the serialized layout. A final struct has no length header of its
// own, so seq, keyval and the sequence length take 4 bytes each, which is where kKeyedSeqHeader
// gets its 12; a change here has to be carried over there. The bound of 0 leaves the baggage
// unbounded.
xt::TypeObject keyed_seq_type() {
  using Kind = xt::TypeIdentifier::Kind;
  xt::CompleteStructType type;
  type.struct_flags.value = 0;  // final
  type.header.detail.type_name = "bench::KeyedSeq";
  type.add_member(discovery_peer::struct_member(0, "seq", xt::TypeIdentifier(Kind::Uint32), 0));
  type.add_member(discovery_peer::struct_member(1, "keyval", xt::TypeIdentifier(Kind::Uint32),
                                                xt::MemberFlag::kKey));
  type.add_member(discovery_peer::struct_member(
      2, "baggage", xt::TypeIdentifier::plain_sequence_small({}, 0, xt::TypeIdentifier(Kind::Byte)),
      0));
  return xt::TypeObject{xt::CompleteTypeObject(std::move(type))};
}

// Splits the span into whole seconds and the nanoseconds left over: 1500 ms becomes {1, 500000000}
// and 200 us becomes {0, 200000}. The span must not be negative, since the remainder is cast to an
// unsigned type.
infra::Duration dcps_duration(std::chrono::nanoseconds span) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return {static_cast<std::int32_t>(seconds.count()),
          static_cast<std::uint32_t>((span - seconds).count())};
}

// The member that numbers the samples handed to the callback.
const char* counter_of(SampleType type) { return type == SampleType::KeyedSeq ? "seq" : "id"; }

// Bridges the reader's data notification to the caller's callback. The counter name is kept as a
// bare pointer, which holds because counter_of returns string literals.
class TakingListener final : public zorvane::dcps::subscription::DataReaderListener {
 public:
  TakingListener(SampleCallback on_sample, const char* counter)
      : on_sample_(std::move(on_sample)), counter_(counter) {}
  void on_data_available(DataReader& reader) override {
    take_available(reader, counter_, on_sample_);
  }

 private:
  SampleCallback on_sample_;
  const char* counter_;
};

class DcpsPeer final : public Peer {
 public:
  DcpsPeer(std::shared_ptr<DomainParticipant> participant,
           std::shared_ptr<const xt::DynamicTypeSupport> support, SampleType type,
           const Tuning& tuning)
      : participant_(std::move(participant)),
        support_(std::move(support)),
        type_(type),
        tuning_(tuning) {}
  // The members are still alive while this body runs, so shutdown can use the participant. If the
  // caller has already shut the peer down, this call does nothing.
  ~DcpsPeer() override { shutdown(); }

  // The members are set only once every step has succeeded, so a failure leaves them as they were
  // and the reason in error. A topic made before the failure stays in topics_ until the peer goes.
  bool make_writer(const std::string& name, std::uint32_t window, std::string& error) override {
    auto topic = topic_named(name, error);
    if (!topic) return false;
    auto publisher = participant_->create_publisher(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
    if (!publisher) {
      error = "publisher: " + publisher.error().to_string();
      return false;
    }
    infra::qos::DataWriterQos qos;
    qos.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    qos.reliability.max_blocking_time = kMaxBlocking;
    qos.history.kind = infra::qos::HistoryQosPolicyKind::keep_all();
    // The library's default history otherwise: a volatile writer lets go of what every reader
    // acknowledged by itself.
    if (window != 0) {
      // With keep-all history this limit is the window: a write that finds it full waits, for up
      // to kMaxBlocking. The per-instance limit has to be equal, because the samples share one key
      // value and so one instance may fill the whole window. A window of 0 leaves the library's
      // own limits in place.
      qos.resource_limits.max_samples = static_cast<std::int32_t>(window);
      qos.resource_limits.max_samples_per_instance = static_cast<std::int32_t>(window);
    }
    if (tuning_.heartbeat_period) {
      qos.writer_reliability_extension.heartbeat_period = dcps_duration(*tuning_.heartbeat_period);
    }
    if (tuning_.piggyback_heartbeat) {
      // The QoS field says "disable" where the option says "enable", hence the negation.
      qos.writer_reliability_extension.disable_piggyback_heartbeat = !*tuning_.piggyback_heartbeat;
    }
    auto writer =
        (*publisher)
            ->create_datawriter_with_type(topic, support_, qos, nullptr, infra::STATUS_MASK_NONE);
    if (!writer) {
      error = "writer: " + writer.error().to_string();
      return false;
    }
    auto rtps = (*writer)->get_rtps_writer();
    if (!rtps) {
      error = "rtps writer: " + rtps.error().to_string();
      return false;
    }
    publisher_ = *publisher;
    writer_ = *writer;
    rtps_writer_ = *rtps;
    return true;
  }

  bool make_reader(const std::string& name, SampleCallback on_sample, std::string& error) override {
    auto topic = topic_named(name, error);
    if (!topic) return false;
    auto subscriber =
        participant_->create_subscriber(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
    if (!subscriber) {
      error = "subscriber: " + subscriber.error().to_string();
      return false;
    }
    infra::qos::DataReaderQos qos;
    qos.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    // The samples share one instance, so a keep-last reader could replace those not yet taken, and
    // they would go missing from the count.
    qos.history.kind = infra::qos::HistoryQosPolicyKind::keep_all();
    if (tuning_.response_delay) {
      qos.reader_reliability_extension.heartbeat_response_delay =
          dcps_duration(*tuning_.response_delay);
      // A sample missing fragments is asked for as soon as a missing change is.
      qos.reader_reliability_extension.nack_frag_response_delay =
          dcps_duration(*tuning_.response_delay);
    }
    // The listener is given at creation, so there is no moment when the reader exists without it.
    auto listener = std::make_shared<TakingListener>(std::move(on_sample), counter_of(type_));
    auto reader =
        (*subscriber)->create_datareader(topic, support_, qos, listener, infra::STATUS_MASK_NONE);
    if (!reader) {
      error = "reader: " + reader.error().to_string();
      return false;
    }
    auto rtps = (*reader)->get_rtps_reader();
    if (!rtps) {
      error = "rtps reader: " + rtps.error().to_string();
      return false;
    }
    subscriber_ = *subscriber;
    reader_ = *reader;
    rtps_reader_ = *rtps;
    return true;
  }

  // An endpoint that was not made counts as matched, so a peer with only a writer waits for
  // readers alone. A stop request ends the wait early and returns false, as the timeout does.
  bool wait_matched(std::chrono::milliseconds timeout) const override {
    const auto deadline = Clock::now() + timeout;
    while (!stop_requested() && Clock::now() < deadline) {
      const bool writer_done = !rtps_writer_ || !rtps_writer_->matched_reader_guids().empty();
      const bool reader_done = !rtps_reader_ || !rtps_reader_->matched_writer_guids().empty();
      if (writer_done && reader_done) return true;
      std::this_thread::sleep_for(kDcpsMatchPoll);
    }
    return false;
  }

  // Returns this peer's own running count, 1 for the first sample, and not a number taken from the
  // writer; nullopt means that the sample was refused or the write failed. The prepared sample is
  // rebuilt only when the size changes, so a steady run does not pay for filling the payload each
  // time.
  std::optional<std::int64_t> write(std::uint32_t id, std::size_t size) override {
    if (!sample_ || sample_size_ != size) {
      if (!make_sample(size)) return std::nullopt;
    }
    // interop::Msg is written as the other products' throughput peer writes it: the same sample
    // each time.
    if (type_ == SampleType::KeyedSeq &&
        !sample_->set_value("seq", xt::DynamicValue::make<xt::DynamicValue::Kind::Uint32>(id))) {
      std::fprintf(stderr, "bench_user_traffic: seq refused\n");
      return std::nullopt;
    }
    if (auto written = writer_->write(*sample_, zorvane::types::InstanceHandle{}); !written) {
      std::fprintf(stderr, "bench_user_traffic: write: %s\n", written.error().to_string().c_str());
      return std::nullopt;
    }
    // The writer waits for room itself (keep-all within the window): a returned write is as
    // good as acknowledged for the roles' own window.
    acks_->acked(++written_);
    return written_;
  }

  // The writer drops acknowledged changes itself.
  void trim_acked() override {}

  // down_ is set first, so a later call, such as the destructor's, returns at once. The contained
  // entities go before the participant, because DDS refuses to delete a participant that still has
  // some. Failures are only printed, as the caller gets no result.
  void shutdown() override {
    if (down_) return;
    down_ = true;
    if (auto emptied = participant_->delete_contained_entities(); !emptied) {
      std::fprintf(stderr, "bench_user_traffic: delete contained entities: %s\n",
                   emptied.error().to_string().c_str());
    }
    if (auto deleted = DomainParticipantFactory::get_instance()->delete_participant(participant_);
        !deleted) {
      std::fprintf(stderr, "bench_user_traffic: delete participant: %s\n",
                   deleted.error().to_string().c_str());
    }
  }

 private:
  // Returns null with error filled in when the topic is refused.
  std::shared_ptr<zorvane::dcps::topic::Topic> topic_named(const std::string& name,
                                                           std::string& error) {
    auto topic = participant_->create_topic_dynamic(name, support_, std::nullopt, nullptr,
                                                    infra::STATUS_MASK_NONE);
    if (!topic) {
      error = "topic " + name + ": " + topic.error().to_string();
      return nullptr;
    }
    topics_.push_back(*topic);
    return *topic;
  }

  // The payload is the requested size less the fixed bytes. At size 64 that is 55 letters for
  // interop::Msg (64 - 9) or 52 octets of baggage (64 - 12). Small sizes are clamped: the message
  // keeps at least one letter, and the baggage is empty at 12 or below. seq is left out here
  // because write sets it for each sample.
  bool make_sample(std::size_t size) {
    using Kind = xt::DynamicValue::Kind;
    xt::DynamicData sample(*support_);
    bool set = false;
    if (type_ == SampleType::InteropMsg) {
      std::string letters(size > kMsgOverhead + 1 ? size - kMsgOverhead : 1, 'x');
      set = sample.set_value("id", xt::DynamicValue::make<Kind::Int32>(std::int32_t{0})) &&
            sample.set_value("message", xt::DynamicValue::make<Kind::String>(std::move(letters)));
    } else {
      // The baggage packed in one block, as the readers make it: no value per byte.
      std::vector<std::uint8_t> baggage(size > kKeyedSeqHeader ? size - kKeyedSeqHeader : 0, 0x5a);
      set =
          sample.set_value("keyval", xt::DynamicValue::make<Kind::Uint32>(std::uint32_t{0})) &&
          sample.set_value("baggage", xt::DynamicValue::make<Kind::Sequence>(
                                          xt::DynamicList::packed<Kind::Byte>(std::move(baggage))));
    }
    if (!set) {
      std::fprintf(stderr, "bench_user_traffic: sample refused\n");
      return false;
    }
    // Stored only after every member was accepted, together with the size that write compares
    // against; after a refusal the next write of that size tries again.
    sample_ = std::move(sample);
    sample_size_ = size;
    return true;
  }

  // Declared first, so it is released last, after the entities that were created from it.
  std::shared_ptr<DomainParticipant> participant_;
  std::shared_ptr<const xt::DynamicTypeSupport> support_;
  SampleType type_;
  Tuning tuning_;
  // The participant keeps no strong reference to what it contains: the peer holds them.
  std::vector<std::shared_ptr<zorvane::dcps::topic::Topic>> topics_;
  std::shared_ptr<zorvane::dcps::publication::Publisher> publisher_;
  std::shared_ptr<zorvane::dcps::subscription::Subscriber> subscriber_;
  std::shared_ptr<DataWriter> writer_;
  std::shared_ptr<DataReader> reader_;
  std::shared_ptr<zorvane::rtps::entities::writer::RtpsWriter> rtps_writer_;
  std::shared_ptr<zorvane::rtps::entities::reader::RtpsReader> rtps_reader_;
  std::optional<xt::DynamicData> sample_;
  std::size_t sample_size_ = 0;
  // Counts successful writes only; a failed one leaves no gap in the numbers passed to acks_.
  std::int64_t written_ = 0;
  bool down_ = false;
};

}  // namespace

// On failure returns nullopt with the failing step named in error. The type support is made first,
// so a refused type costs no participant.
std::optional<std::unique_ptr<Peer>> make_dcps_peer(std::uint32_t domain, const Tuning& tuning,
                                                    SampleType type, std::string& error) {
  auto support = xt::DynamicTypeSupport::create(
      type == SampleType::InteropMsg ? discovery_peer::interop_msg_type(0).front().second
                                     : keyed_seq_type());
  if (!support) {
    error = "type: " + support.error().to_string();
    return std::nullopt;
  }
  auto participant = DomainParticipantFactory::get_instance()->create_participant(
      static_cast<std::int32_t>(domain), std::nullopt, nullptr, infra::STATUS_MASK_NONE);
  if (!participant) {
    error = "participant: " + participant.error().to_string();
    return std::nullopt;
  }
  return std::unique_ptr<Peer>(
      new DcpsPeer(std::move(*participant),
                   std::make_shared<xt::DynamicTypeSupport>(std::move(*support)), type, tuning));
}

}  // namespace user_traffic_bench
