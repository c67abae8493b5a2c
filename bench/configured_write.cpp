// The serialized write of a configured writer, whose run-time defined type decodes each sample
// before it is sent, beside a raw-support writer's write of the same bytes, in one run: a
// 1 KiB sample (a long and a sequence of octets) through `DataWriter::write` of each, with no
// reader (best effort, keep last 1), so that the figure is the write road and its decode check.
// Rounds alternate between the writers; each round's figure is the mean of its writes, and the
// ratio printed is the median of the per-round ratios configured / raw (wanted: at most 1.5).
//
//   bench_configured_write [rounds] [writes per round]     (5 and 20000 by default)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dcps/domain/configured_participant.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/topic.hpp"

namespace {

namespace dcps = zorvane::dcps;
namespace qos = zorvane::infrastructure::qos;
using Clock = std::chrono::steady_clock;
const auto kMask = zorvane::infrastructure::STATUS_MASK_NONE;
constexpr std::size_t kSampleSize = 1024;

constexpr const char* kSystem = R"(<dds>
  <types>
    <struct name="Blob"><member name="id" type="int32"/>
      <member name="data" type="byte" sequenceMaxLength="-1"/></struct>
  </types>
  <domain_library name="DL"><domain name="D" domain_id="46">
    <register_type name="B" type_ref="Blob"/><topic name="Blobs" register_type_ref="B"/>
  </domain></domain_library>
  <domain_participant_library name="PL"><domain_participant name="P" domain_ref="DL::D">
    <publisher name="Pub"><data_writer name="W" topic_ref="Blobs"><datawriter_qos>
      <reliability><kind>BEST_EFFORT_RELIABILITY_QOS</kind></reliability>
      <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>1</depth></history>
    </datawriter_qos></data_writer></publisher>
  </domain_participant></domain_participant_library>
</dds>)";

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_configured_write: %s\n", what.c_str());
  std::exit(1);
}

// XCDR1 little-endian: the header, the long, the octet count and the octets, 1 KiB in all.
std::vector<std::uint8_t> blob_sample() {
  std::vector<std::uint8_t> sample(kSampleSize, 0x5a);
  const std::uint32_t count = kSampleSize - 12;
  const std::uint8_t head[12] = {0x00,
                                 0x01,
                                 0x00,
                                 0x00,
                                 7,
                                 0,
                                 0,
                                 0,
                                 static_cast<std::uint8_t>(count & 0xff),
                                 static_cast<std::uint8_t>(count >> 8),
                                 0,
                                 0};
  std::copy(std::begin(head), std::end(head), sample.begin());
  return sample;
}

// The mean nanoseconds of one of `writes` writes of `sample`.
double mean_write_ns(dcps::publication::DataWriter& writer, const std::vector<std::uint8_t>& sample,
                     int writes) {
  const auto start = Clock::now();
  for (int i = 0; i < writes; ++i) {
    if (!writer.write(sample)) die("a write failed");
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / writes;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int writes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
  char dir[] = "/tmp/zorvane_bench_configured_XXXXXX";
  if (mkdtemp(dir) == nullptr) die("temporary directory");
  const std::string path = std::string(dir) + "/system.xml";
  std::ofstream(path) << kSystem;
  auto factory = dcps::domain::DomainParticipantFactory::create({path});
  std::remove(path.c_str());
  rmdir(dir);
  auto made = factory->create_participant_from_config("PL::P");
  if (!made) die("configured participant: " + made.error().to_string());
  dcps::domain::ConfiguredParticipant configured = std::move(*made);
  auto configured_writer = configured.get_datawriter("Pub::W");
  if (!configured_writer) die("configured writer");

  auto& participant = *configured.participant();
  auto support = std::make_shared<const dcps::topic::RawTypeSupport>(
      dcps::topic::RawTypeSupport::Attributes{.type_name = "RawBlob"});
  if (!participant.register_type(support, "RawBlob")) die("raw type");
  auto topic =
      participant.create_topic("RawBlobs", "RawBlob", support, std::nullopt, nullptr, kMask);
  auto publisher = participant.create_publisher(std::nullopt, nullptr, kMask);
  if (!topic || !publisher) die("raw entities");
  qos::DataWriterQos writer_qos;
  writer_qos.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
  writer_qos.history.kind = qos::HistoryQosPolicyKind::keep_last(1);
  auto raw_writer = (*publisher)->create_datawriter(*topic, writer_qos, nullptr, kMask);
  if (!raw_writer) die("raw writer: " + raw_writer.error().to_string());

  const auto sample = blob_sample();
  // A warm-up of each: pools and scratch buffers reach their size.
  (void)mean_write_ns(*configured_writer, sample, writes / 10 + 1);
  (void)mean_write_ns(**raw_writer, sample, writes / 10 + 1);
  std::vector<double> ratios;
  std::printf("round  configured ns  raw ns  ratio\n");
  for (int round = 0; round < rounds; ++round) {
    const double with_check = mean_write_ns(*configured_writer, sample, writes);
    const double raw = mean_write_ns(**raw_writer, sample, writes);
    ratios.push_back(with_check / raw);
    std::printf("%5d  %13.0f  %6.0f  %5.2f\n", round + 1, with_check, raw, ratios.back());
  }
  const auto middle = ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2);
  std::nth_element(ratios.begin(), middle, ratios.end());
  const double ratio = *middle;
  std::printf("configured / raw write of %zu bytes: median ratio %.2f (wanted at most 1.5)\n",
              kSampleSize, ratio);
  configured_writer->release_handle();
  configured.release();
  return 0;
}
