#include <chrono>
#include <thread>

#include "common/clock.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"

namespace zorvane::rtps::entities::writer {

namespace {

constexpr std::chrono::microseconds kPollInterval{100};
// Time-outs up to this long are polled without sleeping.
constexpr std::chrono::nanoseconds kSpinLimit{1'000'000};

}  // namespace

bool StatefulWriter::wait_for_acknowledgments(const infrastructure::Duration& timeout) {
  // The target is read anew on every check: changes written during the wait count too. A
  // writer that has written nothing has nothing to wait for.
  const auto acknowledged = [this] {
    const types::SequenceNumber target = last_change_sequence_number();
    return target <= types::SequenceNumber{0, 0} || is_acked_by_all(target);
  };
  if (acknowledged()) return true;
  if (timeout.is_infinite()) {
    while (!acknowledged()) std::this_thread::sleep_for(kPollInterval);
    return true;
  }
  const auto normalised = timeout.normalised();
  const std::chrono::nanoseconds limit =
      std::chrono::seconds(normalised.sec) + std::chrono::nanoseconds(normalised.nanosec);
  const bool spin = limit <= kSpinLimit;
  const auto& clock = common::clock();
  const auto start = clock.monotonic();
  bool done = false;
  while (clock.monotonic() - start < limit) {
    if (!spin) std::this_thread::sleep_for(kPollInterval);
    done = acknowledged();
    if (done) break;
  }
  return done;
}

}  // namespace zorvane::rtps::entities::writer
