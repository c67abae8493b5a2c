// A Fast DDS participant with a writer or a reader of the interoperation suite's ShapeType, for
// the instance-state and type-object interoperation tests (scripts/interop_typeobject.sh). The
// same options and lines as the other shape peers, one line per event, flushed at once:
//   ready
//   matched writer count <n> | matched reader count <n>
//   wrote <color> x <x> | disposed <color> | unregistered <color> | done       (writer)
//   acked 1 | acked 0     (writer, with --acked-ms: whether every reader acknowledged all)
//   sample <color> x <x> y <y> size <s> | state <color> disposed|no_writers   (reader)
//   bye
// Reliable, KEEP_ALL, volatile endpoints, UDPv4 only, classic CDR (the product writes no XCDR2,
// so --xcdr2 is refused). The writer, once matched with a reader, waits --settle-ms (500), writes
// for the i-th color (0-based) x = X + i (X from --first-x, 1), y = 2 x, shapesize 30 and no
// payload, then disposes and then unregisters the instances named, prints "done", with
// --acked-ms waits that long at most for the acknowledgements, and waits for the end.
// Unregistering does not dispose. With --type-object the type's type objects are registered and
// announced, and the participant runs the type lookup service. With --filter the reader reads a
// content-filtered topic of the product's SQL filter with that expression and the --params
// (%0, %1, ...); the filter finds the type's members through its type objects, which are then
// registered (announced only with --type-object): without them it makes no filter.
//
//   fastdds_shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader TOPIC)
//                      [--xcdr1 | --xcdr2] [--colors C1,C2,...] [--dispose C,...]
//                      [--unregister C,...] [--settle-ms MS] [--type-object] [--first-x X]
//                      [--acked-ms MS] [--filter EXPR [--params P1,P2,...]]

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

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
#include <fastdds/dds/topic/ContentFilteredTopic.hpp>
#include <fastdds/dds/topic/Topic.hpp>
#include <fastdds/dds/topic/TypeSupport.hpp>

#include "fastdds_peer_common.hpp"
#include "fastdds_shape_type.hpp"
#include "stop_signals.h"

namespace {

namespace fdds = eprosima::fastdds::dds;
namespace frtps = eprosima::fastrtps::rtps;
using eprosima::fastrtps::types::ReturnCode_t;
using fastdds_peer::now_ms;
using fastdds_peer::say;
using fastdds_shape::Shape;

class WriterPrinter : public fdds::DataWriterListener {
 public:
  void on_publication_matched(fdds::DataWriter*,
                              const fdds::PublicationMatchedStatus& status) override {
    matched = status.current_count;
    say("matched writer count " + std::to_string(status.current_count));
  }

  std::atomic<int> matched{0};
};

class ReaderPrinter : public fdds::DataReaderListener {
 public:
  void on_subscription_matched(fdds::DataReader*,
                               const fdds::SubscriptionMatchedStatus& status) override {
    say("matched reader count " + std::to_string(status.current_count));
  }

  void on_data_available(fdds::DataReader* reader) override {
    Shape shape;
    fdds::SampleInfo info;
    while (reader->take_next_sample(&shape, &info) == ReturnCode_t::RETCODE_OK) {
      if (info.valid_data) {
        colors_[info.instance_handle] = shape.color;
        say("sample " + shape.color + " x " + std::to_string(shape.x) + " y " +
            std::to_string(shape.y) + " size " + std::to_string(shape.shapesize));
      } else if (info.instance_state == fdds::NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
        say("state " + color_of(reader, info.instance_handle) + " disposed");
      } else if (info.instance_state == fdds::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
        say("state " + color_of(reader, info.instance_handle) + " no_writers");
      }
    }
  }

 private:
  // The color of an instance: from its samples, else from the reader's key of the instance.
  std::string color_of(fdds::DataReader* reader, const fdds::InstanceHandle_t& handle) {
    if (const auto known = colors_.find(handle); known != colors_.end()) return known->second;
    Shape key;
    if (reader->get_key_value(&key, handle) == ReturnCode_t::RETCODE_OK && !key.color.empty()) {
      return key.color;
    }
    return "?";
  }

