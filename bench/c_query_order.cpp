// The per-sample cost of a take through a query condition with ORDER BY, through the C API:
// n samples of a topic made from field descriptors (x, y: int32), x in a scrambled order, taken
// in one `zorvane_datareader_take_serialized_batch_w_readcondition` through "x >= 0 ORDER BY x",
// for n = 100 and 10,000. Each sample should be decoded once, not once per comparison, so the
// cost per sample at 10,000 should stay within 2x of that at 100. Rounds alternate the two
// sizes; each round writes the samples, waits until the reader holds them all and times the
// take alone; the ratio printed is the median of the per-round ratios.
//
//   bench_c_query_order [rounds [read]]     (5 rounds by default; "read" times the ordered read
//                                            instead; run it inside a network namespace of its
//                                     own, or on a host where multicast on lo reaches the
//                                     participants)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "zorvane/zorvane.h"

namespace {

using Clock = std::chrono::steady_clock;

void must(std::int32_t code, const char* what) {
  if (code == ZorvaneOk) return;
  std::fprintf(stderr, "bench_c_query_order: %s: %d\n", what, static_cast<int>(code));
  std::exit(1);
}

struct Road {
  ZorvaneDomainParticipant* writing = nullptr;
  ZorvaneDomainParticipant* reading = nullptr;
  ZorvaneTopic* writer_topic = nullptr;
  ZorvaneTopic* reader_topic = nullptr;
  ZorvanePublisher* publisher = nullptr;
  ZorvaneSubscriber* subscriber = nullptr;
  ZorvaneDataWriter* writer = nullptr;
  ZorvaneDataReader* reader = nullptr;
  ZorvaneReadCondition* ordered = nullptr;
};

ZorvaneTopic* point_topic(ZorvaneDomainParticipant* participant) {
  const char* names[] = {"x", "y"};
  const std::uint32_t types[] = {1, 1};
  const std::uint8_t keys[] = {0, 0};
  ZorvaneTopic* topic = nullptr;
  must(zorvane_create_topic_with_field_descriptors(participant, "OrderedTake", "Point", 0, nullptr,
                                                   names, types, keys, 2, &topic),
       "topic");
  return topic;
}

Road open_road() {
  Road road;
  must(zorvane_create_participant(nullptr, 46, nullptr, &road.writing), "participant");
  must(zorvane_create_participant(nullptr, 46, nullptr, &road.reading), "participant");
  road.writer_topic = point_topic(road.writing);
  road.reader_topic = point_topic(road.reading);
  must(zorvane_create_publisher(road.writing, nullptr, &road.publisher), "publisher");
  must(zorvane_create_subscriber(road.reading, nullptr, &road.subscriber), "subscriber");
  ZorvaneDataWriterQos* writer_qos = nullptr;
  ZorvaneDataReaderQos* reader_qos = nullptr;
  must(zorvane_datawriter_qos_create_default(&writer_qos), "writer QoS");
  must(zorvane_datawriter_qos_set_reliability(writer_qos, 1, 1000000000), "writer QoS");
  must(zorvane_datawriter_qos_set_history(writer_qos, 1, 0), "writer QoS");
  must(zorvane_datareader_qos_create_default(&reader_qos), "reader QoS");
  must(zorvane_datareader_qos_set_reliability(reader_qos, 1, 1000000000), "reader QoS");
  must(zorvane_datareader_qos_set_history(reader_qos, 1, 0), "reader QoS");
  must(zorvane_create_datareader(road.subscriber, road.reader_topic, reader_qos, nullptr, 0,
                                 &road.reader),
       "reader");
  must(zorvane_create_datawriter(road.publisher, road.writer_topic, writer_qos, nullptr, 0,
                                 &road.writer),
       "writer");
  zorvane_datawriter_qos_destroy(writer_qos);
  zorvane_datareader_qos_destroy(reader_qos);
  must(zorvane_datareader_create_querycondition(road.reader, ZORVANE_ANY_STATE, ZORVANE_ANY_STATE,
                                                ZORVANE_ANY_STATE, "x >= 0 ORDER BY x", nullptr, 0,
                                                &road.ordered),
       "query condition");
  for (int i = 0; i < 10000; ++i) {
    ZorvanePublicationMatchedStatus status;
    must(zorvane_datawriter_get_publication_matched_status(road.writer, &status), "match");
    if (status.current_count == 1) return road;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  must(ZorvaneTimeout, "match");
  return road;
}

// Nanoseconds per sample of one ordered take (or read) of n samples.
double ns_per_sample(Road& road, int n, bool take) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t sample[12] = {0x00, 0x01, 0x00, 0x00};
    const auto x = static_cast<std::uint32_t>((i * 7919) % 10007);
    for (int b = 0; b < 4; ++b) sample[4 + b] = static_cast<std::uint8_t>(x >> (8 * b));
    must(zorvane_datawriter_write_serialized(road.writer, sample, sizeof sample), "write");
  }
  must(zorvane_datawriter_wait_for_acknowledgments(road.writer, 30000), "acknowledgments");
  const auto start = Clock::now();
  ZorvaneSampleSeq* seq = nullptr;
  must((take ? zorvane_datareader_take_serialized_batch_w_readcondition
             : zorvane_datareader_read_serialized_batch_w_readcondition)(road.reader, road.ordered,
                                                                         -1, &seq),
       "take");
  const auto spent = Clock::now() - start;
  if (!take) {
    ZorvaneSampleSeq* rest = nullptr;
    must(zorvane_datareader_take_serialized_batch(road.reader, -1, &rest), "take");
    zorvane_sample_seq_delete(rest);
  }
  if (zorvane_sample_seq_length(seq) != static_cast<std::size_t>(n)) must(ZorvaneError, "count");
  zorvane_sample_seq_delete(seq);
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) /
         n;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // "read": the ordered read instead of the take (the samples then taken without a condition).
  const bool take = !(argc > 2 && std::string_view(argv[2]) == "read");
  Road road = open_road();
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double small = ns_per_sample(road, 100, take);
    const double large = ns_per_sample(road, 10000, take);
    ratios.push_back(large / small);
    std::printf("round %d: n=100 %.0f ns/sample, n=10000 %.0f ns/sample, ratio %.2f\n", round + 1,
                small, large, large / small);
  }
  std::printf("per-sample cost 10000 / 100 (median of %d rounds): %.2f\n", rounds, median(ratios));
  zorvane_readcondition_delete(road.ordered);
  zorvane_delete_datawriter(road.writer);
  zorvane_delete_datareader(road.reader);
  zorvane_delete_publisher(road.publisher);
  zorvane_delete_subscriber(road.subscriber);
  zorvane_delete_topic(road.writer_topic);
  zorvane_delete_topic(road.reader_topic);
  zorvane_delete_participant(road.writing);
  zorvane_delete_participant(road.reading);
  return 0;
}
