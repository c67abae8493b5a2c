// A snapshot of 1,000 discovered publications through the C API
// (`zorvane_participant_take_discovered_publications_snapshot`, time-out 0) beside the C++ take
// of the same samples from the builtin DCPSPublication reader and the decode of each record.
// One participant holds 1,000 writers for the whole run; every measurement makes a fresh
// observing participant, waits until its builtin reader holds all 1,000 publications, times
// one take (the C sequence or the C++ records freed inside the span) and deletes it again.
// Rounds alternate which side goes first; the ratio printed is the median of the per-round
// ratios C / C++ per entry.
//
//   bench_c_discovery_snapshot [rounds]        (5 by default)
//   bench_c_discovery_snapshot c|cpp [rounds]  one side only; under callgrind,
//     --toggle-collect='*snapshot_span*' or '*take_span*' counts the span alone
//
// Runs in a network namespace of its own when it may (root), else on loopback alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "reader_feed.hpp"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;
using Clock = std::chrono::steady_clock;
using Record = builtin::topic::PublicationBuiltinTopicData;
constexpr int kDomain = 93;
constexpr std::size_t kWriters = 1000;
const dcps::subscription::StateList kAny{0xffff};
const dcps::subscription::StateList kAlive{1};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The participant that publishes: one topic, 1,000 writers on it.
struct Publishing {
  Publishing() {
    zorvane_create_participant(nullptr, kDomain, nullptr, &participant);
    zorvane_create_topic(participant, "Snapshot", "SnapshotType", -1, nullptr, &topic);
    zorvane_create_publisher(participant, nullptr, &publisher);
    for (std::size_t i = 0; i < kWriters; ++i) {
      ZorvaneDataWriter* writer = nullptr;
      if (zorvane_create_datawriter(publisher, topic, nullptr, nullptr, 0, &writer) != 0) {
        std::fprintf(stderr, "writer %zu not created\n", i);
        std::exit(1);
      }
    }
  }
  ~Publishing() {
    zorvane_participant_delete_contained_entities(participant);
    zorvane_delete_participant(participant);
  }
  ZorvaneDomainParticipant* participant = nullptr;
  ZorvaneTopic* topic = nullptr;
  ZorvanePublisher* publisher = nullptr;
};

dcps::subscription::DataReader& publication_reader(ZorvaneDomainParticipant* p) {
  auto& participant = *ffi::open<ffi::ParticipantCell>(p)->value;
  auto subscriber = participant.get_builtin_subscriber();
  auto reader =
      (*subscriber)
          ->lookup_datareader("DCPSPublication",
                              dcps::subscription::SampleType::PublicationBuiltinTopicData);
  return **reader;
}

// A participant that has received every publication (read, so still in its builtin reader);
// none after a minute.
ZorvaneDomainParticipant* observer() {
  ZorvaneDomainParticipant* p = nullptr;
  zorvane_create_participant(nullptr, kDomain, nullptr, &p);
  auto& reader = publication_reader(p);
  const auto give_up = Clock::now() + std::chrono::minutes(1);
  while (Clock::now() < give_up) {
    auto held = reader.take_filtered(-1, types::HANDLE_NIL, kAny, kAny, kAlive, nullptr, false,
                                     false, false);
    if (held && held->size() >= kWriters) {
      // The acknowledgements and heartbeats of the burst settle before the span.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "the publications were not all discovered in a minute\n");
  std::exit(1);
}

// One take of everything alive, freed inside the span: the entries taken, the nanoseconds.
struct Taken {
  std::size_t entries = 0;
  double ns = 0;
};

[[gnu::noinline]] std::size_t c_snapshot_span(ZorvaneDomainParticipant* p) {
  ZorvanePublicationBuiltinTopicDataSeq* seq = nullptr;
  std::size_t count = 0;
  zorvane_participant_take_discovered_publications_snapshot(p, 0, &seq);
  zorvane_publication_builtin_topic_data_seq_length(seq, &count);
  zorvane_publication_builtin_topic_data_seq_delete(seq);
  return count;
}

[[gnu::noinline]] std::size_t cpp_take_span(dcps::subscription::DataReader& reader) {
  auto samples =
      reader.take_filtered(-1, types::HANDLE_NIL, kAny, kAny, kAlive, nullptr, false, false, true);
  std::vector<Record> records;
  if (samples) {
    records.reserve(samples->size());
    for (auto& sample : *samples) {
      if (!sample.info.valid_data) continue;
      if (auto record = sample.decode<Record>()) records.push_back(std::move(*record));
    }
  }
  return records.size();
}

Taken c_snapshot(ZorvaneDomainParticipant* p) {
  const auto start = Clock::now();
  const std::size_t count = c_snapshot_span(p);
  return {count, std::chrono::duration<double, std::nano>(Clock::now() - start).count()};
}

Taken cpp_take(ZorvaneDomainParticipant* p) {
  auto& reader = publication_reader(p);
  const auto start = Clock::now();
  const std::size_t count = cpp_take_span(reader);
  return {count, std::chrono::duration<double, std::nano>(Clock::now() - start).count()};
}

// One measurement in a fresh observer: nanoseconds per entry.
double per_entry(Taken (*take)(ZorvaneDomainParticipant*), const char* side) {
  ZorvaneDomainParticipant* p = observer();
  const Taken taken = take(p);
  zorvane_participant_delete_contained_entities(p);
  zorvane_delete_participant(p);
  if (taken.entries != kWriters) {
    std::fprintf(stderr, "%s took %zu entries, not %zu\n", side, taken.entries, kWriters);
    std::exit(1);
  }
  return taken.ns / static_cast<double>(kWriters);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view only;
  int arg = 1;
  if (arg < argc && (std::strcmp(argv[arg], "c") == 0 || std::strcmp(argv[arg], "cpp") == 0)) {
    only = argv[arg++];
  }
  const int rounds = arg < argc ? std::max(1, std::atoi(argv[arg])) : 5;
  if (geteuid() != 0 || !bench::enter_private_network("bench_c_discovery_snapshot")) {
    setenv("ZORVANE_USE_LOOPBACK_INTERFACE", "1", 1);
    setenv("ZORVANE_FORCE_LOOPBACK_MULTICAST", "1", 1);
  }
  Publishing publishing;
  if (!only.empty()) {
    for (int r = 0; r < rounds; ++r) {
      const double ns = only == "c" ? per_entry(c_snapshot, "C") : per_entry(cpp_take, "C++");
      std::printf("round %d: %s %.0f ns per entry\n", r + 1, argv[1], ns);
    }
    return 0;
  }
  std::vector<double> ratios;
  for (int r = 0; r < rounds; ++r) {
    double c = 0;
    double cpp = 0;
    if (r % 2 == 0) {
      c = per_entry(c_snapshot, "C");
      cpp = per_entry(cpp_take, "C++");
    } else {
      cpp = per_entry(cpp_take, "C++");
      c = per_entry(c_snapshot, "C");
    }
    ratios.push_back(c / cpp);
    std::printf("round %d: C %.0f ns, C++ %.0f ns per entry, C / C++ %.3f\n", r + 1, c, cpp,
                c / cpp);
  }
  std::printf("median C / C++ per entry over %d rounds: %.3f\n", rounds, median(ratios));
  return 0;
}
