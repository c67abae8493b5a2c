// Reliable user data between two bridges over real UDP while the user traffic of both sides is
// lost and reordered at random (discovery is not): every sample arrives, once and in order, and
// the writer falls silent once all is acknowledged.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/random_loss_transport.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

namespace history = entities::history;
namespace infra = zorvane::infrastructure;
using bridge_testing::Clock;
using std::chrono::milliseconds;
namespace decorators = transport::decorators;

constexpr std::uint8_t kStreamHeartbeatId = 0x07;
constexpr const char* kStreamTopic = "LossStream";

using bridge_testing::TakeEveryChange;

// What the reader got, checked as it arrives against what is expected next.
class Arrivals {
 public:
  using Check = std::function<std::optional<std::string>(std::uint64_t index,
                                                         std::span<const std::uint8_t> payload)>;
  explicit Arrivals(Check check) : check_(std::move(check)) {}

  void take(const history::CacheChange& change) {
    std::lock_guard lock(mutex_);
    if (change.kind != history::ChangeKind::Alive) return;
    if (!fault_) fault_ = check_(count_, change.data_payload.bytes());
    ++count_;
  }
  std::uint64_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::optional<std::string> fault() const {
    std::lock_guard lock(mutex_);
    return fault_;
  }

 private:
  const Check check_;
  mutable std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::optional<std::string> fault_;
};

// How one run is set up: the loss on each side and the endpoints' timings.
struct LossyRun {
  decorators::RandomLossSettings writer_side;
  decorators::RandomLossSettings reader_side;
  // Short timings keep a run brief. A repaired change goes without a HEARTBEAT behind it, so
  // each round of repairs waits for the writer's periodic HEARTBEAT and then the reader's
  // response delay; and one ACKNACK asks for at most 256 numbers from its first missing one.
  milliseconds heartbeat_period{5};
  milliseconds heartbeat_response_delay{1};
  std::int32_t fragment_size = 0;
};

