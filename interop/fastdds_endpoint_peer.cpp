// A Fast DDS participant with a writer and/or a reader of interop::Msg, for the endpoint and data
// interoperation tests (scripts/interop_endpoints.sh, scripts/interop_data.sh). It prints, one
// line per event, flushed at once:
//   ready <own prefix>
//   matched writer count <n>
//   matched reader count <n>
//   writer|reader incompatible qos <policy id>
//   sample id <id> message <text>     (each valid sample the reader takes)
//   sent <n>                          (once the writer wrote all its samples)
//   bye
// Volatile endpoints keeping all history, reliable unless --best-effort, data representation
// XCDR1, UDPv4 only. With --write N (at most 1000) the writer, once matched with at least
// --wait-readers readers (1), waits --settle-ms (500) and then writes ids 1..N with message
// "msg-<id>", one every --interval-ms (10). Ends on SIGTERM or SIGINT, or after the given time.
// With --keys the ids cycle over 1..K (sample n has id (n - 1) % K + 1, message "msg-<n>").
// With --lines the samples are printed as the example program prints them: "sent id=<id>
// message=<text>" for each sample written and "recv id=<id> message=<text>" for each taken,
// instead of the "sample" lines.
//
//   fastdds_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC]
//                         [--best-effort] [--write N] [--wait-readers R] [--settle-ms S]
//                         [--interval-ms I] [--keys K] [--lines]

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fastcdr/Cdr.h>
#include <fastcdr/FastBuffer.h>
#include <fastdds/dds/domain/DomainParticipant.hpp>
#include <fastdds/dds/domain/DomainParticipantFactory.hpp>
#include <fastdds/dds/domain/qos/DomainParticipantQos.hpp>
#include <fastdds/dds/publisher/DataWriter.hpp>
#include <fastdds/dds/publisher/DataWriterListener.hpp>
#include <fastdds/dds/publisher/Publisher.hpp>
#include <fastdds/dds/publisher/qos/DataWriterQos.hpp>
#include <fastdds/dds/subscriber/DataReader.hpp>
#include <fastdds/dds/subscriber/DataReaderListener.hpp>
#include <fastdds/dds/subscriber/SampleInfo.hpp>
#include <fastdds/dds/subscriber/Subscriber.hpp>
#include <fastdds/dds/subscriber/qos/DataReaderQos.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TopicDataType.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "fastdds_peer_common.hpp"
#include "stop_signals.h"

namespace {

namespace fdds = eprosima::fastdds::dds;
namespace frtps = eprosima::fastrtps::rtps;
namespace fcdr = eprosima::fastcdr;

using fastdds_peer::now_ms;
using fastdds_peer::prefix_text;
using fastdds_peer::say;

// interop::Msg { @key long id; string message; }
struct Msg {
  std::int32_t id = 0;
  std::string message;
};

// The type by hand, classic CDR (little endian); the key hash is the id big endian, zero padded.
class MsgType : public fdds::TopicDataType {
 public:
  static constexpr std::uint32_t kMaxMessage = 256;

  MsgType() {
    setName("interop::Msg");
    // Encapsulation, id, string length, the string and its terminator, alignment.
    m_typeSize = 4 + 4 + 4 + kMaxMessage + 1 + 3;
    m_isGetKeyDefined = true;
  }

  bool serialize(void* data, frtps::SerializedPayload_t* payload) override {
    const auto* msg = static_cast<const Msg*>(data);
    if (msg->message.size() > kMaxMessage) return false;
    fcdr::FastBuffer buffer(reinterpret_cast<char*>(payload->data), payload->max_size);
    fcdr::Cdr cdr(buffer, fcdr::Cdr::LITTLE_ENDIANNESS, fcdr::Cdr::DDS_CDR);
    payload->encapsulation = CDR_LE;
    try {
      cdr.serialize_encapsulation();
      cdr << msg->id << msg->message;
    } catch (const std::exception&) {
      return false;
    }
    payload->length = static_cast<std::uint32_t>(cdr.getSerializedDataLength());
    return true;
  }

  bool deserialize(frtps::SerializedPayload_t* payload, void* data) override {
    auto* msg = static_cast<Msg*>(data);
    fcdr::FastBuffer buffer(reinterpret_cast<char*>(payload->data), payload->length);
    fcdr::Cdr cdr(buffer, fcdr::Cdr::DEFAULT_ENDIAN, fcdr::Cdr::DDS_CDR);
    try {
      cdr.read_encapsulation();
      cdr >> msg->id >> msg->message;
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }

  std::function<std::uint32_t()> getSerializedSizeProvider(void* data) override {
    const auto* msg = static_cast<const Msg*>(data);
    return
        [size = msg->message.size()]() { return static_cast<std::uint32_t>(4 + 4 + 4 + size + 1); };
  }

  void* createData() override { return new Msg(); }
  void deleteData(void* data) override { delete static_cast<Msg*>(data); }

  bool getKey(void* data, frtps::InstanceHandle_t* handle, bool) override {
    const auto id = static_cast<std::uint32_t>(static_cast<const Msg*>(data)->id);
    for (int i = 0; i < 16; ++i) handle->value[i] = 0;
    for (int i = 0; i < 4; ++i) {
      handle->value[i] = static_cast<frtps::octet>(id >> (24 - 8 * i));
    }
    return true;
  }
};

class WriterPrinter : public fdds::DataWriterListener {
 public:
  void on_publication_matched(fdds::DataWriter*,
                              const fdds::PublicationMatchedStatus& status) override {
    matched = status.current_count;
    say("matched writer count " + std::to_string(status.current_count));
  }
  void on_offered_incompatible_qos(fdds::DataWriter*,
                                   const fdds::OfferedIncompatibleQosStatus& status) override {
    say("writer incompatible qos " + std::to_string(status.last_policy_id));
  }

