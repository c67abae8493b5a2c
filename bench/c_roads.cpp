// The C API's serialized roads beside the C++ ones they wrap, in one run: the write-to-take
// round trip of one sample (64 B, 1 KiB, 64 KiB) through `zorvane_datawriter_write_serialized`
// and `zorvane_datareader_take_serialized` beside `DataWriter::write` and
// `DataReader::read_or_take_one_serialized`, and a batch take of 1,000 samples through
// `zorvane_datareader_take_serialized_batch` beside `DataReader::read_or_take_serialized`.
// Each road has a writing and a reading participant of its own, matched over loopback (the C
// API's participants live in the shared library's copy of the library, the C++ ones in this
// program's, so each road has a domain of its own). Rounds alternate between the roads; each
// round's figure is the median of its samples, and the ratio printed is the median of the per-round
// ratios C / C++.
//
//   bench_c_roads [rounds]     (5 by default; run it inside a network namespace of its own, or
//                               on a host where multicast on lo reaches the participants)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/topic.hpp"
#include "zorvane/zorvane.h"

namespace {

namespace dcps = zorvane::dcps;
namespace qos = zorvane::infrastructure::qos;
using Clock = std::chrono::steady_clock;
const auto kMask = zorvane::infrastructure::STATUS_MASK_NONE;
// A domain for each road: the two copies of the library in the process each number their own
// participants, so in one domain they would take the same ports.
constexpr std::int32_t kCxxDomain = 44;
constexpr std::int32_t kCDomain = 45;
constexpr int kBatch = 1000;

std::vector<std::uint8_t> sample_of(std::size_t size) {
  std::vector<std::uint8_t> sample(size, 0x5a);
  sample[0] = 0x00;
  sample[1] = 0x01;
  sample[2] = sample[3] = 0x00;
  return sample;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_c_roads: %s\n", what.c_str());
  std::exit(1);
}

// A road: write one sample, take it at the other end; write many, take them in one batch.
struct Road {
  std::function<void(std::span<const std::uint8_t>)> write;
  // Spins until one sample is taken.
  std::function<void(std::span<std::uint8_t>)> take_one;
  // One batch take of what is there: how many it took.
  std::function<std::size_t()> take_batch;
  std::function<bool()> matched;
  std::function<void()> wait_acknowledged;
};

// The C++ road.
struct CxxRoad {
  std::shared_ptr<dcps::domain::DomainParticipant> writing;
  std::shared_ptr<dcps::domain::DomainParticipant> reading;
  // Held for the road's life: entities hold their parents only weakly.
  std::shared_ptr<dcps::publication::Publisher> publisher;
  std::shared_ptr<dcps::subscription::Subscriber> subscriber;
  std::shared_ptr<dcps::topic::Topic> writer_topic;
  std::shared_ptr<dcps::topic::Topic> reader_topic;
  std::shared_ptr<dcps::publication::DataWriter> writer;
  std::shared_ptr<dcps::subscription::DataReader> reader;

  CxxRoad() {
    auto& factory = *dcps::domain::DomainParticipantFactory::get_instance();
    writing =
        factory.create_participant(kCxxDomain, std::nullopt, nullptr, kMask).value_or(nullptr);
    reading =
        factory.create_participant(kCxxDomain, std::nullopt, nullptr, kMask).value_or(nullptr);
    if (!writing || !reading) die("C++ participants");
    qos::DataWriterQos writer_qos;
    writer_qos.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    writer_qos.history.kind = qos::HistoryQosPolicyKind::keep_all();
    qos::DataReaderQos reader_qos;
    reader_qos.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
    reader_qos.history.kind = qos::HistoryQosPolicyKind::keep_all();
    auto topic_of = [](dcps::domain::DomainParticipant& p) {
      auto support = std::make_shared<const dcps::topic::RawTypeSupport>(
          dcps::topic::RawTypeSupport::Attributes{.type_name = "BenchRoad"});
      if (!p.register_type(support, "BenchRoad")) die("C++ type");
      return p.create_topic("CxxRoad", "BenchRoad", support, std::nullopt, nullptr, kMask)
          .value_or(nullptr);
    };
    publisher = writing->create_publisher(std::nullopt, nullptr, kMask).value_or(nullptr);
    subscriber = reading->create_subscriber(std::nullopt, nullptr, kMask).value_or(nullptr);
    writer_topic = topic_of(*writing);
    reader_topic = topic_of(*reading);
    if (!publisher || !subscriber || !writer_topic || !reader_topic) die("C++ entities");
    reader =
        subscriber->create_datareader(reader_topic, reader_qos, nullptr, kMask).value_or(nullptr);
    writer =
        publisher->create_datawriter(writer_topic, writer_qos, nullptr, kMask).value_or(nullptr);
    if (!writer || !reader) die("C++ endpoints");
  }

