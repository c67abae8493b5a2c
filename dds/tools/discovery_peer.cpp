// One participant as a process, for discovery between processes and with other products
// (scripts/interop_discovery.sh). Prints one line per event, flushed at once:
//   ready <own prefix>
//   discovered <prefix> vendor <vendor id>
//   removed <prefix>
//   writer <guid> / reader <guid>                      (each local endpoint, once made)
//   matched writer|reader count <n> last <remote guid> (whenever a matched count changes)
//   endpoint discovered writer|reader <guid> topic <topic> type <type>
//   endpoint removed writer|reader <guid>
//   sample id <id> message <text>                      (each alive sample the reader receives)
//   sample id <id> size <n> ok|bad <offset>            (the same with --size)
//   sample undecodable <hex of its first 32 bytes>
//   sent <n>                                           (after the last sample of --write)
//   bye
// Prefixes are 24 hex digits, GUIDs 32, the vendor id 4. The endpoints are keyed, of type
// "interop::Msg", reliable unless --best-effort. Ends on SIGTERM or SIGINT, or after the given
// time, with a shut-down that sends the endpoint disposes and the farewell.
//
//   discovery_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC] [--best-effort]
//                  [--write N [--wait-readers R] [--settle-ms S] [--interval-ms I]
//                  [--window W]] [--size BYTES] [--type-bound B] [--lease-ms L]
//                  [--property NAME=VALUE]...
//
// With --write the writer, once it has matched R readers (1), waits S ms (500) and then writes
// samples 1..N of interop::Msg, "msg-<id>", one every I ms (10). With --window (reliable only)
// it also waits until no more than W written samples are unacknowledged, and drops the
// acknowledged ones from its history, so that a long run of large samples keeps its memory
// flat. With --size the messages are the id's text of that many letters (sized_message.h) and
// the reader prints the compact line that says whether each byte is right. Each --property
// goes into the participant's PropertyQosPolicy, in order ("zorvane.transport=tcp", a bind port).
//
// With --type-bound both endpoints announce interop::Msg by type information (its message
// bounded to B characters, 0 unbounded; see peer_type.hpp) and the participant answers type
// lookups for it; the reader insists on a type check, so it matches a writer whose type it
// does not hold only after fetching it. With --lease-ms the endpoints have AUTOMATIC liveliness
// with that lease, and the reader prints "liveliness alive <a> not_alive <n>" on each change.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/log.hpp"
#include "common/text_parse.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "peer_samples.hpp"
#include "peer_type.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "types/rtps_time.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_registry.hpp"

namespace {

namespace infra = zorvane::infrastructure;
namespace participant = zorvane::rtps::entities::participant;
namespace history = zorvane::rtps::entities::history;
using zorvane::rtps::dcps_bridge::DcpsBridge;
using zorvane::types::Guid;
using zorvane::types::GuidPrefix;
using zorvane::types::VendorId;

constexpr auto kPollPeriod = std::chrono::milliseconds(20);

// Written by the signal handler, read by the main loop: the self-pipe that ends the wait.
int g_stop_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

std::string hex(const std::uint8_t* bytes, std::size_t count) {
  return discovery_peer::hex({bytes, count});
}

std::string hex(const GuidPrefix& prefix) { return hex(prefix.data(), prefix.size()); }
std::string hex(const Guid& guid) {
  const auto bytes = guid.to_c_guid();
  return hex(bytes.data(), bytes.size());
}
std::string hex(const zorvane::types::InstanceHandle& handle) {
  return hex(handle.value.data(), handle.value.size());
}

// Lines made on the library's threads (discovery and status callbacks), printed by the main
// loop; bounded, so a flood of events cannot grow it without end.
class LineQueue {
 public:
  void push(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lines_.size() < kMaxLines) lines_.push_back(std::move(line));
  }
  std::deque<std::string> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  static constexpr std::size_t kMaxLines = 4096;
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "discovery_peer: %s\n", text.c_str());
  return 1;
}

