// The trigger values of the reader's read and query conditions: set when a change arrives, and
// recomputed over the whole history after every read and take.
//
// Both decide and set the triggers with the history locked, so that a recompute and an
// arrival never cross: a condition is never left true by an arrival for a change that a take
// has just removed and recomputed without. Lock order: the history, the instance records, the
// read marks; a condition's callback slot and the wait-set's notification state after them.

#include <algorithm>
#include <optional>

#include "common/log.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/queried_sample.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::SampleStateKind;
using rtps::entities::history::SharedCacheChange;

namespace {

bool admits(std::uint32_t mask, std::uint32_t state) { return mask != 0 && (state & ~mask) == 0; }

// One condition as an evaluation looks at it: its masks, once OR-ed, and its query.
struct Candidate {
  AnyReadCondition* condition;
  const QueryCondition* query;
  std::uint32_t sample_mask;
  std::uint32_t view_mask;
  std::uint32_t instance_mask;
  bool satisfied = false;
  // Whether the instance being walked passes the view and instance masks.
  bool instance_admitted = false;

  explicit Candidate(AnyReadCondition& c)
      : condition(&c),
        query(dynamic_cast<const QueryCondition*>(&c)),
        sample_mask(state_mask_of(c.get_sample_state_mask())),
        view_mask(state_mask_of(c.get_view_state_mask())),
        instance_mask(state_mask_of(c.get_instance_state_mask())) {}

  bool admits_instance(const InstanceInfo& info) const {
    return admits(instance_mask, info.instance_state.to_bits()) &&
           admits(view_mask, info.view_state.to_bits());
  }
};

std::vector<Candidate> candidates_of(const DataReader::ReadConditionList& conditions) {
  std::vector<Candidate> candidates;
  candidates.reserve(conditions.size());
  for (const auto& condition : conditions) candidates.emplace_back(*condition);
  return candidates;
}

// Whether the instance's changes still hold `change`: a new one is found at their end.
bool still_held(const Bucket& changes, const CacheChange& change) {
  return std::any_of(std::make_reverse_iterator(changes.end()),
                     std::make_reverse_iterator(changes.begin()), [&](const SharedCacheChange& c) {
                       return c->sequence_number == change.sequence_number &&
                              c->writer_guid == change.writer_guid;
                     });
}

}  // namespace

void log_failed_refresh(const DdsError& error) {
  ZORVANE_LOG_ERROR("zorvane::dcps::subscription::data_reader",
                    "Failed to update read conditions: {}", error.to_string());
}

void DataReader::on_new_change(const SharedCacheChange& change) {
  // Taken whatever follows, so that the slot does not keep the sample beyond its arrival.
  auto arrived = take_arrival_sample(*change);
  // A reader without conditions, the common one, shares no list per arrival.
  if (!any_read_conditions_.load(std::memory_order_acquire)) return;
  const auto conditions = snapshot_read_conditions();
  if (conditions->empty()) return;
  std::vector<Candidate> candidates = candidates_of(*conditions);
  // A true query that no wait-set listens to has nothing to gain from this change: setting it
  // again wakes nobody, and a recompute that makes it false sees this change, stored before
  // this call.
  for (Candidate& c : candidates) {
    c.satisfied =
        c.query && !c.condition->is_attached() && c.condition->get_trigger_value().value_or(false);
  }
  // Decoded before the history is locked, once for all the queries, unless the key step or the
  // content filter of this arrival decoded it already. A change that cannot be built or decoded
  // (one without data among them) satisfies no query.
  std::shared_ptr<const QueriedSample> decoded;
  if (std::any_of(candidates.begin(), candidates.end(),
                  [](const Candidate& c) { return c.query && !c.satisfied; })) {
    if (arrived) {
      decoded = std::move(*arrived);
    } else if (auto sample =
                   change_to_sample(change, change->instance_handle,
                                    SampleStateKind::NOT_READ_SAMPLE_STATE, InstanceInfo{})) {
      if (auto queried = QueriedSample::decode(*sample, sample_type_)) {
        decoded = std::move(*queried);
      }
    }
  }

  auto locked = history_->lock();
  const InstanceRecord* record = DataReaderHistory::in(locked).instance(change->instance_handle);
  if (record == nullptr || !still_held(record->changes, *change)) return;
  InstanceInfo states;
  {
    auto infos = instance_infos_.lock();
    const InstanceInfo* info = infos->find(change->instance_handle);
    if (info == nullptr) return;
    states.instance_state = info->instance_state;
    states.view_state = info->view_state;
  }
  const std::uint32_t sample_state = (is_marked_read(change->writer_guid, change->sequence_number)
                                          ? SampleStateKind::READ_SAMPLE_STATE
                                          : SampleStateKind::NOT_READ_SAMPLE_STATE)
                                         .to_bits();
  for (const Candidate& c : candidates) {
    if (c.satisfied || !c.admits_instance(states) || !admits(c.sample_mask, sample_state)) {
      continue;
    }
    if (c.query) {
      // An evaluation that fails leaves the condition as it is.
      if (!decoded) continue;
      const auto satisfied = decoded->satisfies(*c.query);
      if (!satisfied || !*satisfied) continue;
    }
    c.condition->set_trigger_value(true);
  }
}