  std::map<fdds::InstanceHandle_t, std::string> colors_;  // only the listener's thread
};

struct Options {
  long domain = 0;
  long seconds = 30;
  std::string writer_topic;
  std::string reader_topic;
  std::vector<std::string> colors{"BLUE"};
  std::vector<std::string> dispose;
  std::vector<std::string> unregister;
  long settle_ms = 500;
  long first_x = 1;
  long acked_ms = -1;  // negative: the writer does not wait for acknowledgements
  std::string filter;
  std::vector<std::string> params;
  bool type_object = false;
  bool xcdr2 = false;
};

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--type-object" || name == "--xcdr1" || name == "--xcdr2") {
      options.type_object = options.type_object || name == "--type-object";
      options.xcdr2 = options.xcdr2 || name == "--xcdr2";
      continue;
    }
    if (i + 1 == argc || *argv[i + 1] == '\0') return false;
    const std::string text = argv[++i];
    if (name == "--writer" || name == "--reader") {
      (name == "--writer" ? options.writer_topic : options.reader_topic) = text;
    } else if (name == "--filter") {
      options.filter = text;
    } else if (name == "--colors" || name == "--dispose" || name == "--unregister" ||
               name == "--params") {
      (name == "--colors"    ? options.colors
       : name == "--dispose" ? options.dispose
       : name == "--params"  ? options.params
                             : options.unregister) = split(text);
    } else if (name == "--domain" || name == "--seconds" || name == "--settle-ms" ||
               name == "--first-x" || name == "--acked-ms") {
      char* end = nullptr;
      const long value = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || (value < 0 && name != "--first-x")) return false;
      (name == "--domain"     ? options.domain
       : name == "--seconds"  ? options.seconds
       : name == "--first-x"  ? options.first_x
       : name == "--acked-ms" ? options.acked_ms
                              : options.settle_ms) = value;
    } else {
      return false;
    }
  }
  // One endpoint, writer or reader; a filter only on a reader.
  return options.writer_topic.empty() != options.reader_topic.empty() &&
         (options.filter.empty() || !options.reader_topic.empty()) &&
         (options.params.empty() || !options.filter.empty());
}

int fail(const std::string& text) {
  std::fprintf(stderr, "fastdds_shape_peer: %s\n", text.c_str());
  return 1;
}

template <typename EndpointQos>
void set_endpoint_qos(EndpointQos& qos, fdds::DataRepresentationQosPolicy& representation) {
  qos.reliability().kind = fdds::RELIABLE_RELIABILITY_QOS;
  qos.durability().kind = fdds::VOLATILE_DURABILITY_QOS;
  qos.history().kind = fdds::KEEP_ALL_HISTORY_QOS;
  representation.m_value.assign(1, fdds::XCDR_DATA_REPRESENTATION);
}

