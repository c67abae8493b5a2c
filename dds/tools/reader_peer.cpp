// One participant with a data reader of interop::Msg, as a process, for the data reader
// demonstration with other products (scripts/interop_reader.sh). Prints one line per event,
// flushed at once:
//   ready <own prefix> reader <entity id> enabled 0|1
//   builtin <topic> enabled 0|1 participant enabled 0|1   (each builtin reader, at start)
//   listener matched <total> <total change> <current> <current change>
//   getter matched <total> <total change> <current> <current change>   (once each listener call
//                                                                       has returned)
//   listener liveliness <alive> <not alive> <alive change> <not alive change>
//   data <n> bits reader <hex> subscriber <hex> participant <hex>   (the reader's nth sample)
//   waitset woke
//   released retained <n>                  (the reader's handle released undeleted)
//   builtin publications <n>                (the builtin DCPSPublication reader's samples)
//   totals reader <n> subscriber <n> <n> participant <n> <n>   (data, then data on readers)
//   condition woke late <0|1>             (a wait-set on a read condition woke; the late
//                                          condition's trigger, or - before it exists)
//   condition late <0|1>                   (made once the first sample is held, before any take)
//   condition taken <n> trigger <0|1> late <0|1>   (all unread samples taken; then the triggers)
//   bye
//
//   reader_peer [--domain N] [--seconds N] [--topic T] [--release-after-data N]
//               [--until-unmatched 1] [--condition N]
//
// The reader is reliable and keeps its last 100 samples; its mask leaves out DATA_AVAILABLE,
// which reaches it all the same. With --release-after-data its handle is released once it has
// seen that many samples; the subscriber keeps it, and it goes on counting. With
// --until-unmatched it ends as soon as its last matched writer has gone. With --condition the
// wait-set waits on a read condition (NOT_READ, ANY, ANY) instead of the status condition and
// takes what it holds at each wake-up, until it has taken N samples; a second condition is made
// while the first sample is held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/wait_set.hpp"
#include "peer_type.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace {

using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::dcps::subscription::DataReader;
using zorvane::dcps::subscription::Subscriber;
using zorvane::infrastructure::StatusKind;
namespace status = zorvane::infrastructure;
namespace qos = zorvane::infrastructure::qos;