// The writer side's seed: ZORVANE_TEST_LOSS_SEED when set (to repeat the losses of a failed
// run, whose report names its seeds), else `fallback`. The reader side takes the next number.
std::uint64_t writer_seed(std::uint64_t fallback) {
  const char* text = std::getenv("ZORVANE_TEST_LOSS_SEED");
  return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

infra::Duration duration_of(milliseconds span) {
  return {static_cast<std::int32_t>(span.count() / 1000),
          static_cast<std::uint32_t>(span.count() % 1000) * 1000000u};
}

// A writer bridge and a reader bridge, discovered and with one reliable writer and reader of
// the stream topic matched to each other.
class LossyPair {
 public:
  LossyPair(const LossyRun& run, Arrivals::Check check)
      : run_(run),
        writer_logics_(run.writer_side),
        reader_logics_(run.reader_side),
        arrivals_(std::make_shared<Arrivals>(std::move(check))) {}
  ~LossyPair() { (void)shut_down(); }

  std::optional<std::string> set_up() {
    const infra::qos::DomainParticipantQos qos;
    auto a = DcpsBridge::create(0, qos, writer_logics_);
    auto b = DcpsBridge::create(0, qos, reader_logics_);
    if (!a || !b) return "create failed";
    writer_bridge_ = std::move(*a);
    reader_bridge_ = std::move(*b);
    if (!writer_bridge_->start() || !reader_bridge_->start()) return "start failed";
    if (!bridge_testing::within(milliseconds(8000), [&] {
          return bridge_testing::knows(*writer_bridge_, *reader_bridge_) &&
                 bridge_testing::knows(*reader_bridge_, *writer_bridge_);
        })) {
      return "no discovery";
    }
    if (auto failed = make_writer()) return failed;
    if (auto failed = make_reader()) return failed;
    if (!bridge_testing::within(milliseconds(8000), [&] {
          return writer_->matched_reader_guids().size() == 1 &&
                 reader_->matched_writer_guids().size() == 1;
        })) {
      return "no match";
    }
    return std::nullopt;
  }

  // Adds a change of `payload` to the writer's cache, which sends it.
  std::optional<std::string> write(std::span<const std::uint8_t> payload) {
    auto change = std::make_shared<const history::CacheChange>(writer_->new_change(
        history::ChangeKind::Alive, payload, types::InstanceHandle{}, types::RtpsTime::now()));
    written_.push_back(change);
    if (auto added = writer_->writer_cache()->lock()->add_change(std::move(change), *writer_);
        !added) {
      return "write: " + added.error().to_string();
    }
    return std::nullopt;
  }

  // Removes the written changes every reader acknowledged from the writer's cache.
  void forget_acknowledged() {
    const std::int64_t acked = acked_->load();
    auto cache = writer_->writer_cache()->lock();
    while (!written_.empty() && written_.front()->sequence_number.value() <= acked) {
      cache->remove_change(written_.front());
      written_.pop_front();
    }
  }

  std::int64_t acknowledged() const { return acked_->load(); }
  const Arrivals& arrivals() const { return *arrivals_; }
  entities::writer::StatefulWriter& writer() { return *writer_; }
  decorators::RandomLossTransport& writer_transport() { return *writer_logics_.user_transport(); }
  decorators::RandomLossTransport& reader_transport() { return *reader_logics_.user_transport(); }

  // The seeds and what each side's decorator did, for a failure report.
  std::string describe() {
    const auto side = [](const char* name, decorators::RandomLossTransport& lossy) {
      const auto counts = lossy.counts();
      return std::string(name) + " seed " + std::to_string(lossy.seed()) + ": " +
             std::to_string(counts.sends) + " sends, " + std::to_string(counts.dropped) +
             " dropped, " + std::to_string(counts.reordered) + " reordered";
    };
    return side("writer", writer_transport()) + "; " + side("reader", reader_transport()) +
           "; received " + std::to_string(arrivals_->count()) + ", acknowledged " +
           std::to_string(acknowledged());
  }

  std::optional<std::string> shut_down() {
    bool ok = true;
    if (writer_bridge_) ok = writer_bridge_->shutdown().has_value() && ok;
    if (reader_bridge_) ok = reader_bridge_->shutdown().has_value() && ok;
    if (!ok) return "shutdown failed";
    return std::nullopt;
  }

 private:
  std::optional<std::string> make_writer() {
    zorvane::builtin::topic::PublicationBuiltinTopicData data;
    data.endpoint_guid = writer_bridge_->rtps_participant()->new_entity_guid(
        entities::participant::kWriterNoKeyKind);
    data.topic_name = kStreamTopic;
    data.type_name = "LossSample";
    data.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    data.writer_reliability_extension.heartbeat_period = duration_of(run_.heartbeat_period);
    data.data_frag.max_size = run_.fragment_size;
    auto made = writer_bridge_->create_writer(data, nullptr);
    if (!made) return "writer: " + made.error().to_string();
    writer_ = std::dynamic_pointer_cast<entities::writer::StatefulWriter>(*made);
    if (!writer_) return "the reliable writer is not stateful";
    writer_->set_all_acked_callback([acked = acked_](types::SequenceNumber sn) {
      if (sn.value() > acked->load()) acked->store(sn.value());
      return true;
    });
    return std::nullopt;
  }

  std::optional<std::string> make_reader() {
    zorvane::builtin::topic::SubscriptionBuiltinTopicData data;
    data.endpoint_guid = reader_bridge_->rtps_participant()->new_entity_guid(
        entities::participant::kReaderNoKeyKind);
    data.set_guid(data.endpoint_guid);
    data.topic_name = kStreamTopic;
    data.type_name = "LossSample";
    data.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    infra::qos::DataReaderQos qos;
    qos.reliability.kind = data.reliability.kind;
    qos.reader_reliability_extension.heartbeat_response_delay =
        duration_of(run_.heartbeat_response_delay);
    auto made = reader_bridge_->create_reader(data, qos, nullptr, nullptr);
    if (!made) return "reader: " + made.error().to_string();
    reader_ = *made;
    reader_history_ = std::make_shared<history::DataReaderHistoryCell>(
        std::make_unique<bridge_testing::TakeEveryChange>());
    if (auto set = reader_->set_datareader_cache(reader_history_); !set) {
      return "reader history: " + set.error().to_string();
    }
    // Each change is checked and then let go of: the history keeps none, nor does the reader's
    // cache, so a long stream keeps the memory flat.
    reader_->set_change_listener(std::make_shared<const entities::endpoint::ChangeCallback>(
        [arrivals = arrivals_](history::SharedCacheChange change) { arrivals->take(*change); }));
    return std::nullopt;
  }

  const LossyRun run_;
  decorators::RandomLossLogicFactory writer_logics_;
  decorators::RandomLossLogicFactory reader_logics_;
  const std::shared_ptr<Arrivals> arrivals_;
  const std::shared_ptr<std::atomic<std::int64_t>> acked_ =
      std::make_shared<std::atomic<std::int64_t>>(0);
  std::unique_ptr<DcpsBridge> writer_bridge_;
  std::unique_ptr<DcpsBridge> reader_bridge_;
  std::shared_ptr<entities::writer::StatefulWriter> writer_;
  std::shared_ptr<entities::reader::RtpsReader> reader_;
  std::shared_ptr<history::DataReaderHistoryCell> reader_history_;
  std::deque<history::SharedCacheChange> written_;
};

// Polls `done` until it holds, failing once `progress` has not moved for `quiet`.
template <class Done, class Progress>
bool while_progressing(milliseconds quiet, Done done, Progress progress) {
  auto last = progress();
  auto moved = Clock::now();
  while (!done()) {
    std::this_thread::sleep_for(milliseconds(1));
    if (const auto now = progress(); now != last) {
      last = now;
      moved = Clock::now();
    } else if (Clock::now() - moved > quiet) {
      return false;
    }
  }
  return true;
}

// ---- the stream of small samples ----

constexpr std::uint64_t kStreamSamples = 100000;
// The unacknowledged changes the writer may have out, as a KEEP_ALL writer with resource limits
// would block beyond them.
constexpr std::int64_t kStreamWindow = 2000;

std::vector<std::uint8_t> index_payload(std::uint64_t index) {
  std::vector<std::uint8_t> payload(8);
  std::memcpy(payload.data(), &index, sizeof index);
  return payload;
}

std::optional<std::string> check_index(std::uint64_t expected, std::span<const std::uint8_t> got) {
  std::uint64_t index = 0;
  if (got.size() != sizeof index) return "sample " + std::to_string(expected) + " has a wrong size";
  std::memcpy(&index, got.data(), sizeof index);
  if (index == expected) return std::nullopt;
  return "expected sample " + std::to_string(expected) + ", got " + std::to_string(index);
}

LossyRun stream_run() {
  LossyRun run;
  const std::uint64_t seed = writer_seed(0x5eed0001);
  run.writer_side = {.drop_probability = 0.25, .reorder_probability = 0.1, .seed = seed};
  run.reader_side = {.drop_probability = 0.25, .reorder_probability = 0.1, .seed = seed + 1};
  return run;
}

std::string stream_through_loss() {
  LossyPair pair(stream_run(), check_index);
  if (auto failed = pair.set_up()) return *failed;
  const auto fail = [&](const std::string& what) { return what + " (" + pair.describe() + ")"; };
  for (std::uint64_t index = 0; index < kStreamSamples; ++index) {
    const auto sn = static_cast<std::int64_t>(index + 1);
    if (sn - pair.acknowledged() > kStreamWindow &&
        !while_progressing(
            milliseconds(10000), [&] { return sn - pair.acknowledged() <= kStreamWindow; },
            [&] { return pair.acknowledged(); })) {
      return fail("the writer's window stalled at sample " + std::to_string(index));
    }
    pair.forget_acknowledged();
    if (auto failed = pair.write(index_payload(index))) return fail(*failed);
  }
  const auto all = static_cast<std::int64_t>(kStreamSamples);
  if (!while_progressing(
          milliseconds(10000),
          [&] { return pair.acknowledged() == all && pair.arrivals().count() >= kStreamSamples; },
          [&] { return pair.acknowledged() + pair.arrivals().count(); })) {
    return fail("the stream's end stalled");
  }
  if (auto fault = pair.arrivals().fault()) return fail(*fault);
  if (pair.arrivals().count() != kStreamSamples) return fail("samples came more than once");
  const auto counts = pair.writer_transport().counts();
  if (counts.dropped == 0 || counts.reordered == 0) return fail("nothing was lost or reordered");

  // Everything acknowledged: the periodic HEARTBEAT stops and nothing more goes out.
  if (!bridge_testing::within(milliseconds(2000),
                              [&] { return !pair.writer().is_heartbeat_active(); })) {
    return fail("the periodic heartbeat still runs after the last acknowledgement");
  }
  const auto beats = pair.writer_transport().sends_carrying(kStreamHeartbeatId);
  std::this_thread::sleep_for(milliseconds(1000));
  const auto later = pair.writer_transport().sends_carrying(kStreamHeartbeatId);
  if (later != beats) {
    return fail(std::to_string(later - beats) + " HEARTBEATs after the last acknowledgement");
  }
  if (auto failed = pair.shut_down()) return *failed;
  return "ok";
}

TEST(BridgeReliableLoss, StreamArrivesCompleteOnceAndInOrderThroughLossAndReordering) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), stream_through_loss));
}

