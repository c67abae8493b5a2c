// A Fast DDS participant with a writer and/or a reader of interop::Msg, for the endpoint
// discovery interoperation test (scripts/interop_endpoints.sh). Its listeners print, one line per
// event, flushed at once:
//   ready <own prefix>
//   matched writer count <n>
//   matched reader count <n>
//   writer|reader incompatible qos <policy id>
//   bye
// Reliable endpoints, UDPv4 only. Ends on SIGTERM or SIGINT, or after the given time.
//
//   fastdds_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC]

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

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
    say("matched writer count " + std::to_string(status.current_count));
  }
  void on_offered_incompatible_qos(fdds::DataWriter*,
                                   const fdds::OfferedIncompatibleQosStatus& status) override {
    say("writer incompatible qos " + std::to_string(status.last_policy_id));
  }
};

class ReaderPrinter : public fdds::DataReaderListener {
 public:
  void on_subscription_matched(fdds::DataReader*,
                               const fdds::SubscriptionMatchedStatus& status) override {
    say("matched reader count " + std::to_string(status.current_count));
  }
  void on_requested_incompatible_qos(fdds::DataReader*,
                                     const fdds::RequestedIncompatibleQosStatus& status) override {
    say("reader incompatible qos " + std::to_string(status.last_policy_id));
  }
};

struct Options {
  long domain = 0;
  long seconds = 30;
  std::string writer_topic;
  std::string reader_topic;
};

bool parse_options(int argc, char** argv, Options& options) {
  if (argc % 2 != 1) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* name = argv[i];
    const char* text = argv[i + 1];
    if (*text == '\0') return false;
    if (std::strcmp(name, "--writer") == 0) {
      options.writer_topic = text;
      continue;
    }
    if (std::strcmp(name, "--reader") == 0) {
      options.reader_topic = text;
      continue;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0) return false;
    if (std::strcmp(name, "--domain") == 0) {
      options.domain = value;
    } else if (std::strcmp(name, "--seconds") == 0) {
      options.seconds = value;
    } else {
      return false;
    }
  }
  return true;
}

int fail(const char* text) {
  std::fprintf(stderr, "fastdds_endpoint_peer: %s\n", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: fastdds_endpoint_peer [--domain N] [--seconds N] [--writer TOPIC] "
        "[--reader TOPIC]\n",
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
  ReaderPrinter reader_printer;
  int status = 0;
  fdds::Topic* writer_topic = nullptr;
  if (type.register_type(participant) != eprosima::fastrtps::types::ReturnCode_t::RETCODE_OK) {
    status = fail("cannot register the type");
  }
  if (status == 0 && !options.writer_topic.empty()) {
    fdds::Topic* topic = writer_topic = participant->create_topic(
        options.writer_topic, type.get_type_name(), fdds::TOPIC_QOS_DEFAULT);
    fdds::Publisher* publisher = participant->create_publisher(fdds::PUBLISHER_QOS_DEFAULT);
    fdds::DataWriterQos writer_qos = fdds::DATAWRITER_QOS_DEFAULT;
    writer_qos.reliability().kind = fdds::RELIABLE_RELIABILITY_QOS;
    writer_qos.durability().kind = fdds::VOLATILE_DURABILITY_QOS;
    if (topic == nullptr || publisher == nullptr ||
        publisher->create_datawriter(topic, writer_qos, &writer_printer) == nullptr) {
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
    reader_qos.reliability().kind = fdds::RELIABLE_RELIABILITY_QOS;
    reader_qos.durability().kind = fdds::VOLATILE_DURABILITY_QOS;
    if (topic == nullptr || subscriber == nullptr ||
        subscriber->create_datareader(topic, reader_qos, &reader_printer) == nullptr) {
      status = fail("cannot create the reader");
    }
  }

  if (status == 0) {
    timespec wait{options.seconds, 0};
    while (sigtimedwait(&stop, nullptr, &wait) < 0 && errno == EINTR) {
    }
  }
  participant->delete_contained_entities();
  factory->delete_participant(participant);
  if (status == 0) say("bye");
  return status;
}
