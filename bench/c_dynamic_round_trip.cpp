// The round trip of one dynamic sample of a 10-member structure, written and then taken on the
// other side, through the C API's dynamic writer and reader beside the same kind of entities
// used through the C++ API, in the same two participants (a topic each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "cells.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "dynamic_cells.hpp"
#include "infrastructure/status_kind.hpp"
#include "read_masks.hpp"
#include "type_info.hpp"
#include "zorvane/zorvane.h"

namespace {

using namespace zorvane;
using ffi::TypeInfo;
using Kind = xtypes::DynamicValueKind;

// Gives the caller an owned QoS object to destroy. One object configures both the C and the C++
// writer, so a change here reaches both sides and keeps the comparison even.
ZorvaneDataWriterQos* writer_qos() {
  ZorvaneDataWriterQos* qos = nullptr;
  zorvane_datawriter_qos_create_default(&qos);
  zorvane_datawriter_qos_set_reliability(qos, 1, 1000000000);
  return qos;
}

// The reader's counterpart of `writer_qos`, with the same reliability arguments; the caller
// destroys the result.
ZorvaneDataReaderQos* reader_qos() {
  ZorvaneDataReaderQos* qos = nullptr;
  zorvane_datareader_qos_create_default(&qos);
  zorvane_datareader_qos_set_reliability(qos, 1, 1000000000);
  return qos;
}

// Two participants with topics "C" and "Cpp" of one 10-member type; the C pair made through
// the C calls, the C++ pair through the publisher's and subscriber's own calls.
struct Fixture {
  // Builds in dependency order: type, participants and topics, publisher and subscriber, the two
  // endpoint pairs, the sample, then the wait for matching. The C handles stay the owners
  // throughout; the C++ calls reach the objects inside them through `ffi::open`.
  Fixture() {
    TypeInfo info("Ten", TypeInfo::Kind::Struct, 1, 0);
    // The only key member. `id` stays 1 for the whole run, so all samples written belong to one
    // instance.
    info.add_field("id", *ffi::identifier_of_code(5), ffi::kFieldKey);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      info.add_field(name, *ffi::identifier_of_code(5), 0);
    }
    info.add_field("x", *ffi::identifier_of_code(12), 0);
    info.add_field("y", *ffi::identifier_of_code(12), 0);
    info.add_field("t", *ffi::identifier_of_code(6), 0);
    info.add_field("name", ffi::string_identifier(32, false), 0);
    // Shared because the C handle and both C++ endpoints use this same type support, so neither
    // side works with a type built differently.
    support = std::make_shared<const xtypes::DynamicTypeSupport>(
        std::move(*xtypes::DynamicTypeSupport::create(info.build_type_object())));
    auto* handle =
        ffi::make_handle<ZorvaneDynamicTypeSupport, ffi::DynamicTypeSupportCell>(support);
    // Index 0 is the writing participant and index 1 the reading one. Each needs its own topic
    // object for "C" and for "Cpp".
    for (int i = 0; i < 2; ++i) {
      zorvane_create_participant(nullptr, 77, nullptr, &participants[i]);
      zorvane_create_topic_dynamic(participants[i], "C", handle, nullptr, &c_topics[i]);
      zorvane_create_topic_dynamic(participants[i], "Cpp", handle, nullptr, &cpp_topics[i]);
    }
    zorvane_create_publisher(participants[0], nullptr, &publisher);
    zorvane_create_subscriber(participants[1], nullptr, &subscriber);
    auto* wq = writer_qos();
    auto* rq = reader_qos();
    zorvane_create_datareader_dynamic(subscriber, c_topics[1], handle, rq, &c_reader);
    zorvane_create_datawriter_dynamic(publisher, c_topics[0], handle, wq, &c_writer);
    // The C++ endpoints hang off the same publisher and subscriber as the C ones, so the two roads
    // differ in the calls made and not in the entities above them.
    auto& pub = *ffi::open<ffi::PublisherCell>(publisher)->value;
    auto& sub = *ffi::open<ffi::SubscriberCell>(subscriber)->value;
    cpp_reader = *sub.create_datareader(
        ffi::entity_of(ffi::open<ffi::TopicCell>(cpp_topics[1])->value), support,
        ffi::open<ffi::DataReaderQosCell>(rq)->value, nullptr, infrastructure::STATUS_MASK_ALL);
    cpp_writer = *pub.create_datawriter_with_type(
        ffi::entity_of(ffi::open<ffi::TopicCell>(cpp_topics[0])->value), support,
        ffi::open<ffi::DataWriterQosCell>(wq)->value, nullptr, infrastructure::STATUS_MASK_ALL);
    // Not earlier: the C++ endpoints above read their QoS out of these same objects.
    zorvane_datawriter_qos_destroy(wq);
    zorvane_datareader_qos_destroy(rq);
    zorvane_dynamic_data_create(handle, &c_data);
    // The handle goes only after its last use, creating `c_data`; `support` keeps the type support
    // alive for the C++ side.
    zorvane_dynamic_type_support_destroy(handle);
    zorvane_dynamic_data_set_i32(c_data, "id", 1);
    for (const char* name : {"a", "b", "c", "d", "e"})
      zorvane_dynamic_data_set_i32(c_data, name, 2);
    zorvane_dynamic_data_set_f64(c_data, "x", 0.5);
    zorvane_dynamic_data_set_f64(c_data, "y", 1.5);
    zorvane_dynamic_data_set_i64(c_data, "t", 123456789);
    zorvane_dynamic_data_set_string(c_data, "name", "ten members");
    // Copied after the last setter, so both sides write equal values; a member set on `c_data`
    // below this line would be missing from the C++ sample.
    cpp_data = ffi::open<ffi::DynamicDataCell>(c_data)->value;
    // Matched both ways before timing.
    for (int i = 0; i < 10000; ++i) {
      std::int32_t c_w = 0, c_r = 0;
      zorvane_dynamic_writer_publication_matched_count(c_writer, &c_w);
      zorvane_dynamic_reader_subscription_matched_count(c_reader, &c_r);
      auto cpp_w = cpp_writer->get_publication_matched_status();
      auto cpp_r = cpp_reader->get_subscription_matched_status();
      // Each topic has one writer and one reader, hence a count of exactly 1 at all four
      // endpoints. A further endpoint on either topic in this domain would keep the test from
      // holding.
      if (c_w == 1 && c_r == 1 && cpp_w && cpp_w->current_count == 1 && cpp_r &&
          cpp_r->current_count == 1) {
        break;
      }
      // With 10,000 passes of at least 1 ms each, the wait lasts ten seconds or more before it
      // gives up.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The shared pointers are reset by hand because members are otherwise released after this body,
  // when the participants are already deleted. Topics, publisher and subscriber go with
  // `delete_contained_entities`.
  ~Fixture() {
    zorvane_dynamic_data_destroy(c_data);
    zorvane_dynamic_writer_destroy(c_writer);
    zorvane_dynamic_reader_destroy(c_reader);
    cpp_writer.reset();
    cpp_reader.reset();
    for (auto* participant : participants) {
      zorvane_participant_delete_contained_entities(participant);
      zorvane_delete_participant(participant);
    }
  }

  std::shared_ptr<const xtypes::DynamicTypeSupport> support;
  ZorvaneDomainParticipant* participants[2] = {};
  ZorvaneTopic* c_topics[2] = {};
  ZorvaneTopic* cpp_topics[2] = {};
  ZorvanePublisher* publisher = nullptr;
  ZorvaneSubscriber* subscriber = nullptr;
  ZorvaneDynamicWriter* c_writer = nullptr;
  ZorvaneDynamicReader* c_reader = nullptr;
  std::shared_ptr<dcps::publication::DataWriter> cpp_writer;
  std::shared_ptr<dcps::subscription::DataReader> cpp_reader;
  ZorvaneDynamicData* c_data = nullptr;
  // Empty until the constructor has filled `c_data` to copy from.
  std::optional<xtypes::DynamicData> cpp_data;
};

// Built on the first call and kept until exit, so discovery and matching happen once, outside the
// timed loops, however often the library reruns a benchmark.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CDynamicRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    zorvane_dynamic_writer_write(f.c_writer, f.c_data);
    ZorvaneDynamicData* taken = nullptr;
    // Spins without sleeping, so no sleep granularity enters the figure; every code but
    // `ZorvaneOk` means another try.
    while (zorvane_dynamic_reader_take(f.c_reader, &taken, nullptr) != ZorvaneOk) {
    }
    // The taken sample belongs to the caller. Freeing it is part of the timed span, as the C++
    // side frees its samples there too.
    zorvane_dynamic_data_destroy(taken);
  }
}
// Wall-clock time is what counts, so waiting and work on other threads are included.
BENCHMARK(BM_CDynamicRoundTrip)->UseRealTime();

void BM_CppDynamicRoundTrip(benchmark::State& state) {
  auto& f = fixture();
  const auto masks = ffi::not_read_masks();
  for (auto _ : state) {
    (void)f.cpp_writer->write(*f.cpp_data, types::HANDLE_NIL);
    for (;;) {
      // At most one sample per call; the final `true` removes it from the reader, where `false`
      // would leave it held.
      auto taken =
          f.cpp_reader->take_filtered(1, types::HANDLE_NIL, masks.sample_states, masks.view_states,
                                      masks.instance_states, nullptr, false, false, true);
      // An error, an empty result and a sample without valid data all lead to another try.
      if (!taken || taken->empty() || !taken->front().info.valid_data) continue;
      // Decoding belongs to the span because the C take also hands back dynamic data, not bytes.
      auto decoded = taken->front().template decode<xtypes::DynamicData>();
      benchmark::DoNotOptimize(decoded);
      break;
    }
  }
}
BENCHMARK(BM_CppDynamicRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