// ---- large samples in fragments ----

constexpr std::size_t kLargeSampleSize = std::size_t{1} << 20;
constexpr std::uint64_t kLargeSamples = 3;
constexpr std::int32_t kLargeFragmentSize = 1400;
constexpr std::uint8_t kLargeNackFragId = 0x12;

// Each 32-bit word holds its own position and the sample's index, so a fragment put in the
// wrong place, or into the wrong sample, shows.
std::vector<std::uint8_t> large_payload(std::uint64_t index) {
  std::vector<std::uint8_t> payload(kLargeSampleSize);
  for (std::size_t word = 0; word < payload.size() / 4; ++word) {
    const auto value = static_cast<std::uint32_t>(word * 2654435761u + index * 40503u);
    std::memcpy(payload.data() + word * 4, &value, 4);
  }
  return payload;
}

std::optional<std::string> check_large(std::uint64_t expected, std::span<const std::uint8_t> got) {
  const auto want = large_payload(expected);
  const std::string name = "sample " + std::to_string(expected);
  if (got.size() != want.size()) {
    return name + " has " + std::to_string(got.size()) + " bytes";
  }
  for (std::size_t at = 0; at < want.size(); ++at) {
    if (got[at] != want[at]) return name + " differs first at byte " + std::to_string(at);
  }
  return std::nullopt;
}

