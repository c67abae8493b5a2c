// Parsing and writing of typical RTPS messages, in ns per message: a 1,400-byte datagram of
// [INFO_TS, DATA x 10, PAD], and one DATA with a 64 KiB payload. Parsing must not copy payload
// bytes, so the large message should parse about as fast as a small one. Each is also read by
// the one-pass walk the user-traffic road dispatches from, and so is the datagram of one user
// sample, [INFO_DST, INFO_TS, DATA with a key hash].

#include <benchmark/benchmark.h>

#include <vector>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/message_walk.hpp"
#include "rtps/messages/rtps_message.hpp"

namespace {

using namespace zorvane::rtps;
using namespace zorvane::rtps::messages;
using namespace zorvane::rtps::messages::submessages;
using zorvane::serialize::SharedBytes;
namespace types = zorvane::types;

// Serves both as the source prefix of every message built here and as the prefix given to the
// receiver and the walk, so the INFO_DST of one_user_sample names the very participant that reads
// it.
const types::GuidPrefix kPrefix{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
// Only a value handed to the readers as the sender's address; no socket is opened.
const zorvane::common::SocketAddress kSender =
    zorvane::common::SocketAddressV4{{127, 0, 0, 1}, 7411};

// The payload starts with the bytes 0, 1, the encapsulation identifier of little-endian CDR, and
// the rest is filler. `payload` counts these bytes too and must be at least 2, as both are written
// without a check.
Submessage data_of(std::uint32_t sn, std::size_t payload) {
  Data data;
  data.writer_id = {{0, 0, 1}, {0x02}};
  data.writer_sn = {0, sn};
  std::vector<std::uint8_t> bytes(payload, 0x5a);
  bytes[0] = 0;
  bytes[1] = 1;
  data.serialized_payload = SharedBytes(std::move(bytes));
  return Submessage::from_body(std::move(data), kDataFlag);
}

// The sizes add up to 1,400 bytes: 20 of RTPS header, 12 of INFO_TS, ten DATA of 4 + 20 + 112 =
// 136 each, and 8 of PAD. Changing the payload size or the count breaks the size check in
// BM_ParseInfoTsAndTenData.
RtpsMessage ten_data() {
  RtpsMessage message;
  message.guid_prefix = kPrefix;
  message.submessages.push_back(
      Submessage::from_body(InfoTimestamp{types::RtpsTime{0x65000000, 0}}));
  for (std::uint32_t i = 1; i <= 10; ++i) message.submessages.push_back(data_of(i, 112));
  Submessage pad = Submessage::from_body(Pad{});
  // Set by hand because the Pad body is empty. The 4 bytes it announces come from the `pad`
  // argument of bytes_of, so the two numbers must agree.
  pad.header.octets_to_next_header = 4;  // with 4 zero bytes after it, the datagram is 1,400
  message.submessages.push_back(pad);
  return message;
}

RtpsMessage big_data() {
  RtpsMessage message;
  message.guid_prefix = kPrefix;
  // The DATA body takes 20 + 65,536 = 65,556 bytes, more than the 16-bit octetsToNextHeader can
  // express. RTPS lets only the last submessage run to the end of the message instead, so nothing
  // may be appended after this one.
  message.submessages.push_back(data_of(1, 64 * 1024));
  return message;
}

RtpsMessage one_user_sample() {
  RtpsMessage message;
  message.guid_prefix = kPrefix;
  message.submessages.push_back(Submessage::from_body(InfoDestination{kPrefix}));
  message.submessages.push_back(
      Submessage::from_body(InfoTimestamp{types::RtpsTime{0x65000000, 0}}));
  Submessage data = data_of(1, 64);
  // The body is moved out, given its inline QoS and wrapped again below, since the submessage from
  // data_of carries kDataFlag alone and the inline QoS needs its own flag.
  auto& body = std::get<Data>(data.body);
  InlineQos qos;
  qos.parameters.resize(1);
  qos.parameters[0].pid = 0x0070;  // PID_KEY_HASH
  qos.parameters[0].length = 16;
  qos.parameters[0].value.resize(16);
  body.inline_qos = std::move(qos);
  message.submessages.push_back(Submessage::from_body(std::move(body), kDataFlag | kInlineQosFlag));
  return message;
}

// The `pad` zero bytes go behind the written message, outside what the writer produced.
SharedBytes bytes_of(const RtpsMessage& message, std::size_t pad = 0) {
  std::vector<std::uint8_t> bytes = *message.write_to_vec();
  bytes.resize(bytes.size() + pad, 0);
  return SharedBytes(std::move(bytes));
}

void parse(benchmark::State& state, const SharedBytes& bytes, std::size_t entities) {
  for (auto _ : state) {
    // The receiver collects the entity submessages of one message, so each iteration starts with a
    // new one and its construction is part of the time.
    MessageReceiver receiver(kPrefix, kSender);
    auto message = parse_rtps_message(receiver, bytes);
    auto list = receiver.entity_submessages();
    // Only DATA counts here: the 1,400-byte datagram holds 12 submessages but yields 10, as
    // INFO_TS and PAD are not entity submessages.
    if (!message || list.size() != entities) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(list.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void walk(benchmark::State& state, const SharedBytes& bytes, std::size_t entities) {
  for (auto _ : state) {
    std::size_t n = 0;
    // A rejected head leaves n at 0, which the count check below reports as a failure.
    if (read_message_head(bytes.view())) {
      MessageWalk walk(bytes, kPrefix, kSender);
      while (walk.next()) {
        benchmark::DoNotOptimize(&walk.data());
        ++n;
      }
    }
    if (n != entities) state.SkipWithError("walk failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseOneUserSample(benchmark::State& state) {
  parse(state, bytes_of(one_user_sample()), 1);
}
BENCHMARK(BM_ParseOneUserSample);
void BM_WalkOneUserSample(benchmark::State& state) { walk(state, bytes_of(one_user_sample()), 1); }
BENCHMARK(BM_WalkOneUserSample);
void BM_WalkInfoTsAndTenData(benchmark::State& state) { walk(state, bytes_of(ten_data(), 4), 10); }
BENCHMARK(BM_WalkInfoTsAndTenData);
void BM_WalkData64KiB(benchmark::State& state) { walk(state, bytes_of(big_data()), 1); }
BENCHMARK(BM_WalkData64KiB);

void BM_ParseInfoTsAndTenData(benchmark::State& state) {
  const SharedBytes bytes = bytes_of(ten_data(), 4);
  if (bytes.size() != 1400) state.SkipWithError("not 1,400 bytes");
  parse(state, bytes, 10);
}
BENCHMARK(BM_ParseInfoTsAndTenData);

void BM_ParseData64KiB(benchmark::State& state) { parse(state, bytes_of(big_data()), 1); }
BENCHMARK(BM_ParseData64KiB);

// Each iteration gets a fresh vector, so its allocation is timed along with the writing.
void write_vec(benchmark::State& state, const RtpsMessage& message) {
  for (auto _ : state) {
    auto bytes = message.write_to_vec();
    benchmark::DoNotOptimize(bytes->data());
  }
}

void write_pooled(benchmark::State& state, const RtpsMessage& message) {
  std::vector<std::uint8_t> buffer;
  for (auto _ : state) {
    // Clearing keeps the capacity, so once the first iteration has grown the buffer, later ones
    // write the same message without allocating it again. The gap to write_vec shows the cost of a
    // new vector.
    buffer.clear();
    if (!message.write_to_buffer(buffer)) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(buffer.data());
  }
}

void BM_WriteInfoTsAndTenData(benchmark::State& state) { write_vec(state, ten_data()); }
BENCHMARK(BM_WriteInfoTsAndTenData);
void BM_WriteInfoTsAndTenDataPooled(benchmark::State& state) { write_pooled(state, ten_data()); }
BENCHMARK(BM_WriteInfoTsAndTenDataPooled);
// Unlike parsing, writing into one contiguous buffer has to copy the 65,536 payload bytes, so this
// figure grows with the payload.
void BM_WriteData64KiB(benchmark::State& state) { write_vec(state, big_data()); }
BENCHMARK(BM_WriteData64KiB);
void BM_WriteData64KiBPooled(benchmark::State& state) { write_pooled(state, big_data()); }
BENCHMARK(BM_WriteData64KiBPooled);

}  // namespace

BENCHMARK_MAIN();
