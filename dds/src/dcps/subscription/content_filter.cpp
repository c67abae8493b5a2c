// The reader-side content filter of a reader of a content-filtered topic: asked by the history
// first of every change received, it fails open, dropping a change only when the filter,
// switched on, evaluated to false on its sample.

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/queried_sample.hpp"
#include "dcps/topic/content_filter_plan.hpp"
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
  const topic::ContentFilterPlan* plan = filter->plan_for(type_support_);
  // A raw support's samples are the C API's; a reader of another type decodes none of them.
  if (plan != nullptr && !plan->dynamic() && sample_type_ != SampleType::ZorvaneData) {
    plan = nullptr;
  }
  // What the payload lets through is let through undecoded (a sample that decodes answers the
  // same). A refusal or an error is the decoded sample's to confirm: a payload that does not
  // decode is kept.
  if (plan != nullptr && plan->reads_payloads()) {
    const auto verdict = plan->evaluate_payload(change.data_payload.bytes());
    if (verdict && *verdict) return true;
  }
  const auto sample = arrival_sample(change);
  if (!sample) return true;
  auto verdict = plan != nullptr ? topic::sql::evaluate_filter(plan->filter(), sample->fields())
                                 : sample->satisfies(filter->parsed, filter->parameters);
  if (!verdict) return true;
  // A dropped change has no later step to hand its sample to.
  if (!*verdict) (void)take_arrival_sample(change);
  return *verdict;
}

}  // namespace zorvane::dcps::subscription
