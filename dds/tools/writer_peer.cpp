// One data writer of interop::Msg on a participant made through the participant factory, as a
// process, for the writer demonstration with other products (scripts/interop_writer.sh).
// Prints one line per event, flushed at once:
//   ready <own prefix> writer <writer entity id, hex>
//   matched reader count <n>             (once at least --wait-readers readers are matched)
//   wrote <id> write|loan|large          (each sample handed over)
//   refused <id> <error>                 (a write that failed)
//   acked 0|1                            (whether every reader acknowledged, within 5 s)
//   bye
// and with --instances 1 also
//   listener writer|publisher|participant matched <total> <change> <current> <change>
//   matched status <total> <change> <current> <change>   (the getter, after the listeners)
//   matched subscriptions <n>
//   disposed 1 / unregistered 2 / unregistered 3 / asserted participant liveliness
//   acked instances 0|1
//
//   writer_peer [--domain N] [--seconds N] [--writer TOPIC] [--write N] [--loans N]
//               [--large BYTES] [--wait-readers R] [--settle-ms S] [--interval-ms I]
//               [--instances 0|1]
//
// With --instances 1 the writer's, the publisher's and the participant's listeners report the
// match; after the samples, id 1 is disposed, id 2 unregistered (the default QoS disposes it
// too), id 3 unregistered without disposing (the QoS changed first), and a second writer, of
// manual-by-participant liveliness on topic "Beat", asserts its liveliness once.
//
// The writer is reliable, volatile and keeps all history; it is enabled twice, which must not
// announce it a second time. Once matched it waits --settle-ms (500), then writes ids 1..N
// with message "msg-<id>" through `write`, the next --loans ids through loans, and with
// --large one more id whose message has BYTES letters (the peers' sized message), all one every
// --interval-ms (10). After --seconds (10) from the start it deletes everything and ends.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/data_writer_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/publisher_listener.hpp"
#include "dcps/topic/topic.hpp"
#include "peer_samples.hpp"
#include "peer_type.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace {

namespace qos = zorvane::infrastructure::qos;
using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::dcps::publication::DataWriter;
using zorvane::infrastructure::STATUS_MASK_ALL;