  Road road() {
    static const dcps::subscription::StateList not_read{0x2}, any{0xffff};
    return Road{
        .write = [this](std::span<const std::uint8_t> s) { (void)writer->write(s); },
        .take_one =
            [this](std::span<std::uint8_t> buffer) {
              for (;;) {
                auto got =
                    reader->read_or_take_one_serialized(not_read, any, any, true, buffer.size());
                if (got) {
                  const auto& sample = std::get<dcps::subscription::SerializedSample>(*got);
                  std::copy(sample.data.begin(), sample.data.end(), buffer.begin());
                  return;
                }
              }
            },
        .take_batch =
            [this] {
              auto got = reader->read_or_take_serialized(-1, any, any, any, true, std::nullopt,
                                                         std::nullopt);
              if (!got) return std::size_t{0};
              return std::get<std::vector<dcps::subscription::SerializedSample>>(*got).size();
            },
        .matched =
            [this] {
              auto w = writer->get_publication_matched_status();
              auto r = reader->get_subscription_matched_status();
              return w && r && w->current_count == 1 && r->current_count == 1;
            },
        .wait_acknowledged =
            [this] {
              (void)writer->wait_for_acknowledgments({10, 0});
            },
    };
  }
};

void must(std::int32_t code, const char* what) {
  if (code != ZorvaneOk) die(std::string(what) + ": code " + std::to_string(code));
}

// The C road.
struct CRoad {
  ZorvaneDataWriter* writer = nullptr;
  ZorvaneDataReader* reader = nullptr;

  CRoad() {
    ZorvaneDomainParticipant *writing = nullptr, *reading = nullptr;
    ZorvaneTopic *writer_topic = nullptr, *reader_topic = nullptr;
    ZorvanePublisher* publisher = nullptr;
    ZorvaneSubscriber* subscriber = nullptr;
    ZorvaneDataWriterQos* writer_qos = nullptr;
    ZorvaneDataReaderQos* reader_qos = nullptr;
    must(zorvane_create_participant(nullptr, kCDomain, nullptr, &writing), "C participant");
    must(zorvane_create_participant(nullptr, kCDomain, nullptr, &reading), "C participant");
    must(zorvane_create_topic(writing, "CRoad", "BenchRoad", 0, nullptr, &writer_topic), "topic");
    must(zorvane_create_topic(reading, "CRoad", "BenchRoad", 0, nullptr, &reader_topic), "topic");
    must(zorvane_create_publisher(writing, nullptr, &publisher), "publisher");
    must(zorvane_create_subscriber(reading, nullptr, &subscriber), "subscriber");
    must(zorvane_datawriter_qos_create_default(&writer_qos), "writer QoS");
    must(zorvane_datawriter_qos_set_reliability(writer_qos, 1, 100000000), "writer QoS");
    must(zorvane_datawriter_qos_set_history(writer_qos, 1, 0), "writer QoS");
    must(zorvane_datareader_qos_create_default(&reader_qos), "reader QoS");
    must(zorvane_datareader_qos_set_reliability(reader_qos, 1, 100000000), "reader QoS");
    must(zorvane_datareader_qos_set_history(reader_qos, 1, 0), "reader QoS");
    must(zorvane_create_datareader(subscriber, reader_topic, reader_qos, nullptr, 0, &reader),
         "reader");
    must(zorvane_create_datawriter(publisher, writer_topic, writer_qos, nullptr, 0, &writer),
         "writer");
    zorvane_datawriter_qos_destroy(writer_qos);
    zorvane_datareader_qos_destroy(reader_qos);
  }