  std::atomic<int> matched{0};
};

class ReaderPrinter : public fdds::DataReaderListener {
 public:
  explicit ReaderPrinter(bool lines) : lines_(lines) {}

  void on_subscription_matched(fdds::DataReader*,
                               const fdds::SubscriptionMatchedStatus& status) override {
    say("matched reader count " + std::to_string(status.current_count));
  }
  void on_requested_incompatible_qos(fdds::DataReader*,
                                     const fdds::RequestedIncompatibleQosStatus& status) override {
    say("reader incompatible qos " + std::to_string(status.last_policy_id));
  }
  // Every sample the reader holds, in the order it hands them out.
  void on_data_available(fdds::DataReader* reader) override {
    Msg msg;
    fdds::SampleInfo info;
    while (reader->take_next_sample(&msg, &info) ==
           eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
      if (!info.valid_data) continue;
      say(lines_ ? "recv id=" + std::to_string(msg.id) + " message=" + msg.message
                 : "sample id " + std::to_string(msg.id) + " message " + msg.message);
    }
  }

 private:
  bool lines_;
};

// Every id is an instance of its own, and the product's default bound is 10 instances.
constexpr std::int32_t kMaxInstances = 1000;
constexpr std::int32_t kMaxSamplesPerInstance = 16;

struct Options {
  long domain = 0;
  long seconds = 30;
  std::string writer_topic;
  std::string reader_topic;
  bool best_effort = false;
  long write = -1;  // samples to write; negative: none, the writer only matches
  long wait_readers = 1;
  long settle_ms = 500;
  long interval_ms = 10;
  long keys = 0;  // ids cycle over 1..keys; 0: sample n has id n
  bool lines = false;
};

long* number_option(Options& options, const char* name) {
  const std::pair<const char*, long*> fields[] = {
      {"--domain", &options.domain},       {"--seconds", &options.seconds},
      {"--write", &options.write},         {"--wait-readers", &options.wait_readers},
      {"--settle-ms", &options.settle_ms}, {"--interval-ms", &options.interval_ms},
      {"--keys", &options.keys},
  };
  for (const auto& [field_name, field] : fields) {
    if (std::strcmp(name, field_name) == 0) return field;
  }
  return nullptr;
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* name = argv[i];
    if (std::strcmp(name, "--best-effort") == 0) {
      options.best_effort = true;
      continue;
    }
    if (std::strcmp(name, "--lines") == 0) {
      options.lines = true;
      continue;
    }
    if (i + 1 == argc || *argv[i + 1] == '\0') return false;
    const char* text = argv[++i];
    if (std::strcmp(name, "--writer") == 0) {
      options.writer_topic = text;
      continue;
    }
    if (std::strcmp(name, "--reader") == 0) {
      options.reader_topic = text;
      continue;
    }
    long* field = number_option(options, name);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (field == nullptr || *end != '\0' || value < 0) return false;
    *field = value;
  }
  // Writing needs a writer, and each id an instance the endpoints can hold.
  return options.write < 0 || (!options.writer_topic.empty() && options.write <= kMaxInstances);
}

int fail(const char* text) {
  std::fprintf(stderr, "fastdds_endpoint_peer: %s\n", text);
  return 1;
}

// Both endpoints alike: keeping all replaces nothing, and XCDR1 is set rather than left to the
// product's default. With --keys an instance gets several samples (ten for the example's 100
// over 10 keys), and the product wants room for every instance at its limit.
template <typename EndpointQos>
void set_endpoint_qos(EndpointQos& qos, fdds::DataRepresentationQosPolicy& representation,
                      bool best_effort) {
  qos.reliability().kind =
      best_effort ? fdds::BEST_EFFORT_RELIABILITY_QOS : fdds::RELIABLE_RELIABILITY_QOS;
  qos.durability().kind = fdds::VOLATILE_DURABILITY_QOS;
  qos.history().kind = fdds::KEEP_ALL_HISTORY_QOS;
  qos.resource_limits().max_instances = kMaxInstances;
  qos.resource_limits().max_samples_per_instance = kMaxSamplesPerInstance;
  qos.resource_limits().max_samples = kMaxSamplesPerInstance * kMaxInstances;
  representation.m_value.assign(1, fdds::XCDR_DATA_REPRESENTATION);
}

// The writer's samples: due once the readers matched and the settling time passed.
class Sending {
 public:
  Sending(fdds::DataWriter* writer, const Options& options) : writer_(writer), options_(options) {}

