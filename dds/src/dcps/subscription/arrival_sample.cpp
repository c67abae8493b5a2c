// One decoded sample per arrival: the slot that hands the sample decoded for a received change
// from the step that decoded it to the later steps of the same arrival.

#include <utility>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/queried_sample.hpp"

namespace zorvane::dcps::subscription {

using rtps::entities::history::CacheChange;
using rtps::entities::history::ChangeKind;

std::shared_ptr<const QueriedSample> DataReader::arrival_sample(const CacheChange& change) {
  {
    auto slot = arrival_.lock();
    if (*slot && (*slot)->writer == change.writer_guid && (*slot)->sn == change.sequence_number) {
      return (*slot)->sample;
    }
  }
  std::shared_ptr<const QueriedSample> sample;
  // Only the alive kinds carry a sample; the others carry a key.
  if (change.kind == ChangeKind::Alive || change.kind == ChangeKind::AliveFiltered) {
    auto decoded =
        QueriedSample::decode_payload(change.data_payload.bytes(), type_support_, sample_type_);
    if (decoded) sample = std::move(*decoded);
  }
  std::optional<ArrivalSample> replaced =
      ArrivalSample{.writer = change.writer_guid, .sn = change.sequence_number, .sample = sample};
  {
    auto slot = arrival_.lock();
    slot->swap(replaced);
    arrival_held_.store(true, std::memory_order_release);
  }
  return sample;
}

std::optional<std::shared_ptr<const QueriedSample>> DataReader::take_arrival_sample(
    const CacheChange& change) {
  if (!arrival_held_.load(std::memory_order_acquire)) return std::nullopt;
  std::optional<ArrivalSample> held;
  {
    auto slot = arrival_.lock();
    slot->swap(held);
    arrival_held_.store(false, std::memory_order_release);
  }
  // Another change's sample is stale by now: it goes too.
  if (!held || held->writer != change.writer_guid || held->sn != change.sequence_number) {
    return std::nullopt;
  }
  return std::move(held->sample);
}

}  // namespace zorvane::dcps::subscription
