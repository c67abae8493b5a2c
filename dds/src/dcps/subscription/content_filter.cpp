// The reader-side content filter of a reader of a content-filtered topic: asked by the history
// first of every change received, it fails open, dropping a change only when the filter,
// switched on, evaluated to false on its sample.

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/queried_sample.hpp"
#include "dcps/topic/content_filtered_topic.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using rtps::entities::history::CacheChange;
using rtps::entities::history::ChangeKind;

bool DataReader::content_filter_callback(const CacheChange& change) {
  // An error keeps the change, as a filter that cannot be applied must not lose samples.
  auto passes = passes_content_filter(change);
  return !passes || *passes;
}

DdsResult<bool> DataReader::passes_content_filter(const CacheChange& change) {
  const auto filtered = content_filtered_topic_.lock();
  if (!filtered) return true;
  if (filtered->is_deleted()) return infrastructure::fail(DdsError::Kind::AlreadyDeleted);
  if (!filtered->filtering()) return true;
  // Instance state changes reach the reader whatever the filter says of the instance's samples.
  if (change.kind != ChangeKind::Alive && change.kind != ChangeKind::AliveFiltered) return true;
  // One snapshot: the expression and the parameters it was checked with, together.
  const auto filter = filtered->current_filter();
  const auto sample = arrival_sample(change);
  if (!sample) return true;
  auto verdict = sample->satisfies(filter->parsed, filter->parameters);
  if (!verdict) return true;
  // A dropped change has no later step to hand its sample to.
  if (!*verdict) (void)take_arrival_sample(change);
  return *verdict;
}

}  // namespace zorvane::dcps::subscription