  // Writes the sample that is due, if any; false when a write failed.
  bool send_due(int matched, long now) {
    if (writer_ == nullptr || options_.write < 0) return true;
    if (next_at_ < 0) {
      if (matched < options_.wait_readers) return true;
      next_at_ = now + options_.settle_ms;
    }
    if (written_ < options_.write && now >= next_at_) {
      const long n = written_ + 1;
      Msg msg;
      msg.id = static_cast<std::int32_t>(options_.keys > 0 ? (n - 1) % options_.keys + 1 : n);
      msg.message = "msg-" + std::to_string(n);
      if (!writer_->write(&msg)) {
        fail(("cannot write sample " + std::to_string(n)).c_str());
        return false;
      }
      ++written_;
      next_at_ = now + options_.interval_ms;
      if (options_.lines) say("sent id=" + std::to_string(msg.id) + " message=" + msg.message);
    }
    if (written_ == options_.write && !said_) {
      said_ = true;
      say("sent " + std::to_string(written_));
    }
    return true;
  }

  // How long the main loop may wait before the next sample is due, at most `period`.
  long wait_ms(long period, long now) const {
    if (writer_ == nullptr || next_at_ < 0 || written_ >= options_.write) return period;
    return std::max(0L, std::min(period, next_at_ - now));
  }

 private:
  fdds::DataWriter* writer_;
  const Options& options_;
  long written_ = 0;
  long next_at_ = -1;  // negative until the readers matched
  bool said_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: fastdds_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] "
        "[--reader TOPIC] [--best-effort] [--write N] [--wait-readers R] [--settle-ms S] "
        "[--interval-ms I] [--keys K] [--lines]\n",
        stderr);
    return 1;
  }
  const sigset_t stop = block_stop_signals();
  const fdds::DomainParticipantQos qos = fastdds_peer::udp_only_qos();

  auto* factory = fdds::DomainParticipantFactory::get_instance();
  fdds::DomainParticipant* participant =
      factory->create_participant(static_cast<fdds::DomainId_t>(options.domain), qos);
  if (participant == nullptr) return fail("cannot create the participant");
  say("ready " + prefix_text(participant->guid().guidPrefix));

  fdds::TypeSupport type(new MsgType());
  WriterPrinter writer_printer;
  ReaderPrinter reader_printer(options.lines);
  int status = 0;
  fdds::Topic* writer_topic = nullptr;
  fdds::DataWriter* writer = nullptr;
  if (type.register_type(participant) != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
    status = fail("cannot register the type");
  }
  if (status == 0 && !options.writer_topic.empty()) {
    fdds::Topic* topic = writer_topic = participant->create_topic(
        options.writer_topic, type.get_type_name(), fdds::TOPIC_QOS_DEFAULT);
    fdds::Publisher* publisher = participant->create_publisher(fdds::PUBLISHER_QOS_DEFAULT);
    fdds::DataWriterQos writer_qos = fdds::DATAWRITER_QOS_DEFAULT;
    set_endpoint_qos(writer_qos, writer_qos.representation(), options.best_effort);
    if (topic == nullptr || publisher == nullptr ||
        (writer = publisher->create_datawriter(topic, writer_qos, &writer_printer)) == nullptr) {
      status = fail("cannot create the writer");
    }
  }
  if (status == 0 && !options.reader_topic.empty()) {
    // One topic object per name: a second create of the same name fails.
    fdds::Topic* topic = options.reader_topic == options.writer_topic
                             ? writer_topic
                             : participant->create_topic(options.reader_topic, type.get_type_name(),
                                                         fdds::TOPIC_QOS_DEFAULT);
    fdds::Subscriber* subscriber = participant->create_subscriber(fdds::SUBSCRIBER_QOS_DEFAULT);
    fdds::DataReaderQos reader_qos = fdds::DATAREADER_QOS_DEFAULT;
    set_endpoint_qos(reader_qos, reader_qos.type_consistency().representation, options.best_effort);
    if (topic == nullptr || subscriber == nullptr ||
        subscriber->create_datareader(topic, reader_qos, &reader_printer) == nullptr) {
      status = fail("cannot create the reader");
    }
  }

  // The listeners print what happens; this loop only paces the writes and waits for the end.
  constexpr long kPeriodMs = 20;
  Sending sending(writer, options);
  const long deadline = now_ms() + options.seconds * 1000;
  for (long now = now_ms(); status == 0 && now < deadline; now = now_ms()) {
    if (!sending.send_due(writer_printer.matched, now)) {
      status = 1;
      break;
    }
    const long wait = std::min(sending.wait_ms(kPeriodMs, now_ms()), deadline - now);
    const timespec period{0, wait * 1000 * 1000};
    if (sigtimedwait(&stop, nullptr, &period) > 0) break;
  }
  participant->delete_contained_entities();
  factory->delete_participant(participant);
  if (status == 0) say("bye");
  return status;
}
