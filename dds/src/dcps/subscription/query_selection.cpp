// What a read or take returns, chosen before anything is marked or removed: the changes that
// pass the masks, and with a query condition its query, in the order of its ORDER BY items.

#include "common/log.hpp"
#include "dcps/subscription/order_by.hpp"
#include "dcps/subscription/queried_sample.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::SampleStateKind;
using rtps::entities::history::SharedCacheChange;

namespace {

// The entry of a change whose sample cannot be built is left out, and the change stays.
std::optional<Sample> built_or_logged(DdsResult<Sample> sample) {
  if (sample) return std::move(*sample);
  ZORVANE_LOG_ERROR("zorvane::dcps::subscription::data_reader",
                    "A sample that cannot be built stays in the history: {}",
                    sample.error().message());
  return std::nullopt;
}

// The query on one decoded candidate, or an error to answer. A change without data satisfies
// no query.
DdsResult<bool> accepts(const topic::sql::SqlExpression& query,
                        std::span<const std::string> parameters,
                        const DdsResult<std::unique_ptr<const QueriedSample>>& decoded) {
  if (!decoded) {
    if (decoded.error().kind() == DdsError::Kind::NoData) return false;
    return tl::unexpected(decoded.error());
  }
  return topic::sql::evaluate_filter(query, (*decoded)->fields(), parameters);
}

// A candidate of an ordered query read: its entry, and the error its decoding or its query
// gave, answered if the candidate is reached in order.
struct Ordered {
  SharedCacheChange change;
  Sample entry;
  std::optional<DdsError> error;
};

// The instances of `changes` stop being NEW, each run of one instance looked up once.
void mark_viewed(InstanceInfoTable& infos, std::span<const SharedCacheChange> changes) {
  const types::InstanceHandle* last = nullptr;
  for (const auto& change : changes) {
    if (last != nullptr && *last == change->instance_handle) continue;
    last = &change->instance_handle;
    InstanceInfo* info = infos.find(*last);
    if (info && info->view_state == infrastructure::ViewStateKind::NEW_VIEW_STATE) {
      info->view_state = infrastructure::ViewStateKind::NOT_NEW_VIEW_STATE;
    }
  }
}

}  // namespace

DdsResult<InstanceSnapshot> DataReader::choose_changes(const Selection& selection,
                                                       std::int32_t& remaining,
                                                       const QueryCondition* query,
                                                       Chosen& chosen) {
  // The parameters as they are now serve the whole call.
  std::vector<std::string> parameters;
  const topic::sql::SqlExpression* expression = nullptr;
  const std::vector<std::string>* order_by = nullptr;
  if (query != nullptr) {
    auto current = query->get_query_parameters();
    if (!current) return tl::unexpected(current.error());
    parameters = std::move(*current);
    expression = &query->parsed_expression();
    const auto* form = std::get_if<topic::sql::SqlExpression::QueryExpression>(&expression->form);
    if (form != nullptr && form->order_by) order_by = &*form->order_by;
  }

  if (order_by == nullptr) {
    // In return order the walk can stop at the last sample wanted.
    const auto visit = [&](const SharedCacheChange& change, SampleStateKind state,
                           const InstanceInfo& info) -> DdsResult<bool> {
      // Without a query every buildable sample is an entry: built where it stays.
      if (const auto& timestamp = entry_timestamp_of(*change); expression == nullptr && timestamp) {
        fill_sample(chosen.entries.emplace_back(), *change, *timestamp, change->instance_handle,
                    state, info, type_support_);
        chosen.changes.push_back(change);
        return true;
      }
      auto sample = built_or_logged(change_to_sample(change, change->instance_handle, state, info));
      if (!sample) return false;
      if (expression != nullptr) {
        auto accepted =
            accepts(*expression, parameters, QueriedSample::decode(*sample, sample_type_));
        if (!accepted || !*accepted) return accepted;
      }
      chosen.changes.push_back(change);
      chosen.entries.push_back(std::move(*sample));
      return true;
    };
    // Without a query, the common walk when it applies: what a take removes, and the views it
    // marks, done under the locks of the walk.
    const auto settle = [&](DataReaderHistory& history, InstanceInfoTable& infos) {
      if (chosen.changes.empty()) return;
      if (chosen.take) {
        DataReaderHistory::Reclaimed reclaimed;
        history.remove_changes(chosen.changes.view(), &reclaimed);
        for (const auto& handle : reclaimed) infos.erase(handle);
        if (!reclaimed.empty()) instance_moves_.fetch_add(1, std::memory_order_relaxed);
      }
      mark_viewed(infos, chosen.changes.view());
      chosen.settled = true;
    };
    if (expression == nullptr) {
      return walk_selection(
          selection, remaining, visit,
          [&](std::size_t most) {
            chosen.changes.reserve(most);
            chosen.entries.reserve(most);
          },
          settle);
    }
    return walk_history(selection, remaining, visit);
  }

  // Ordered, any candidate may come first: every one that passes the masks is decoded once,
  // for its query and its ORDER BY values, and only those values are kept. The candidates the
  // query refuses, and changes without data, are left out of the sort: they are passed over
  // wherever they stand.
  std::vector<Ordered> candidates;
  OrderByKeys keys(*order_by);
  std::int32_t unlimited = std::numeric_limits<std::int32_t>::max();
  auto snapshot = walk_history(
      selection, unlimited,
      [&](const SharedCacheChange& change, SampleStateKind state,
          const InstanceInfo& info) -> DdsResult<bool> {
        auto sample =
            built_or_logged(change_to_sample(change, change->instance_handle, state, info));
        if (!sample) return false;
        auto decoded = QueriedSample::decode(*sample, sample_type_);
        auto accepted = accepts(*expression, parameters, decoded);
        if (accepted && !*accepted) return false;
        if (decoded) {
          const topic::sql::FieldAccess fields = (*decoded)->fields();
          keys.add(&fields, change->sequence_number);
        } else {
          keys.add(nullptr, change->sequence_number);
        }
        std::optional<DdsError> error;
        if (!accepted) error = std::move(accepted.error());
        candidates.push_back({change, std::move(*sample), std::move(error)});
        return false;
      });
  if (!snapshot) return snapshot;
  for (const std::size_t i : keys.order()) {
    if (remaining < 1) break;
    Ordered& c = candidates[i];
    if (c.error) return tl::unexpected(std::move(*c.error));
    chosen.changes.push_back(std::move(c.change));
    chosen.entries.push_back(std::move(c.entry));
    --remaining;
  }
  return snapshot;
}

}  // namespace zorvane::dcps::subscription