DdsResult<void> DataReader::refresh_listed_conditions() {
  // A reader without conditions, the common one, is answered in the header without a call.
  const auto conditions = snapshot_read_conditions();
  if (conditions->empty()) return {};
  std::vector<Candidate> candidates = candidates_of(*conditions);
  std::size_t open = candidates.size();
  std::optional<DdsError> first_error;
  // An instance the state machine never heard of counts as a new, alive one.
  static const InstanceInfo kUnknownInstance{};

  auto locked = history_->lock();
  {
    auto infos = instance_infos_.lock();
    auto marks = read_samples_.lock();
    const auto is_read = [&](const CacheChange& change) {
      if (marks->empty()) return false;
      const auto found = marks->find(change.writer_guid);
      return found != marks->end() && found->second.contains(change.sequence_number);
    };
    DataReaderHistory::in(locked).each_instance_until(
        [&](const InstanceHandle& handle, const Bucket& changes) {
          const InstanceInfo* found = infos->find(handle);
          const InstanceInfo& info = found == nullptr ? kUnknownInstance : *found;
          bool any = false;
          for (Candidate& c : candidates) {
            c.instance_admitted = !c.satisfied && c.admits_instance(info);
            any = any || c.instance_admitted;
          }
          if (!any) return false;
          for (const SharedCacheChange& change : changes) {
            const std::uint32_t state = (is_read(*change) ? SampleStateKind::READ_SAMPLE_STATE
                                                          : SampleStateKind::NOT_READ_SAMPLE_STATE)
                                            .to_bits();
            std::optional<std::unique_ptr<const QueriedSample>> decoded;
            for (Candidate& c : candidates) {
              if (c.satisfied || !c.instance_admitted || !admits(c.sample_mask, state)) continue;
              if (c.query) {
                if (!decoded) {
                  decoded.emplace();
                  auto sample =
                      change_to_sample(change, handle, SampleStateKind::from_bits(state), info);
                  if (sample) {
                    if (auto queried = QueriedSample::decode(*sample, sample_type_)) {
                      *decoded = std::move(*queried);
                    }
                  }
                }
                if (!*decoded) continue;
                const auto satisfied = (*decoded)->satisfies(*c.query);
                if (!satisfied && !first_error) first_error = satisfied.error();
                if (!satisfied || !*satisfied) continue;
              }
              c.satisfied = true;
              --open;
            }
            if (open == 0) return true;
          }
          return false;
        });
  }
  for (const Candidate& c : candidates) c.condition->set_trigger_value(c.satisfied);
  if (first_error) return tl::unexpected(std::move(*first_error));
  return {};
}

}  // namespace zorvane::dcps::subscription
