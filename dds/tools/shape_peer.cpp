// One participant with a data writer or a data reader of the shape type (interop/shape.idl), as
// a process, for the instance-state and content-filter interoperation tests
// (scripts/interop_instances.sh, scripts/interop_filter.sh). The same options and lines as the
// other products' shape peers, flushed at once:
//   ready
//   matched writer count <n> | matched reader count <n>
//   wrote <color> x <x>  |  disposed <color>  |  unregistered <color>  |  done     (writer)
//   sample <color> x <x> y <y> size <s>                                          (reader)
//   available <n>       (reader: DATA_AVAILABLE raised n times so far, printed as n grows)
//   state <color> disposed  |  state <color> no_writers   (reader: an instance taken in that
//                                                           state, once per change; color ?
//                                                           for an instance known by its key
//                                                           hash alone)
//   acked 1 | acked 0   (writer, with --acked-ms: whether every reader acknowledged all)
//   bye
//
//   shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader TOPIC) [--xcdr1 | --xcdr2]
//              [--colors C1,C2,...] [--dispose C,...] [--unregister C,...] [--settle-ms MS]
//              [--first-x X] [--acked-ms MS] [--filter EXPR [--params P1,P2,...]]
//
// Reliable, keeping all, volatile; XCDR2 unless --xcdr1. The writer, once it matched a reader,
// waits --settle-ms (500), writes color i (0-based) with x = X + i (X from --first-x, 1), y = 2x,
// shapesize 30 and no payload, disposes each --dispose color, unregisters each --unregister
// color (it does not dispose on unregistering), prints "done", with --acked-ms waits that long
// at most for the acknowledgements, and stays until --seconds (30) or a signal.
// The reader with --filter reads a content-filtered topic of the topic, with that expression and
// the --params texts. --type-object (the Fast DDS peer's) exits with 2.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_listener.hpp"
#include "dcps/subscription/sample_info.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/sample_state.hpp"
#include "peer_type.hpp"
#include "stop_signals.h"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/dynamic_value.hpp"

namespace {

namespace xt = zorvane::xtypes;
namespace infra = zorvane::infrastructure;
namespace qos = zorvane::infrastructure::qos;
using zorvane::dcps::domain::DomainParticipantFactory;
using V = xt::DynamicValue;
using VK = xt::DynamicValueKind;

struct Options {
  std::int32_t domain = 0;
  long seconds = 30;
  long settle_ms = 500;
  std::int32_t first_x = 1;
  long acked_ms = -1;  // negative: the writer does not wait for acknowledgements
  std::string writer_topic;
  std::string reader_topic;
  bool xcdr1 = false;
  std::vector<std::string> colors;
  std::vector<std::string> dispose;
  std::vector<std::string> unregister;
  std::optional<std::string> filter;
  std::vector<std::string> params;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto comma = text.find(',');
    out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// The options, or none for a usage error; exits with 2 for an option only another peer offers.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--xcdr1" || name == "--xcdr2") {
      o.xcdr1 = name == "--xcdr1";
      continue;
    }
    if (name == "--type-object") {
      std::fputs("shape_peer: --type-object is offered by the Fast DDS peer only\n", stderr);
      std::exit(2);
    }
    if (i + 1 == argc) return std::nullopt;
    const char* value = argv[++i];
    if (name == "--domain") {
      o.domain = std::atoi(value);
    } else if (name == "--seconds") {
      o.seconds = std::atol(value);
    } else if (name == "--settle-ms") {
      o.settle_ms = std::atol(value);
    } else if (name == "--first-x") {
      o.first_x = std::atoi(value);
    } else if (name == "--acked-ms") {
      o.acked_ms = std::atol(value);
    } else if (name == "--writer") {
      o.writer_topic = value;
    } else if (name == "--reader") {
      o.reader_topic = value;
    } else if (name == "--colors") {
      o.colors = split(value);
    } else if (name == "--dispose") {
      o.dispose = split(value);
    } else if (name == "--unregister") {
      o.unregister = split(value);
    } else if (name == "--filter") {
      o.filter = value;
    } else if (name == "--params") {
      o.params = split(value);
    } else {
      return std::nullopt;
    }
  }
  if (o.writer_topic.empty() == o.reader_topic.empty()) return std::nullopt;
  return o;
}