struct Options {
  std::int32_t domain = 0;
  long seconds = 10;
  std::string topic = "Msg";
  long writes = 0;
  long loans = 0;
  std::optional<long> large;
  long wait_readers = 1;
  long settle_ms = 500;
  long interval_ms = 10;
  bool instances = false;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int usage() {
  std::fputs(
      "usage: writer_peer [--domain N] [--seconds N] [--writer TOPIC] [--write N] [--loans N] "
      "[--large BYTES] [--wait-readers R] [--settle-ms S] [--interval-ms I] [--instances 0|1]\n",
      stderr);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  if (argc % 2 == 0) return std::nullopt;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--domain") {
      options.domain = std::atoi(value);
    } else if (name == "--seconds") {
      options.seconds = std::atol(value);
    } else if (name == "--writer") {
      options.topic = value;
    } else if (name == "--write") {
      options.writes = std::atol(value);
    } else if (name == "--loans") {
      options.loans = std::atol(value);
    } else if (name == "--large") {
      options.large = std::atol(value);
    } else if (name == "--wait-readers") {
      options.wait_readers = std::atol(value);
    } else if (name == "--settle-ms") {
      options.settle_ms = std::atol(value);
    } else if (name == "--interval-ms") {
      options.interval_ms = std::atol(value);
    } else if (name == "--instances") {
      options.instances = std::atol(value) != 0;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int fail(const std::string& what, const zorvane::infrastructure::DdsError& error) {
  std::fprintf(stderr, "writer_peer: %s: %s\n", what.c_str(), error.to_string().c_str());
  return 1;
}

// One sample through a loan: the pooled buffer is filled in place and committed.
zorvane::infrastructure::DdsResult<void> write_loaned(DataWriter& writer,
                                                      const std::vector<std::uint8_t>& data) {
  auto loan = writer.prepare_serialized_write(data.size());
  if (!loan) return tl::unexpected(loan.error());
  std::copy(data.begin(), data.end(), loan->data_mut().begin());
  return writer.commit_serialized_write(std::move(*loan), data.size());
}

// Prints the matches it hears, under `who`.
template <class Base>
class MatchPrinter final : public Base {
 public:
  explicit MatchPrinter(std::string who) : who_(std::move(who)) {}
  void on_publication_matched(DataWriter& /*writer*/,
                              const zorvane::infrastructure::PublicationMatchedStatus& s) override {
    say(fmt::format("listener {} matched {} {} {} {}", who_, s.total_count, s.total_count_change,
                    s.current_count, s.current_count_change));
  }

 private:
  std::string who_;
};

// Disposes id 1, unregisters id 2 (disposing it, as the default QoS says) and, with the QoS
// changed, id 3 without disposing it.
int end_instances(DataWriter& writer) {
  if (auto done = writer.dispose(discovery_peer::encode_msg(1)); !done) {
    return fail("dispose", done.error());
  }
  say("disposed 1");
  if (auto done = writer.unregister_instance(discovery_peer::encode_msg(2)); !done) {
    return fail("unregister", done.error());
  }
  say("unregistered 2");
  auto writer_qos = writer.get_qos();
  if (!writer_qos) return fail("get qos", writer_qos.error());
  writer_qos->writer_data_lifecycle.autodispose_unregistered_instances = false;
  if (auto set = writer.set_qos(*writer_qos); !set) return fail("set qos", set.error());
  if (auto done = writer.unregister_instance(discovery_peer::encode_msg(3)); !done) {
    return fail("unregister", done.error());
  }
  say("unregistered 3");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return usage();
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(options->seconds);
  const auto& factory = DomainParticipantFactory::get_instance();
  auto participant =
      factory->create_participant(options->domain, std::nullopt, nullptr, STATUS_MASK_ALL);
  if (!participant) return fail("participant", participant.error());
  auto type = zorvane::xtypes::DynamicTypeSupport::create(
      discovery_peer::interop_msg_type(0).front().second);
  if (!type) return fail("type", type.error());
  auto support = std::make_shared<zorvane::xtypes::DynamicTypeSupport>(std::move(*type));
  auto topic = (*participant)
                   ->create_topic(options->topic, "interop::Msg", support, std::nullopt, nullptr,
                                  STATUS_MASK_ALL);
  if (!topic) return fail("topic", topic.error());
  auto publisher = (*participant)->create_publisher(std::nullopt, nullptr, STATUS_MASK_ALL);
  if (!publisher) return fail("publisher", publisher.error());
  std::shared_ptr<zorvane::dcps::publication::DataWriterListener> listener;
  if (options->instances) {
    listener =
        std::make_shared<MatchPrinter<zorvane::dcps::publication::DataWriterListener>>("writer");
    (void)(*publisher)
        ->set_listener(
            std::make_shared<MatchPrinter<zorvane::dcps::publication::PublisherListener>>(
                "publisher"),
            STATUS_MASK_ALL);
    (void)(*participant)
        ->set_listener(
            std::make_shared<MatchPrinter<zorvane::dcps::domain::DomainParticipantListener>>(
                "participant"),
            STATUS_MASK_ALL);
  }
  qos::DataWriterQos writer_qos;
  writer_qos.history.kind = qos::HistoryQosPolicyKind::keep_all();
  writer_qos.reliability.max_blocking_time = {1, 0};
  auto writer = (*publisher)->create_datawriter(*topic, writer_qos, listener, STATUS_MASK_ALL);
  if (!writer) return fail("writer", writer.error());
  if (auto again = (*writer)->enable(); !again) return fail("enable", again.error());
  const auto& id = (*writer)->guid().entity_id;
  std::string prefix;
  for (const auto byte : (*writer)->guid().prefix) prefix += fmt::format("{:02x}", byte);
  say(fmt::format("ready {} writer {:02x}{:02x}{:02x}{:02x}", prefix, id.entity_key[0],
                  id.entity_key[1], id.entity_key[2], id.entity_kind.value));

  auto rtps = (*writer)->get_rtps_writer();
  if (!rtps) return fail("rtps writer", rtps.error());
  bool matched = false;
  while (std::chrono::steady_clock::now() < end) {
    const auto readers = (*rtps)->matched_reader_guids().size();
    if (static_cast<long>(readers) >= options->wait_readers) {
      say(fmt::format("matched reader count {}", readers));
      matched = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (matched) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options->settle_ms));
    const long last = options->writes + options->loans + (options->large ? 1 : 0);
    for (long n = 1; n <= last; ++n) {
      const auto sample_id = static_cast<std::int32_t>(n);
      const bool large = options->large && n == last;
      const auto data =
          large ? discovery_peer::encode_msg(
                      sample_id, discovery_peer::sized_message(
                                     sample_id, static_cast<std::size_t>(*options->large)))
                : discovery_peer::encode_msg(sample_id);
      const bool loaned = !large && n > options->writes;
      auto written = loaned ? write_loaned(**writer, data) : (*writer)->write(data);
      if (written) {
        say(fmt::format("wrote {} {}", n, large ? "large" : loaned ? "loan" : "write"));
      } else {
        say(fmt::format("refused {} {}", n, written.error().to_string()));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(options->interval_ms));
    }
    say(fmt::format("acked {}", (*writer)->wait_for_acknowledgments({5, 0}) ? 1 : 0));
    if (options->instances) {
      if (auto status = (*writer)->get_publication_matched_status()) {
        say(fmt::format("matched status {} {} {} {}", status->total_count,
                        status->total_count_change, status->current_count,
                        status->current_count_change));
      }
      if (auto matched_readers = (*writer)->get_matched_subscriptions()) {
        say(fmt::format("matched subscriptions {}", matched_readers->size()));
      }
      if (const int ended = end_instances(**writer); ended != 0) return ended;
      say(fmt::format("acked instances {}", (*writer)->wait_for_acknowledgments({5, 0}) ? 1 : 0));
      auto beat = (*participant)
                      ->create_topic("Beat", "interop::Msg", support, std::nullopt, nullptr,
                                     STATUS_MASK_ALL);
      if (!beat) return fail("topic", beat.error());
      qos::DataWriterQos manual;
      manual.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByParticipant;
      auto beating = (*publisher)->create_datawriter(*beat, manual, nullptr, STATUS_MASK_ALL);
      if (!beating) return fail("writer", beating.error());
      if (auto asserted = (*beating)->assert_liveliness(); !asserted) {
        return fail("assert liveliness", asserted.error());
      }
      say("asserted participant liveliness");
    }
  }
  std::this_thread::sleep_until(end);
  if (auto emptied = (*participant)->delete_contained_entities(); !emptied) {
    return fail("delete contained entities", emptied.error());
  }
  if (auto deleted = factory->delete_participant(*participant); !deleted) {
    return fail("delete participant", deleted.error());
  }
  (*participant)->release_handle();
  say("bye");
  return 0;
}
