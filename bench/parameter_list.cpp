// Cost of discovery payloads: a full publication announcement (every field written, with type
// information) and the SPDP participant list, encoded and decoded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/spdp_parameter_list.hpp"

namespace {

namespace qos = zorvane::infrastructure::qos;
using namespace zorvane::builtin::parameter_list;
using zorvane::infrastructure::Duration;
using zorvane::types::Guid;
using zorvane::types::Locator;
using zorvane::xtypes::TypeIdentifier;

// The prefix is 1 to 12 on every call and only the kind byte varies, so the endpoint and
// participant GUIDs of full_publication share a prefix, as those of one participant must.
Guid guid(std::uint8_t kind) {
  Guid g;
  for (std::size_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(i + 1);
  g.entity_id = {{0, 0, 1}, {kind}};
  return g;
}

// Fields are assigned even where the value is zero or default-built, such as the latency budget or
// the transport priority. Dropping one can change what both publication cases process, and with it
// their times and the byte counter.
BuiltinParameters full_publication() {
  BuiltinParameters p;
  p.endpoint_guid = guid(0x03);
  p.participant_guid = guid(0xc1);
  p.topic_name = "sensors/Measurement";
  p.type_name = "sensors::Measurement";
  p.durability = qos::DurabilityQosPolicyKind::TransientLocal;
  p.durability_service =
      qos::DurabilityServiceQosPolicy{{1, 0}, qos::HistoryQosPolicyKind::keep_last(5), 100, 10, 50};
  p.deadline = Duration{1, 500'000'000};
  p.latency_budget = Duration{0, 0};
  p.liveliness = qos::LivelinessQosPolicy{};
  p.reliability =
      qos::ReliabilityQosPolicy{qos::ReliabilityQosPolicyKind::Reliable, {0, 100'000'000}};
  p.lifespan = zorvane::infrastructure::kDurationInfinite;
  // The blob lengths (16 here, 8 each for topic and group data) feed into the payload size, so
  // results compare only while they stay the same.
  p.user_data = std::vector<std::uint8_t>(16, 1);
  p.ownership = qos::OwnershipQosPolicyKind::Shared;
  p.ownership_strength = 0;
  p.destination_order = qos::DestinationOrderQosPolicyKind::ByReceptionTimestamp;
  p.presentation = qos::PresentationQosPolicy{};
  p.partition = std::vector<std::string>{"site_a", "site_b"};
  p.topic_data = std::vector<std::uint8_t>(8, 2);
  p.group_data = std::vector<std::uint8_t>(8, 3);
  p.time_based_filter = Duration{0, 0};
  p.history = qos::HistoryQosPolicy{};
  p.resource_limits = qos::ResourceLimitsQosPolicy{};
  p.transport_priority = 0;
  p.key_hash = KeyHash{};
  p.max_serialized_size = 512;
  p.unicast_locator_list = {Locator::from_ipv4(1, {10, 0, 0, 1}, 7411),
                            Locator::from_ipv4(1, {192, 168, 1, 5}, 7411)};
  p.multicast_locator_list = {Locator::from_ipv4(1, {239, 255, 0, 1}, 7401)};
  p.representation = std::vector{qos::DataRepresentationId::Xcdr2DataRepresentation};
  // A fixed fill, not a digest of a real type: the record carries just an identifier, with no type
  // object behind it.
  zorvane::xtypes::EquivalenceHash hash{};
  hash.fill(0xab);
  p.type_identifier = TypeIdentifier::complete(hash);
  p.type_consistency = qos::TypeConsistencyEnforcementQosPolicy{};
  return p;
}

// Pairs a numeric parameter id with each locator. The two entries share an address and differ in
// id and port.
std::vector<AnnouncedLocator> spdp_locators() {
  return {{0x0032, Locator::from_ipv4(1, {192, 168, 1, 5}, 7410)},
          {0x0031, Locator::from_ipv4(1, {192, 168, 1, 5}, 7411)}};
}

void BM_EncodePublication(benchmark::State& state) {
  const BuiltinParameters record = full_publication();
  for (auto _ : state) benchmark::DoNotOptimize(record.to_parameter_list());
  // Encodes once more after the loop to learn the size, so this pass is not timed.
  state.counters["bytes"] = static_cast<double>(record.to_parameter_list()->size());
}
BENCHMARK(BM_EncodePublication);

void BM_DecodePublication(benchmark::State& state) {
  const auto bytes = full_publication().to_parameter_list();
  for (auto _ : state) {
    auto record = BuiltinParameters::from_parameter_list(*bytes);
    // Marks the run as failed, so that a quick error is not reported as a quick decode. The
    // temporary string lives until the call ends, which keeps c_str() valid for it.
    if (!record) state.SkipWithError(std::string(record.error().text()).c_str());
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_DecodePublication);

void BM_EncodeSpdp(benchmark::State& state) {
  // The inputs are made once up front, leaving the encoding and the release of its result in the
  // loop.
  const Guid participant = guid(0xc1);
  const auto locators = spdp_locators();
  for (auto _ : state) {
    benchmark::DoNotOptimize(serialize_spdp_parameter_list(
        0, participant, zorvane::types::kVendorId, "participant", locators, {}, 65536));
  }
}
BENCHMARK(BM_EncodeSpdp);

void BM_DecodeSpdp(benchmark::State& state) {
  // Uses the same arguments as BM_EncodeSpdp, so both cases deal with the same payload.
  const auto bytes = *serialize_spdp_parameter_list(0, guid(0xc1), zorvane::types::kVendorId,
                                                    "participant", spdp_locators(), {}, 65536);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) {
    // Ends at the parsed list; no participant record is built from it here, so this time does not
    // compare directly with BM_DecodePublication.
    auto list = parse_pl_cdr_payload(bytes);
    if (!list) state.SkipWithError(std::string(list.error().text()).c_str());
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_DecodeSpdp);

}  // namespace

BENCHMARK_MAIN();