xt::TypeObject shape_type_object() {
  xt::CompleteStructType type;
  type.struct_flags.value = 1;  // appendable, in the library's own flag convention
  type.header.detail.type_name = "ShapeType";
  using Kind = xt::TypeIdentifier::Kind;
  type.add_member(discovery_peer::struct_member(0, "color", xt::TypeIdentifier::string8_small(128),
                                                xt::MemberFlag::kKey));
  type.add_member(discovery_peer::struct_member(1, "x", xt::TypeIdentifier(Kind::Int32), 0));
  type.add_member(discovery_peer::struct_member(2, "y", xt::TypeIdentifier(Kind::Int32), 0));
  type.add_member(
      discovery_peer::struct_member(3, "shapesize", xt::TypeIdentifier(Kind::Int32), 0));
  type.add_member(discovery_peer::struct_member(
      4, "additional_payload_size",
      xt::TypeIdentifier::plain_sequence_small(xt::PlainCollectionHeader{}, 0,
                                               xt::TypeIdentifier(Kind::Byte)),
      0));
  return xt::TypeObject{xt::CompleteTypeObject(std::move(type))};
}

// A written shape; without `x`, only the key, for a dispose or an unregistration.
xt::DynamicData shape(const xt::DynamicTypeSupport& support, const std::string& color,
                      std::optional<std::int32_t> x = std::nullopt) {
  xt::DynamicData sample(support);
  (void)sample.set_value("color", V::make<VK::String>(color));
  (void)sample.set_value("x", V::make<VK::Int32>(x.value_or(0)));
  (void)sample.set_value("y", V::make<VK::Int32>(2 * x.value_or(0)));
  (void)sample.set_value("shapesize", V::make<VK::Int32>(x ? 30 : 0));
  return sample;
}

template <class EndpointQos>
EndpointQos endpoint_qos(bool xcdr1) {
  EndpointQos q;
  q.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  q.history.kind = qos::HistoryQosPolicyKind::keep_all();
  q.durability.kind = qos::DurabilityQosPolicyKind::Volatile;
  q.data_representation.value = {xcdr1 ? qos::DataRepresentationId::XcdrDataRepresentation
                                       : qos::DataRepresentationId::Xcdr2DataRepresentation};
  return q;
}

int fail(const std::string& what, const infra::DdsError& error) {
  std::fprintf(stderr, "shape_peer: %s: %s\n", what.c_str(), error.to_string().c_str());
  return 1;
}

struct Peer {
  Options options;
  std::shared_ptr<zorvane::dcps::domain::DomainParticipant> participant;
  std::shared_ptr<const xt::DynamicTypeSupport> support;
  std::shared_ptr<zorvane::dcps::topic::Topic> topic;
};