struct Options {
  std::int32_t domain = 0;
  long seconds = 10;
  std::string topic = "Msg";
  std::optional<long> release_after_data;
  bool until_unmatched = false;
  long condition_samples = 0;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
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
    } else if (name == "--topic") {
      options.topic = value;
    } else if (name == "--until-unmatched") {
      options.until_unmatched = std::atoi(value) != 0;
    } else if (name == "--condition") {
      options.condition_samples = std::atol(value);
    } else if (name == "--release-after-data") {
      options.release_after_data = std::atol(value);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string hex(const zorvane::types::GuidPrefix& prefix) {
  std::string text;
  for (auto byte : prefix) text += fmt::format("{:02x}", byte);
  return text;
}

std::uint32_t bits(const status::DdsResult<status::StatusMask>& changes) {
  return changes ? changes->to_bits() : 0xffffffff;
}

struct Counts {
  std::atomic<long> reader_data{0};
  std::atomic<long> subscriber_data{0};
  std::atomic<long> subscriber_readers{0};
  std::atomic<long> participant_data{0};
  std::atomic<long> participant_readers{0};
  std::atomic<bool> unmatched{false};
  std::atomic<long> matched_calls{0};
};

class ReaderListener final : public zorvane::dcps::subscription::DataReaderListener {
 public:
  explicit ReaderListener(Counts& counts) : counts_(counts) {}
  std::weak_ptr<Subscriber> subscriber;
  std::weak_ptr<zorvane::dcps::domain::DomainParticipant> participant;

  void on_subscription_matched(DataReader& /*reader*/,
                               const status::SubscriptionMatchedStatus& s) override {
    say(fmt::format("listener matched {} {} {} {}", s.total_count, s.total_count_change,
                    s.current_count, s.current_count_change));
    if (s.current_count == 0 && s.current_count_change < 0) counts_.unmatched = true;
    ++counts_.matched_calls;
  }
  void on_liveliness_changed(DataReader& /*reader*/,
                             const status::LivelinessChangedStatus& s) override {
    say(fmt::format("listener liveliness {} {} {} {}", s.alive_count, s.not_alive_count,
                    s.alive_count_change, s.not_alive_count_change));
  }
  void on_data_available(DataReader& reader) override {
    const long n = ++counts_.reader_data;
    auto group = subscriber.lock();
    auto whole = participant.lock();
    say(fmt::format("data {} bits reader {:x} subscriber {:x} participant {:x}", n,
                    bits(reader.get_status_changes()),
                    group ? bits(group->get_status_changes()) : 0,
                    whole ? bits(whole->get_status_changes()) : 0));
  }

 private:
  Counts& counts_;
};

// Waits on a read condition of unread samples and takes them at each wake-up, until `samples`
// are taken or `seconds` pass; the late condition is made while the first sample is held.
void take_on_condition(DataReader& reader, long samples, long seconds, std::atomic<bool>& done) {
  using zorvane::dcps::subscription::ReadCondition;
  const std::vector<std::uint32_t> not_read{
      zorvane::infrastructure::SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};
  const std::vector<std::uint32_t> any{0xffff};
  auto made = reader.create_readcondition(not_read, any, any);
  if (!made) return;
  auto condition = std::make_shared<ReadCondition>(*made);
  std::optional<ReadCondition> late;
  const auto trigger = [](const ReadCondition& c) { return *c.get_trigger_value() ? 1 : 0; };
  status::WaitSet waitset;
  (void)waitset.attach_condition(condition);
  long taken = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (taken < samples && std::chrono::steady_clock::now() < end) {
    if (!waitset.wait({1, 0})) continue;
    // The arrival that woke us sets the late condition's trigger just after the first one's.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    say(fmt::format("condition woke late {}", late ? std::to_string(trigger(*late)) : "-"));
    if (!late) {
      if (auto second = reader.create_readcondition(not_read, any, any)) late = std::move(*second);
      if (late) say(fmt::format("condition late {}", trigger(*late)));
    }
    auto got = reader.take_filtered(-1, zorvane::types::HANDLE_NIL, not_read, any, any, nullptr,
                                    false, false, true);
    const long n = got ? static_cast<long>(got->size()) : 0;
    taken += n;
    say(fmt::format("condition taken {} trigger {} late {}", n, trigger(*condition),
                    late ? trigger(*late) : 0));
  }
  done = true;
}

template <class Base>
class DataCounter final : public Base {
 public:
  DataCounter(std::atomic<long>& data, std::atomic<long>& readers)
      : data_(data), readers_(readers) {}
  void on_data_available(DataReader& /*reader*/) override { ++data_; }
  void on_data_on_readers(Subscriber& /*subscriber*/) override { ++readers_; }

 private:
  std::atomic<long>& data_;
  std::atomic<long>& readers_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::fputs(
        "usage: reader_peer [--domain N] [--seconds N] [--topic T] [--release-after-data N] "
        "[--until-unmatched 1] [--condition N]\n",
        stderr);
    return 2;
  }
  Counts counts;
  const auto& factory = DomainParticipantFactory::get_instance();
  // Disabled first: the builtin readers are enabled all the same.
  factory->set_qos(false);
  auto participant =
      factory->create_participant(options->domain, std::nullopt, nullptr, status::STATUS_MASK_ALL);
  if (!participant) {
    std::fprintf(stderr, "reader_peer: %s\n", participant.error().to_string().c_str());
    return 1;
  }
  auto builtin = (*participant)->get_builtin_subscriber();
  if (!builtin) return 1;
  for (const auto& reader : (*builtin)->builtin_readers()) {
    say(fmt::format("builtin {} enabled {} participant enabled {}", reader->topic_name(),
                    reader->is_enabled() ? 1 : 0, (*participant)->is_enabled() ? 1 : 0));
  }
  if (auto enabled = (*participant)->enable(); !enabled) return 1;

  auto type = zorvane::xtypes::DynamicTypeSupport::create(
      discovery_peer::interop_msg_type(0).front().second);
  if (!type) {
    std::fprintf(stderr, "reader_peer: type: %s\n", type.error().to_string().c_str());
    return 1;
  }
  auto support = std::make_shared<const zorvane::xtypes::DynamicTypeSupport>(std::move(*type));
  auto topic = (*participant)
                   ->create_topic(options->topic, "interop::Msg", support, std::nullopt, nullptr,
                                  status::STATUS_MASK_ALL);
  auto group_listener =
      std::make_shared<DataCounter<zorvane::dcps::subscription::SubscriberListener>>(
          counts.subscriber_data, counts.subscriber_readers);
  auto subscriber =
      (*participant)->create_subscriber(std::nullopt, group_listener, status::STATUS_MASK_NONE);
  if (!topic || !subscriber) return 1;
  auto whole_listener =
      std::make_shared<DataCounter<zorvane::dcps::domain::DomainParticipantListener>>(
          counts.participant_data, counts.participant_readers);
  (void)(*participant)->set_listener(whole_listener, status::STATUS_MASK_NONE);

  qos::DataReaderQos reader_qos;
  reader_qos.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  reader_qos.history.kind = qos::HistoryQosPolicyKind::keep_last(100);
  auto listener = std::make_shared<ReaderListener>(counts);
  listener->subscriber = *subscriber;
  listener->participant = *participant;
  const auto mask =
      status::StatusMask(status::STATUS_MASK_ALL.to_bits() & ~StatusKind::DATA_AVAILABLE.to_bits());
  // Dynamic data readers get their type support from the caller.
  auto reader = (*subscriber)->create_datareader(*topic, support, reader_qos, listener, mask);
  if (!reader) {
    std::fprintf(stderr, "reader_peer: reader: %s\n", reader.error().to_string().c_str());
    return 1;
  }
  const auto& entity = (*reader)->guid().entity_id;
  say(fmt::format("ready {} reader {:02x}{:02x}{:02x}{:02x} enabled {}",
                  hex((*participant)->guid().prefix), entity.entity_key[0], entity.entity_key[1],
                  entity.entity_key[2], entity.entity_kind.value, (*reader)->is_enabled() ? 1 : 0));

  // A wait-set on the reader's condition wakes with the first sample.
  auto condition = (*reader)->get_statuscondition().value();
  (void)condition.set_enabled_statuses(StatusKind::DATA_AVAILABLE);
  std::atomic<bool> conditions_done{false};
  std::thread waiter(
      [condition, &options, &conditions_done, weak_reader = std::weak_ptr<DataReader>(*reader)] {
        if (options->condition_samples > 0) {
          if (auto data_reader = weak_reader.lock()) {
            take_on_condition(*data_reader, options->condition_samples, options->seconds,
                              conditions_done);
          }
          return;
        }
        status::WaitSet waitset;
        (void)waitset.attach_condition(condition);
        if (waitset.wait({static_cast<std::int32_t>(options->seconds), 0})) say("waitset woke");
      });

  // Once released, nothing here holds the reader: only its subscriber keeps it.
  std::shared_ptr<DataReader> held = std::move(*reader);
  const std::weak_ptr<DataReader> weak = held;
  long matched_read = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options->seconds);
  while (std::chrono::steady_clock::now() < end &&
         !(options->until_unmatched && counts.unmatched) && !conditions_done) {
    if (held && options->release_after_data && counts.reader_data >= *options->release_after_data) {
      held->release_handle();
      held.reset();
      say(fmt::format("released retained {}", (*subscriber)->retained_reader_count()));
    }
    // The listener has seen the status and it was reset: the getter reads the changes since.
    if (const long calls = counts.matched_calls; calls > matched_read) {
      matched_read = calls;
      auto alive = weak.lock();
      auto read =
          alive ? alive->get_subscription_matched_status()
                : zorvane::infrastructure::DdsResult<status::SubscriptionMatchedStatus>(
                      tl::unexpected(status::DdsError(status::DdsError::Kind::AlreadyDeleted)));
      if (read) {
        say(fmt::format("getter matched {} {} {} {}", read->total_count, read->total_count_change,
                        read->current_count, read->current_count_change));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  waiter.join();

  const auto readers = (*builtin)->builtin_readers();
  if (readers.size() == 4) {
    auto locked = readers[1]->history_cell()->lock();
    say(fmt::format("builtin publications {}",
                    zorvane::dcps::subscription::DataReaderHistory::in(locked).sample_count()));
  }
  say(fmt::format("totals reader {} subscriber {} {} participant {} {}", counts.reader_data.load(),
                  counts.subscriber_data.load(), counts.subscriber_readers.load(),
                  counts.participant_data.load(), counts.participant_readers.load()));
  (void)(*participant)->set_listener(nullptr, status::STATUS_MASK_ALL);
  (void)(*participant)->delete_contained_entities();
  (void)factory->delete_participant(*participant);
  (*participant)->release_handle();
  say("bye");
  return 0;
}