struct Options {
  std::uint32_t domain = 0;
  std::uint32_t seconds = 30;
  std::optional<std::string> writer_topic;
  std::optional<std::string> reader_topic;
  bool best_effort = false;
  // The data mode of the writer.
  std::optional<std::uint32_t> write_count;
  std::uint32_t wait_readers = 1;
  std::uint32_t settle_ms = 500;
  std::uint32_t interval_ms = 10;
  std::uint32_t window = 0;  // 0: written samples are not held back for acknowledgements
  std::optional<std::uint32_t> size;
  // Announce the type (see peer_type.hpp); the reader then insists on checking it.
  std::optional<std::uint32_t> type_bound;
  // AUTOMATIC liveliness with this lease on both endpoints.
  std::optional<std::uint32_t> lease_ms;
  std::vector<std::pair<std::string, std::string>> properties;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--best-effort") {
      options.best_effort = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    if (name == "--writer" || name == "--reader") {
      auto& topic = name == "--writer" ? options.writer_topic : options.reader_topic;
      if (topic || *argv[i + 1] == '\0') return std::nullopt;
      topic = argv[++i];
      continue;
    }
    if (name == "--property") {
      const std::string_view text = argv[++i];
      const auto equals = text.find('=');
      if (equals == std::string_view::npos || equals == 0) return std::nullopt;
      options.properties.emplace_back(std::string(text.substr(0, equals)),
                                      std::string(text.substr(equals + 1)));
      continue;
    }
    const auto value = zorvane::common::parse_decimal<std::uint32_t>(argv[++i]);
    if (!value) return std::nullopt;
    if (name == "--domain") {
      options.domain = *value;
    } else if (name == "--seconds") {
      options.seconds = *value;
    } else if (name == "--write") {
      options.write_count = *value;
    } else if (name == "--wait-readers") {
      options.wait_readers = *value;
    } else if (name == "--settle-ms") {
      options.settle_ms = *value;
    } else if (name == "--interval-ms") {
      options.interval_ms = *value;
    } else if (name == "--window") {
      options.window = *value;
    } else if (name == "--size") {
      options.size = *value;
    } else if (name == "--type-bound") {
      options.type_bound = *value;
    } else if (name == "--lease-ms") {
      options.lease_ms = *value;
    } else {
      return std::nullopt;
    }
  }
  // Samples need a writer to go through.
  if (options.write_count && !options.writer_topic) return std::nullopt;
  // The window counts acknowledgements, which only a reliable writer gets.
  if (options.window != 0 && options.best_effort) return std::nullopt;
  return options;
}