// Serializes the sample as the writer's representation asks.
std::optional<std::vector<std::uint8_t>> bytes_of(const Peer& peer, const xt::DynamicData& sample) {
  const xt::RepresentationRequest request =
      peer.options.xcdr1 ? xt::RepresentationRequest{xt::RepresentationRequest::kXcdr1, 0}
                         : xt::RepresentationRequest{xt::RepresentationRequest::kXcdr2Delimited, 1};
  auto bytes = peer.support->serialize(infra::AnyValueRef(sample), &request);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

bool stopped(const sigset_t& stop, long ms) {
  const timespec period{ms / 1000, (ms % 1000) * 1000 * 1000};
  return sigtimedwait(&stop, nullptr, &period) > 0;
}

int run_writer(Peer& peer, const sigset_t& stop, std::chrono::steady_clock::time_point deadline) {
  auto publisher =
      peer.participant->create_publisher(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
  if (!publisher) return fail("publisher", publisher.error());
  auto q = endpoint_qos<qos::DataWriterQos>(peer.options.xcdr1);
  q.writer_data_lifecycle.autodispose_unregistered_instances = false;
  q.reliability.max_blocking_time = {5, 0};
  auto writer = (*publisher)
                    ->create_datawriter_with_type(peer.topic, peer.support, q, nullptr,
                                                  infra::STATUS_MASK_NONE);
  if (!writer) return fail("writer", writer.error());
  std::int32_t count = -1;
  std::optional<std::chrono::steady_clock::time_point> write_at;
  bool written = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto matched = (*writer)->get_publication_matched_status();
        matched && matched->current_count != count) {
      count = matched->current_count;
      say("matched writer count " + std::to_string(count));
      if (count > 0 && !write_at) {
        write_at =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(peer.options.settle_ms);
      }
    }
    if (!written && write_at && std::chrono::steady_clock::now() >= *write_at) {
      written = true;
      for (std::size_t i = 0; i < peer.options.colors.size(); ++i) {
        const auto x = peer.options.first_x + static_cast<std::int32_t>(i);
        const auto& color = peer.options.colors[i];
        auto done = (*writer)->write(shape(*peer.support, color, x), zorvane::types::HANDLE_NIL);
        if (!done) return fail("write " + color, done.error());
        say("wrote " + color + " x " + std::to_string(x));
      }
      for (const auto& color : peer.options.dispose) {
        auto bytes = bytes_of(peer, shape(*peer.support, color));
        if (!bytes) return 1;
        if (auto done = (*writer)->dispose(*bytes); !done)
          return fail("dispose " + color, done.error());
        say("disposed " + color);
      }
      for (const auto& color : peer.options.unregister) {
        auto bytes = bytes_of(peer, shape(*peer.support, color));
        if (!bytes) return 1;
        if (auto done = (*writer)->unregister_instance(*bytes); !done) {
          return fail("unregister " + color, done.error());
        }
        say("unregistered " + color);
      }
      say("done");
      if (peer.options.acked_ms >= 0) {
        const auto ms = peer.options.acked_ms;
        const infra::Duration wait{static_cast<std::int32_t>(ms / 1000),
                                   static_cast<std::uint32_t>(ms % 1000 * 1'000'000)};
        say(std::string("acked ") + ((*writer)->wait_for_acknowledgments(wait) ? "1" : "0"));
      }
    }
    if (stopped(stop, 20)) break;
  }
  return 0;
}

std::string color_of(const xt::DynamicData& sample) {
  const auto* value = sample.get_value("color");
  return value ? value->as_string().value_or("") : "";
}

std::int32_t int_of(const xt::DynamicData& sample, const char* name) {
  const auto* value = sample.get_value(name);
  return value ? value->as_i32().value_or(0) : 0;
}

// Counts DATA_AVAILABLE as raised; the main loop prints the count.
class AvailableCounter final : public zorvane::dcps::subscription::DataReaderListener {
 public:
  void on_data_available(zorvane::dcps::subscription::DataReader&) override { ++raised; }
  std::atomic<long> raised{0};
};

