// Reads and takes through a read or query condition: its masks, every instance, and a query's
// selection and order.

#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/sample_access_internal.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

namespace {

// Both public forms end here and differ only in `take`. The condition moves into shared ownership,
// is checked against this reader, and only then reaches `read_or_take_w_condition`, which checks
// no ownership itself.
DdsResult<std::vector<Sample>> through_own(DataReader& reader, std::int32_t max_samples,
                                           QueryCondition condition, bool take) {
  // Shared for the call; the application's copies share its state.
  const std::shared_ptr<AnyReadCondition> held =
      std::make_shared<QueryCondition>(std::move(condition));
  // Checked before the read, so a foreign condition fails while DATA_AVAILABLE is still as it was.
  if (auto owned = reader.check_condition_ownership(held); !owned) {
    return tl::unexpected(owned.error());
  }
  return reader.read_or_take_w_condition(max_samples, held, take);
}

}  // namespace

DdsResult<std::vector<Sample>> DataReader::read_w_condition(std::int32_t max_samples,
                                                            QueryCondition condition) {
  return through_own(*this, max_samples, std::move(condition), false);
}

DdsResult<std::vector<Sample>> DataReader::take_w_condition(std::int32_t max_samples,
                                                            QueryCondition condition) {
  return through_own(*this, max_samples, std::move(condition), true);
}

DdsResult<std::vector<Sample>> DataReader::read_or_take_w_condition(
    std::int32_t max_samples, const std::shared_ptr<AnyReadCondition>& condition, bool take) {
  if (auto readable = check_readable(); !readable) return tl::unexpected(readable.error());
  if (max_samples == 0 || !condition) return fail(DdsError::Kind::BadParameter);
  // Held until the return, so that choosing changes and marking or removing them is one step to
  // other reads and takes.
  std::lock_guard access(access_lock_);
  // Cleared before the selection: a change arriving meanwhile sets the bit again instead of having
  // it wiped afterwards.
  if (auto cleared = set_data_available_changed(false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  // `nullopt` admits every instance; `true` marks the lists as a condition's, which sends the walk
  // to `walk_history`.
  const Selection selection{condition->get_sample_state_mask(), condition->get_view_state_mask(),
                            condition->get_instance_state_mask(), std::nullopt, true};
  // The cast gives null for a plain read condition, whose masks then select alone.
  return read_or_take_chosen(selection, sample_limit_of(max_samples),
                             dynamic_cast<const QueryCondition*>(condition.get()), take);
}

}  // namespace zorvane::dcps::subscription