std::string large_samples_through_loss() {
  LossyRun run;
  // A fifth of the writer's DATA_FRAGs and HEARTBEATs go, and some of the reader's NACK_FRAGs
  // and ACKNACKs.
  const std::uint64_t seed = writer_seed(0x5eed0003);
  run.writer_side = {.drop_probability = 0.2, .reorder_probability = 0.05, .seed = seed};
  run.reader_side = {.drop_probability = 0.15, .reorder_probability = 0.05, .seed = seed + 1};
  run.fragment_size = kLargeFragmentSize;
  LossyPair pair(run, check_large);
  if (auto failed = pair.set_up()) return *failed;
  const auto fail = [&](const std::string& what) { return what + " (" + pair.describe() + ")"; };
  if (pair.writer().fragment_size() != kLargeFragmentSize) return fail("fragment size not taken");

  for (std::uint64_t index = 0; index < kLargeSamples; ++index) {
    if (auto failed = pair.write(large_payload(index))) return fail(*failed);
  }
  const auto all = static_cast<std::int64_t>(kLargeSamples);
  if (!bridge_testing::within(milliseconds(30000), [&] {
        return pair.acknowledged() == all && pair.arrivals().count() >= kLargeSamples;
      })) {
    return fail("the samples stalled");
  }
  if (auto fault = pair.arrivals().fault()) return fail(*fault);
  if (pair.arrivals().count() != kLargeSamples) return fail("samples came more than once");
  if (pair.writer_transport().counts().dropped == 0) return fail("nothing was lost");
  if (pair.reader_transport().sends_carrying(kLargeNackFragId) == 0) {
    return fail("no fragment was asked for again");
  }
  if (auto failed = pair.shut_down()) return *failed;
  return "ok";
}

// A DATA_FRAG carries as many fragments as the message size allows: many by default, one when
// messages are kept to an Ethernet frame.
TEST(BridgeReliableLoss, LargeSamplesArriveByteExactThroughFragmentLoss) {
  const struct {
    const char* name;
    std::vector<test_support::EnvSetting> env;
  } cases[] = {
      {"default message size", {}},
      {"1500-byte messages", {{"ZORVANE_MAX_MESSAGE_SIZE", "1500"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zorvane::test_support::TempDir dir;
    ZORVANE_EXPECT_BRIDGE_BODY_OK(
        bridge_testing::run_in_private_network(c.env, dir.path(), large_samples_through_loss));
  }
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