int run_reader(Peer& peer, const sigset_t& stop, std::chrono::steady_clock::time_point deadline) {
  auto subscriber =
      peer.participant->create_subscriber(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
  if (!subscriber) return fail("subscriber", subscriber.error());
  auto available = std::make_shared<AvailableCounter>();
  std::shared_ptr<zorvane::dcps::topic::TopicDescription> description = peer.topic;
  if (peer.options.filter) {
    auto filtered = peer.participant->create_contentfilteredtopic(
        peer.topic->get_name() + "_filtered", peer.topic, *peer.options.filter,
        peer.options.params);
    if (!filtered) return fail("content-filtered topic", filtered.error());
    description = *filtered;
  }
  auto reader = (*subscriber)
                    ->create_datareader(description, peer.support,
                                        endpoint_qos<qos::DataReaderQos>(peer.options.xcdr1),
                                        available, infra::STATUS_MASK_NONE);
  if (!reader) return fail("reader", reader.error());
  std::int32_t count = -1;
  long available_said = 0;
  // The last state printed per color: each change is printed once. The color of each instance
  // taken: the reader may let go of an instance once its last sample without writers is taken.
  std::map<std::string, std::string> printed;
  std::map<zorvane::types::InstanceHandle, std::string> colors;
  const std::vector<std::uint32_t> any{0xffff};
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto matched = (*reader)->get_subscription_matched_status();
        matched && matched->current_count != count) {
      count = matched->current_count;
      say("matched reader count " + std::to_string(count));
    }
    if (const long raised = available->raised; raised != available_said) {
      available_said = raised;
      say("available " + std::to_string(raised));
    }
    auto taken = (*reader)->take_filtered(16, zorvane::types::HANDLE_NIL, any, any, any, nullptr,
                                          false, false, true);
    for (const auto& sample : taken ? *taken : std::vector<zorvane::dcps::subscription::Sample>{}) {
      std::string color;
      if (sample.info.valid_data) {
        auto value = sample.decode<xt::DynamicData>();
        if (!value) continue;
        color = color_of(*value);
        say("sample " + color + " x " + std::to_string(int_of(*value, "x")) + " y " +
            std::to_string(int_of(*value, "y")) + " size " +
            std::to_string(int_of(*value, "shapesize")));
      } else if (auto known = colors.find(sample.info.instance_handle); known != colors.end()) {
        color = known->second;
      } else if (auto key = (*reader)->get_key_value(sample.info.instance_handle); key) {
        // An instance first heard of through its dispose or unregistration.
        auto holder = peer.support->deserialize_key(key->view());
        if (holder) color = color_of(*holder->get<xt::DynamicData>());
      }
      // A dispose or unregistration that carried only the hash of a key too long to be its own
      // hash names an instance this reader cannot name.
      if (color.empty()) color = "?";
      colors[sample.info.instance_handle] = color;
      std::string state = "alive";
      if (sample.info.instance_state ==
          infra::InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
        state = "disposed";
      } else if (sample.info.instance_state ==
                 infra::InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE) {
        state = "no_writers";
      }
      auto& last = printed.try_emplace(color, "alive").first->second;
      if (last == state) continue;
      last = state;
      if (state != "alive") say("state " + color + " " + state);
    }
    if (stopped(stop, 20)) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = parse(argc, argv);
  if (!options) {
    std::fputs(
        "usage: shape_peer [--domain N] [--seconds S] (--writer TOPIC | --reader TOPIC) "
        "[--xcdr1 | --xcdr2] [--colors C,...] [--dispose C,...] [--unregister C,...] "
        "[--settle-ms MS] [--first-x X] [--acked-ms MS]\n",
        stderr);
    return 1;
  }
  // Only the main loop's sigtimedwait takes the stop signals: blocked before any thread.
  const sigset_t stop = block_stop_signals();

  Peer peer;
  peer.options = std::move(*options);
  const auto& factory = DomainParticipantFactory::get_instance();
  auto participant = factory->create_participant(peer.options.domain, std::nullopt, nullptr,
                                                 infra::STATUS_MASK_NONE);
  if (!participant) return fail("participant", participant.error());
  peer.participant = *participant;
  auto support = peer.participant->create_dynamic_type_support(shape_type_object());
  if (!support) return fail("type", support.error());
  peer.support = std::make_shared<const xt::DynamicTypeSupport>(std::move(*support));
  const std::string& name =
      peer.options.writer_topic.empty() ? peer.options.reader_topic : peer.options.writer_topic;
  auto topic = peer.participant->create_topic_dynamic(name, peer.support, std::nullopt, nullptr,
                                                      infra::STATUS_MASK_NONE);
  if (!topic) return fail("topic", topic.error());
  peer.topic = *topic;
  say("ready");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(peer.options.seconds);
  const int status = peer.options.writer_topic.empty() ? run_reader(peer, stop, deadline)
                                                       : run_writer(peer, stop, deadline);
  (void)peer.participant->delete_contained_entities();
  (void)factory->delete_participant(peer.participant);
  peer.participant->release_handle();
  if (status == 0) say("bye");
  return status;
}