// The writer's actions, all at once when due: samples, disposes, unregisters.
bool act(fdds::DataWriter* writer, const Options& options) {
  auto x = static_cast<std::int32_t>(options.first_x);
  for (const auto& color : options.colors) {
    Shape shape;
    shape.color = color;
    shape.x = x;
    shape.y = 2 * x;
    shape.shapesize = 30;
    if (!writer->write(&shape)) return fail("cannot write " + color);
    say("wrote " + color + " x " + std::to_string(x));
    ++x;
  }
  const std::pair<const std::vector<std::string>*, bool> steps[] = {{&options.dispose, true},
                                                                    {&options.unregister, false}};
  for (const auto& [colors, dispose] : steps) {
    for (const auto& color : *colors) {
      Shape key;
      key.color = color;
      const ReturnCode_t done = dispose ? writer->dispose(&key, fdds::HANDLE_NIL)
                                        : writer->unregister_instance(&key, fdds::HANDLE_NIL);
      if (done != ReturnCode_t::RETCODE_OK) {
        return fail(std::string("cannot ") + (dispose ? "dispose " : "unregister ") + color);
      }
      say((dispose ? "disposed " : "unregistered ") + color);
    }
  }
  say("done");
  if (options.acked_ms >= 0) {
    const eprosima::fastrtps::Duration_t wait(
        static_cast<std::int32_t>(options.acked_ms / 1000),
        static_cast<std::uint32_t>(options.acked_ms % 1000 * 1000 * 1000));
    say(std::string("acked ") +
        (writer->wait_for_acknowledgments(wait) == ReturnCode_t::RETCODE_OK ? "1" : "0"));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fputs(
        "usage: fastdds_shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader TOPIC) "
        "[--xcdr1 | --xcdr2] [--colors C1,C2,...] [--dispose C,...] [--unregister C,...] "
        "[--settle-ms MS] [--type-object] [--first-x X] [--acked-ms MS] "
        "[--filter EXPR [--params P1,P2,...]]\n",
        stderr);
    return 1;
  }
  if (options.xcdr2) {
    std::fputs("fastdds_shape_peer: --xcdr2: this product writes classic CDR only\n", stderr);
    return 2;
  }
  const sigset_t stop = block_stop_signals();
  fdds::DomainParticipantQos qos = fastdds_peer::udp_only_qos();
  if (options.type_object) {
    qos.wire_protocol().builtin.typelookup_config.use_client = true;
    qos.wire_protocol().builtin.typelookup_config.use_server = true;
  }

  auto* factory = fdds::DomainParticipantFactory::get_instance();
  fdds::DomainParticipant* participant =
      factory->create_participant(static_cast<fdds::DomainId_t>(options.domain), qos);
  if (participant == nullptr) return fail("cannot create the participant");
  say("ready");

  fdds::TypeSupport type(new fastdds_shape::ShapeTypeSupport(options.type_object));
  if (!options.filter.empty()) fastdds_shape::register_shape_type_objects();
  WriterPrinter writer_printer;
  ReaderPrinter reader_printer;
  int status = 0;
  fdds::DataWriter* writer = nullptr;
  const std::string& topic_name =
      options.writer_topic.empty() ? options.reader_topic : options.writer_topic;
  fdds::Topic* topic = nullptr;
  if (type.register_type(participant) != ReturnCode_t::RETCODE_OK ||
      (topic = participant->create_topic(topic_name, type.get_type_name(),
                                         fdds::TOPIC_QOS_DEFAULT)) == nullptr) {
    status = fail("cannot register the type");
  } else if (!options.writer_topic.empty()) {
    fdds::Publisher* publisher = participant->create_publisher(fdds::PUBLISHER_QOS_DEFAULT);
    fdds::DataWriterQos writer_qos = fdds::DATAWRITER_QOS_DEFAULT;
    set_endpoint_qos(writer_qos, writer_qos.representation());
    writer_qos.writer_data_lifecycle().autodispose_unregistered_instances = false;
    if (publisher == nullptr ||
        (writer = publisher->create_datawriter(topic, writer_qos, &writer_printer)) == nullptr) {
      status = fail("cannot create the writer");
    }
  } else {
    fdds::Subscriber* subscriber = participant->create_subscriber(fdds::SUBSCRIBER_QOS_DEFAULT);
    fdds::DataReaderQos reader_qos = fdds::DATAREADER_QOS_DEFAULT;
    set_endpoint_qos(reader_qos, reader_qos.type_consistency().representation);
    fdds::TopicDescription* read_from = topic;
    if (!options.filter.empty() &&
        (read_from = participant->create_contentfilteredtopic(
             topic_name + "_filtered", topic, options.filter, options.params)) == nullptr) {
      status = fail("cannot make the content-filtered topic \"" + options.filter + "\"");
    } else if (subscriber == nullptr ||
               subscriber->create_datareader(read_from, reader_qos, &reader_printer) == nullptr) {
      status = fail("cannot create the reader");
    }
  }

  // The listeners print what happens; this loop only starts the writer's actions and waits.
  constexpr long kPeriodMs = 20;
  const long deadline = now_ms() + options.seconds * 1000;
  long act_at = -1;  // negative until a reader matched
  bool acted = false;
  for (long now = now_ms(); status == 0 && now < deadline; now = now_ms()) {
    if (writer != nullptr && !acted) {
      if (act_at < 0 && writer_printer.matched > 0) act_at = now + options.settle_ms;
      if (act_at >= 0 && now >= act_at) {
        acted = true;
        if (!act(writer, options)) status = 1;
      }
    }
    const long wait = std::min(kPeriodMs, deadline - now);
    const timespec period{0, wait * 1000 * 1000};
    if (sigtimedwait(&stop, nullptr, &period) > 0) break;
  }
  participant->delete_contained_entities();
  factory->delete_participant(participant);
  if (status == 0) say("bye");
  return status;
}