  Road road() {
    return Road{
        .write =
            [this](std::span<const std::uint8_t> s) {
              (void)zorvane_datawriter_write_serialized(writer, s.data(), s.size());
            },
        .take_one =
            [this](std::span<std::uint8_t> buffer) {
              std::size_t size = 0;
              std::uint8_t valid = 0;
              while (zorvane_datareader_take_serialized(reader, buffer.data(), buffer.size(), &size,
                                                        &valid) != ZorvaneOk) {
              }
            },
        .take_batch =
            [this] {
              ZorvaneSampleSeq* seq = nullptr;
              if (zorvane_datareader_take_serialized_batch(reader, -1, &seq) != ZorvaneOk) {
                return std::size_t{0};
              }
              const std::size_t taken = zorvane_sample_seq_length(seq);
              zorvane_sample_seq_delete(seq);
              return taken;
            },
        .matched =
            [this] {
              ZorvanePublicationMatchedStatus w;
              ZorvaneSubscriptionMatchedStatus r;
              return zorvane_datawriter_get_publication_matched_status(writer, &w) == ZorvaneOk &&
                     zorvane_datareader_get_subscription_matched_status(reader, &r) == ZorvaneOk &&
                     w.current_count == 1 && r.current_count == 1;
            },
        .wait_acknowledged =
            [this] { (void)zorvane_datawriter_wait_for_acknowledgments(writer, 10000); },
    };
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median round trip in microseconds of `count` samples of `size` bytes.
double round_trip_us(Road& road, std::size_t size, int count) {
  const auto sample = sample_of(size);
  std::vector<std::uint8_t> buffer(size);
  std::vector<double> times;
  times.reserve(count);
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    road.write(sample);
    road.take_one(buffer);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return median(times);
}

// Nanoseconds per sample of one batch take of `kBatch` samples of 64 bytes, written and
// acknowledged first; the median of `count` batches.
double batch_take_ns(Road& road, int count) {
  const auto sample = sample_of(64);
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    for (int n = 0; n < kBatch; ++n) road.write(sample);
    road.wait_acknowledged();
    const auto start = Clock::now();
    const std::size_t taken = road.take_batch();
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (taken != static_cast<std::size_t>(kBatch)) die("a batch took " + std::to_string(taken));
    times.push_back(ns / kBatch);
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
  CxxRoad cxx_side;
  CRoad c_side;
  Road cxx = cxx_side.road();
  Road c = c_side.road();
  for (int i = 0; i < 20000 && !(cxx.matched() && c.matched()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!cxx.matched() || !c.matched()) {
    die(std::string("the roads did not match: C++ ") + (cxx.matched() ? "yes" : "no") + ", C " +
        (c.matched() ? "yes" : "no"));
  }

  struct Row {
    std::string name;
    std::function<double(Road&)> run;
    const char* unit;
  };
  const std::vector<Row> rows = {
      {"round trip 64 B", [](Road& r) { return round_trip_us(r, 64, 2000); }, "us"},
      {"round trip 1 KiB", [](Road& r) { return round_trip_us(r, 1024, 2000); }, "us"},
      {"round trip 64 KiB", [](Road& r) { return round_trip_us(r, 65536, 300); }, "us"},
      {"batch take of 1000, per sample", [](Road& r) { return batch_take_ns(r, 5); }, "ns"},
  };
  std::printf("%-32s %12s %12s %8s\n", "", "C", "C++", "C/C++");
  for (const Row& row : rows) {
    row.run(c);  // warm-up of both
    row.run(cxx);
    std::vector<double> c_figures, cxx_figures, ratios;
    for (int round = 0; round < rounds; ++round) {
      const double c_figure = row.run(c);
      const double cxx_figure = row.run(cxx);
      c_figures.push_back(c_figure);
      cxx_figures.push_back(cxx_figure);
      ratios.push_back(c_figure / cxx_figure);
    }
    std::printf("%-32s %10.2f%s %10.2f%s %8.3f\n", row.name.c_str(), median(c_figures), row.unit,
                median(cxx_figures), row.unit, median(ratios));
  }
  return 0;
}