bool install_stop_signals() {
  // Non-blocking, so a burst of signals never stalls the handler on a full pipe.
  if (::pipe2(g_stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  ::sigemptyset(&action.sa_mask);
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

// Compares the remote participants with what was reported before and reports the difference.
void report_changes(const DcpsBridge& bridge, std::map<GuidPrefix, VendorId>& known) {
  std::map<GuidPrefix, VendorId> now;
  for (const auto& remote : bridge.rtps_participant()->remote_participants().snapshot()) {
    now.emplace(remote.guid.prefix, remote.vendor_id);
  }
  for (const auto& [prefix, vendor] : now) {
    if (!known.contains(prefix)) {
      say("discovered " + hex(prefix) + " vendor " + hex(vendor.data(), vendor.size()));
    }
  }
  for (const auto& [prefix, vendor] : known) {
    if (!now.contains(prefix)) say("removed " + hex(prefix));
  }
  known = std::move(now);
}

struct LivelinessCounts {
  std::atomic<int> alive{0};
  std::atomic<int> not_alive{0};
};

// Queues the matched-count lines of one endpoint's status callback.
std::shared_ptr<const zorvane::rtps::entities::endpoint::StatusCallback> matched_printer(
    std::shared_ptr<LineQueue> lines, std::string role) {
  return std::make_shared<const zorvane::rtps::entities::endpoint::StatusCallback>(
      [lines = std::move(lines), role = std::move(role),
       liveliness = std::make_shared<LivelinessCounts>()](
          std::uint32_t kind, zorvane::rtps::entities::endpoint::StatusSnapshot status) {
        if (!status) return;
        const std::string prefix = "matched " + role + " count ";
        if (kind == infra::StatusKind::PUBLICATION_MATCHED.to_bits()) {
          if (const auto* s = std::any_cast<infra::PublicationMatchedStatus>(status.get())) {
            lines->push(prefix + std::to_string(s->current_count) + " last " +
                        hex(s->last_subscription_handle));
          }
        } else if (kind == infra::StatusKind::SUBSCRIPTION_MATCHED.to_bits()) {
          if (const auto* s = std::any_cast<infra::SubscriptionMatchedStatus>(status.get())) {
            lines->push(prefix + std::to_string(s->current_count) + " last " +
                        hex(s->last_publication_handle));
          }
        } else if (kind == infra::StatusKind::LIVELINESS_CHANGED.to_bits()) {
          // The events carry the changes; the counts are summed here.
          if (const auto* s = std::any_cast<infra::LivelinessChangedStatus>(status.get())) {
            const int alive = liveliness->alive += s->alive_count_change;
            const int not_alive = liveliness->not_alive += s->not_alive_count_change;
            lines->push("liveliness alive " + std::to_string(alive) + " not_alive " +
                        std::to_string(not_alive));
          }
        } else if (kind == infra::StatusKind::OFFERED_INCOMPATIBLE_QOS.to_bits() ||
                   kind == infra::StatusKind::REQUESTED_INCOMPATIBLE_QOS.to_bits()) {
          lines->push(role + " incompatible qos");
        }
      });
}

std::string endpoint_line(const participant::DiscoveredEndpointEvent& event) {
  struct Line {
    std::string operator()(const participant::WriterDiscovered& e) const {
      return "endpoint discovered writer " + hex(e.data.endpoint_guid) + " topic " +
             e.data.topic_name + " type " + e.data.type_name;
    }
    std::string operator()(const participant::ReaderDiscovered& e) const {
      return "endpoint discovered reader " + hex(e.data.endpoint_guid) + " topic " +
             e.data.topic_name + " type " + e.data.type_name;
    }
    std::string operator()(const participant::WriterRemoved& e) const {
      return "endpoint removed writer " + hex(e.guid);
    }
    std::string operator()(const participant::ReaderRemoved& e) const {
      return "endpoint removed reader " + hex(e.guid);
    }
  };
  return std::visit(Line{}, event);
}

constexpr const char* kTypeName = "interop::Msg";

template <class Record>
Record endpoint_record(DcpsBridge& bridge, std::uint8_t kind, const std::string& topic,
                       const Options& options) {
  Record data;
  data.endpoint_guid = bridge.rtps_participant()->new_entity_guid(kind);
  data.topic_name = topic;
  data.type_name = kTypeName;
  data.reliability.kind = options.best_effort ? infra::qos::ReliabilityQosPolicyKind::BestEffort
                                              : infra::qos::ReliabilityQosPolicyKind::Reliable;
  if (options.lease_ms) {
    data.liveliness = {infra::qos::LivelinessQosPolicyKind::Automatic,
                       {static_cast<std::int32_t>(*options.lease_ms / 1000),
                        (*options.lease_ms % 1000) * 1'000'000}};
  }
  if (options.type_bound) {
    // Registered, so that the participant can answer type lookups for it; announced by
    // identifier and type information only, so that a peer lacking it has to ask.
    const auto pairs = discovery_peer::interop_msg_type(*options.type_bound);
    zorvane::xtypes::register_type_objects(*bridge.rtps_participant()->type_registry(), pairs);
    data.type_identifier = pairs.front().first;
    data.type_information = zorvane::xtypes::TypeInformation::from_type_objects(pairs);
  }
  return data;
}

// The endpoints asked for, kept alive until the shut-down, and the reader's history, which
// its cache holds weakly.
struct Endpoints {
  std::shared_ptr<zorvane::rtps::entities::writer::RtpsWriter> writer;
  std::shared_ptr<zorvane::rtps::entities::reader::RtpsReader> reader;
  std::shared_ptr<history::DataReaderHistoryCell> reader_history;
};

// Queues the line of every alive sample the reader accepts. The reader's cache keeps no
// reference to a change its data reader history accepted, so the change is freed here, and a
// long run keeps its memory flat. Runs on the receiving thread with none of the reader's locks
// held.
std::shared_ptr<const zorvane::rtps::entities::endpoint::ChangeCallback> sample_printer(
    std::shared_ptr<LineQueue> lines, bool sized) {
  return std::make_shared<const zorvane::rtps::entities::endpoint::ChangeCallback>(
      [lines = std::move(lines), sized](const history::SharedCacheChange& change) {
        if (change->kind == history::ChangeKind::Alive) {
          const auto payload = change->data_payload.bytes();
          lines->push(sized ? discovery_peer::sized_sample_line(payload)
                            : discovery_peer::sample_line(payload));
        }
      });
}

// The highest sequence number every matched reader acknowledged, from the writer's callback.
using AckedMark = std::atomic<std::int64_t>;

// Writes the samples of --write from the main loop: waits for the readers, settles, then writes
// one sample per interval (and, with a window, once few enough are unacknowledged) and says
// "sent <n>" after the last.
class SampleWriter {
 public:
  using Clock = std::chrono::steady_clock;

  SampleWriter(const Options& options,
               std::shared_ptr<zorvane::rtps::entities::writer::RtpsWriter> writer)
      : writer_(std::move(writer)),
        count_(options.write_count.value_or(0)),
        wait_readers_(options.wait_readers),
        settle_(std::chrono::milliseconds(options.settle_ms)),
        interval_(std::chrono::milliseconds(options.interval_ms)),
        window_(options.window),
        size_(options.size) {
    if (window_ == 0) return;
    // The options allow a window on reliable writers only, and those are stateful.
    auto stateful =
        std::dynamic_pointer_cast<zorvane::rtps::entities::writer::StatefulWriter>(writer_);
    if (!stateful) return;
    stateful->set_all_acked_callback([acked = std::weak_ptr(acked_)](auto sn) {
      if (const auto mark = acked.lock()) mark->store(sn.value());
      return true;
    });
  }

  // Does what is due at `now`; when the next step is due, none once every sample is written.
  std::optional<Clock::time_point> step(Clock::time_point now) {
    switch (phase_) {
      case Phase::kWaiting:
        if (writer_->matched_reader_guids().size() < wait_readers_) return now + kPollPeriod;
        phase_ = Phase::kSettling;
        next_ = now + settle_;
        return next_;
      case Phase::kSettling:
      case Phase::kWriting:
        if (now < next_) return next_;
        phase_ = Phase::kWriting;
        if (window_ != 0) {
          drop_acknowledged();
          if (last_sn_ - acked_->load() >= window_) return now + kWindowPoll;
        }
        if (next_id_ <= count_) write(next_id_++);
        if (next_id_ > count_) {
          say("sent " + std::to_string(count_));
          phase_ = Phase::kDone;
          return std::nullopt;
        }
        next_ = now + interval_;
        return next_;
      case Phase::kDone:
        break;
    }
    return std::nullopt;
  }

 private:
  enum class Phase { kWaiting, kSettling, kWriting, kDone };

  // Short: a window of large samples moves on as soon as an acknowledgement came.
  static constexpr auto kWindowPoll = std::chrono::milliseconds(1);

  void write(std::uint32_t id) {
    const auto sample_id = static_cast<std::int32_t>(id);
    const std::vector<std::uint8_t> payload =
        size_ ? discovery_peer::encode_msg(sample_id,
                                           discovery_peer::sized_message(sample_id, *size_))
              : discovery_peer::encode_msg(sample_id);
    auto change = std::make_shared<const history::CacheChange>(writer_->new_change(
        history::ChangeKind::Alive, payload, discovery_peer::msg_key_hash(sample_id),
        zorvane::types::RtpsTime::now()));
    last_sn_ = change->sequence_number.value();
    if (auto added = writer_->writer_cache()->lock()->add_change(std::move(change), *writer_);
        !added) {
      std::fprintf(stderr, "discovery_peer: write %u: %s\n", id, added.error().to_string().c_str());
    }
  }

  // The changes every reader acknowledged leave the history: nothing will be resent of them.
  void drop_acknowledged() { discovery_peer::drop_acknowledged(*writer_, acked_->load()); }

  const std::shared_ptr<zorvane::rtps::entities::writer::RtpsWriter> writer_;
  const std::uint32_t count_;
  const std::size_t wait_readers_;
  const std::chrono::milliseconds settle_;
  const std::chrono::milliseconds interval_;
  const std::int64_t window_;
  const std::optional<std::uint32_t> size_;
  const std::shared_ptr<AckedMark> acked_ = std::make_shared<AckedMark>(0);
  std::int64_t last_sn_ = 0;
  Phase phase_ = Phase::kWaiting;
  Clock::time_point next_{};
  std::uint32_t next_id_ = 1;
};

std::optional<std::string> create_endpoints(DcpsBridge& bridge, const Options& options,
                                            const std::shared_ptr<LineQueue>& lines,
                                            Endpoints& endpoints) {
  namespace topic = zorvane::builtin::topic;
  if (options.writer_topic) {
    auto data = endpoint_record<topic::PublicationBuiltinTopicData>(
        bridge, participant::kWriterWithKeyKind, *options.writer_topic, options);
    auto writer = bridge.create_writer(data, matched_printer(lines, "writer"));
    if (!writer) return "writer: " + writer.error().to_string();
    endpoints.writer = *writer;
    say("writer " + hex(data.endpoint_guid));
  }
  if (options.reader_topic) {
    auto data = endpoint_record<topic::SubscriptionBuiltinTopicData>(
        bridge, participant::kReaderWithKeyKind, *options.reader_topic, options);
    data.set_guid(data.endpoint_guid);
    if (options.type_bound) {
      data.type_object = discovery_peer::interop_msg_type(*options.type_bound).front().second;
      data.type_consistency_enforcement.force_type_validation = true;
    }
    infra::qos::DataReaderQos qos;
    qos.reliability.kind = data.reliability.kind;
    auto reader = bridge.create_reader(data, qos, nullptr, matched_printer(lines, "reader"));
    if (!reader) return "reader: " + reader.error().to_string();
    endpoints.reader = *reader;
    // The reader's cache refuses user changes until a data reader history is there.
    endpoints.reader_history = std::make_shared<history::DataReaderHistoryCell>(
        std::make_unique<discovery_peer::AcceptAllHistory>());
    if (auto set = endpoints.reader->set_datareader_cache(endpoints.reader_history); !set) {
      return "reader history: " + set.error().to_string();
    }
    endpoints.reader->set_change_listener(sample_printer(lines, options.size.has_value()));
    say("reader " + hex(data.endpoint_guid));
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    return fail(
        "usage: discovery_peer [--domain N] [--seconds N] [--writer TOPIC] [--reader TOPIC] "
        "[--best-effort] [--write N [--wait-readers R] [--settle-ms S] [--interval-ms I] "
        "[--window W]] [--size BYTES] [--type-bound B] [--lease-ms L] "
        "[--property NAME=VALUE]...");
  }
  if (!install_stop_signals()) return fail(std::string("signals: ") + std::strerror(errno));
  zorvane::common::init_logging();

  zorvane::infrastructure::qos::DomainParticipantQos qos;
  for (const auto& [name, value] : options->properties) {
    qos.property.add_property(std::string_view(name), value, false);
  }
  auto bridge = DcpsBridge::create(options->domain, qos);
  if (!bridge) return fail("create: " + bridge.error().to_string());
  // Set before the start: an announcement may come in as soon as the discovery threads run.
  auto lines = std::make_shared<LineQueue>();
  (*bridge)->rtps_participant()->set_endpoint_discovery_callback(
      std::make_shared<const participant::EndpointDiscoveryCallback>(
          [lines](const participant::DiscoveredEndpointEvent& event) {
            lines->push(endpoint_line(event));
          }));
  if (auto started = (*bridge)->start(); !started) {
    return fail("start: " + started.error().to_string());
  }
  say("ready " + hex((*bridge)->guid_prefix()));
  Endpoints endpoints;
  if (auto failed = create_endpoints(**bridge, *options, lines, endpoints)) return fail(*failed);

  std::optional<SampleWriter> samples;
  if (options->write_count) samples.emplace(*options, endpoints.writer);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options->seconds);
  std::map<GuidPrefix, VendorId> known;
  pollfd stop{g_stop_pipe[0], POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline) {
    report_changes(**bridge, known);
    for (const auto& line : lines->take()) say(line);
    auto wait = kPollPeriod;
    if (samples) {
      const auto now = std::chrono::steady_clock::now();
      if (const auto next = samples->step(now)) {
        wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*next - now),
                          std::chrono::milliseconds(0), kPollPeriod);
      } else {
        samples.reset();
      }
    }
    const int ready = ::poll(&stop, 1, static_cast<int>(wait.count()));
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) return fail(std::string("poll: ") + std::strerror(errno));
  }
  if (auto down = (*bridge)->shutdown(); !down) {
    return fail("shutdown: " + down.error().to_string());
  }
  say("bye");
  return 0;
}
