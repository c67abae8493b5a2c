// Throughput of CDR serialization next to a plain memcpy of the same bytes, so regressions in
// the writer's per-value cost stand out against the machine's copy speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "serialize/cdr/encapsulation.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace {

using zorvane::serialize::cdr::ExtensibilityKind;
using zorvane::serialize::cdr::Xcdr2Reader;
using zorvane::serialize::cdr::Xcdr2Writer;

struct SmallRecord {
  std::int32_t key = 42;
  std::string name = std::string(32, 'n');
  double x = 1.5, y = -2.25, z = 1e300;
};

void write_small(Xcdr2Writer& w, const SmallRecord& r) {
  w.write_encapsulation_header();
  w.write_i32(r.key);
  zorvane::serialize::cdr::write_string(w, r.name);
  w.write_f64(r.x);
  w.write_f64(r.y);
  w.write_f64(r.z);
}

std::size_t small_size() {
  Xcdr2Writer w(true, ExtensibilityKind::Final, 0);
  write_small(w, SmallRecord{});
  return w.size();
}

// ---- Writing ----

// The buffer goes into the writer and comes back every iteration, so only the first one
// allocates.
void BM_Xcdr2WriteSmallStruct(benchmark::State& state) {
  const SmallRecord record;
  std::vector<std::uint8_t> buf;
  for (auto _ : state) {
    auto w = Xcdr2Writer::with_buffer(std::move(buf), true, ExtensibilityKind::Final);
    write_small(w, record);
    buf = std::move(w).into_bytes();
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

void BM_Xcdr2WriteOctetSequence(benchmark::State& state) {
  const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x5a);
  std::vector<std::uint8_t> buf;
  for (auto _ : state) {
    auto w = Xcdr2Writer::with_buffer(std::move(buf), true, ExtensibilityKind::Final);
    w.write_encapsulation_header();
    auto r = zorvane::serialize::cdr::write_octet_sequence(w, payload);
    benchmark::DoNotOptimize(r);
    buf = std::move(w).into_bytes();
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buf.size()));
}

// The reference: a copy of as many bytes as the matching write produces.
void copy_bytes(benchmark::State& state, std::size_t n) {
  const std::vector<std::uint8_t> src(n, 0x5a);
  std::vector<std::uint8_t> dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

void BM_MemcpySmallStruct(benchmark::State& state) { copy_bytes(state, small_size()); }

// Header, count and payload of the matching octet sequence.
void BM_MemcpyOctetSequence(benchmark::State& state) {
  copy_bytes(state, 8 + static_cast<std::size_t>(state.range(0)));
}

// Each write right before the copy of the same size.
BENCHMARK(BM_Xcdr2WriteSmallStruct);
BENCHMARK(BM_MemcpySmallStruct);
BENCHMARK(BM_Xcdr2WriteOctetSequence)->Arg(64);
BENCHMARK(BM_MemcpyOctetSequence)->Arg(64);
BENCHMARK(BM_Xcdr2WriteOctetSequence)->Arg(1024);
BENCHMARK(BM_MemcpyOctetSequence)->Arg(1024);
BENCHMARK(BM_Xcdr2WriteOctetSequence)->Arg(64 * 1024);
BENCHMARK(BM_MemcpyOctetSequence)->Arg(64 * 1024);

// ---- Reading ----
// The payloads the writes above produce, read back with the reader; compare with the memcpy
// of the same size.

std::vector<std::uint8_t> encoded_small() {
  Xcdr2Writer w(true, ExtensibilityKind::Final, 128);
  write_small(w, SmallRecord{});
  return std::move(w).into_bytes();
}

Xcdr2Reader body_reader(const std::vector<std::uint8_t>& payload) {
  auto encapsulation = zorvane::serialize::cdr::read_encapsulation(payload);
  return Xcdr2Reader::for_payload_body(std::span(payload).subspan(4), encapsulation->little_endian);
}

void BM_Xcdr2ReadSmallStruct(benchmark::State& state) {
  const auto payload = encoded_small();
  for (auto _ : state) {
    Xcdr2Reader r = body_reader(payload);
    SmallRecord out;
    out.key = *r.read_i32();
    out.name = *r.read_string();
    out.x = *r.read_f64();
    out.y = *r.read_f64();
    out.z = *r.read_f64();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

void BM_Xcdr2ReadOctetSequence(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 0x5a);
  Xcdr2Writer w(true, ExtensibilityKind::Final, bytes.size() + 8);
  w.write_encapsulation_header();
  (void)zorvane::serialize::cdr::write_octet_sequence(w, bytes);
  const auto payload = std::move(w).into_bytes();
  for (auto _ : state) {
    Xcdr2Reader r = body_reader(payload);
    auto out = r.read_octet_sequence();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}

BENCHMARK(BM_Xcdr2ReadSmallStruct);
BENCHMARK(BM_Xcdr2ReadOctetSequence)->Arg(64);
BENCHMARK(BM_Xcdr2ReadOctetSequence)->Arg(1024);
BENCHMARK(BM_Xcdr2ReadOctetSequence)->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
