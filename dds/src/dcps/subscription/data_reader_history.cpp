// The history's making, its link to the reader, the steps of the receive road around
// `add_change` and the counting queries.

#include "dcps/subscription/data_reader_history.hpp"

#include <utility>

#include "dcps/publication/lifespan_timer.hpp"
#include "dcps/subscription/reader_history_owner.hpp"
#include "dcps/subscription/sample_rejected_notices.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::dcps::subscription {

namespace {

// A reader history's lifespan timer of one writer, by the reader's entity id and the writer's
// GUID: two readers of one participant may read the same writer.
constexpr std::uint8_t kReaderLifespanTimer = 19;

utils::timer::TimerKey reader_lifespan_key(const types::EntityId& reader,
                                           const types::Guid& writer) {
  return utils::timer::TimerKey::entity_guid(kReaderLifespanTimer, reader, writer);
}

}  // namespace

// Members are initialised in the order of their declaration, and `table_` reads
// `limits_.evict_on_full`, so `limits_` must stay declared before `table_`.
DataReaderHistory::DataReaderHistory(const DataReaderHistoryAttributes& attrs)
    : reader_guid_(attrs.reader_guid),
      limits_(ReaderLimits::from_qos(attrs.reliability, attrs.history, attrs.resource_limits,
                                     attrs.has_key)),
      exclusive_(attrs.ownership == infrastructure::qos::OwnershipQosPolicyKind::Exclusive),
      table_(attrs.destination_order, limits_.evict_on_full),
      lifespan_timers_(std::make_shared<publication::LifespanTimers>(
          attrs.timer_service, reader_lifespan_key, attrs.reader_guid.entity_id)),
      notices_(std::make_shared<SampleRejectedNotices>(attrs.timer_service, attrs.reader_guid)),
      timer_service_(attrs.timer_service) {}

// The history needs a link to the cell that holds it, which can be set only once the cell exists.
// `raw` stays valid because moving the unique_ptr does not move the object.
std::shared_ptr<DataReaderHistoryCell> DataReaderHistory::create(
    const DataReaderHistoryAttributes& attrs) {
  auto history = std::make_unique<DataReaderHistory>(attrs);
  DataReaderHistory* raw = history.get();
  auto cell = std::make_shared<DataReaderHistoryCell>(std::move(history));
  raw->cell_ = cell;
  return cell;
}

// The cast is unchecked: it relies on the cell holding a DataReaderHistory, which is what `create`
// and `remake` put there. The reference is good only while the guard is held and the history is
// not remade.
DataReaderHistory& DataReaderHistory::in(DataReaderHistoryCell::Guard& locked) {
  return static_cast<DataReaderHistory&>(**locked);
}

// Swaps the history inside its cell, so whoever shares the cell sees the new one. The cell link,
// the owner and the content filter mark are carried over; samples and limits are not. The last
// assignment destroys the old history under the caller's lock, and `previous` must not be used
// after it.
void DataReaderHistory::remake(DataReaderHistoryCell::Guard& locked,
                               const DataReaderHistoryAttributes& attrs) {
  const DataReaderHistory& previous = in(locked);
  auto history = std::make_unique<DataReaderHistory>(attrs);
  history->cell_ = previous.cell_;
  history->set_owner(previous.owner_);
  history->content_filter_ = previous.content_filter_;
  *locked = std::move(history);
}

DataReaderHistory::~DataReaderHistory() {
  std::vector<types::Guid> writers;
  {
    // Held for the whole walk: a guard made in the loop's head would end before it.
    auto table = lifespan_timers_->lock();
    for (const auto& entry : *table) writers.push_back(entry.first);
  }
  // The timers are removed from a copied list once the table's lock is released, so the removal
  // neither runs under that lock nor changes the table during the walk.
  for (const auto& writer : writers) publication::remove_lifespan_timer(*lifespan_timers_, writer);
}

void DataReaderHistory::set_owner(std::weak_ptr<ReaderHistoryOwner> owner) {
  // Copied here and moved on the next line; the other way round `owner_` would be left empty.
  owner_ = owner;
  notices_->set_owner(std::move(owner));
}

void DataReaderHistory::install_content_filter() { content_filter_ = true; }

// A missing owner gives false without being remembered, so the question is put again next time.
// Only a final no is kept in `never_coherent_`.
bool DataReaderHistory::is_coherent_access() {
  if (never_coherent_) return false;
  const auto owner = owner_.lock();
  if (!owner) return false;
  // Once the answer is known to be false for good, no reader needs asking again.
  never_coherent_ = owner->never_coherent_access();
  return !never_coherent_ && owner->is_coherent_access();
}

DdsResult<void> DataReaderHistory::stamp_received_change(CacheChange& change) {
  if (change.instance_handle.is_defined) {
    // Only whether the reader is there: `add_change` locks it next.
    if (owner_.expired()) return infrastructure::fail_with("DataReader has been dropped");
  } else {
    const auto owner = owner_.lock();
    if (!owner) return infrastructure::fail_with("DataReader has been dropped");
    auto handle = owner->instance_handle_of_change(change);
    if (!handle) return tl::unexpected(std::move(handle.error()));
    change.instance_handle = *handle;
  }
  // The time is set last, so a change refused above is returned without a reception time.
  change.reception_timestamp = types::RtpsTime::now();
  return {};
}

// Judges a whole batch before any of it is added and changes nothing. With max_samples 10, 7
// samples held and 4 incoming, 11 is too many; if full histories evict, the held ones count as 0
// and the 4 fit. New instances count against max_instances in either case.
bool DataReaderHistory::fits_resource_limits(
    const std::map<InstanceHandle, std::size_t>& changes_per_instance) const {
  std::int64_t incoming = 0;
  std::int64_t new_instances = 0;
  for (const auto& [handle, count] : changes_per_instance) {
    const auto n = static_cast<std::int64_t>(count);
    incoming += n;
    // Changes without an instance count towards the total only.
    if (handle.is_nil()) continue;
    const InstanceRecord* record = table_.find(handle);
    if (!record) ++new_instances;
    const std::int64_t existing =
        limits_.evict_on_full || !record ? 0 : static_cast<std::int64_t>(record->changes.size());
    if (limits_.max_samples_per_instance < existing + n) return false;
  }
  if (limits_.max_instances < static_cast<std::int64_t>(table_.instance_count()) + new_instances) {
    return false;
  }
  const std::int64_t held =
      limits_.evict_on_full ? 0 : static_cast<std::int64_t>(table_.sample_count());
  return limits_.max_samples >= incoming + held;
}

std::size_t DataReaderHistory::instance_sample_count(const InstanceHandle& handle) const {
  const InstanceRecord* record = table_.find(handle);
  return record ? record->changes.size() : 0;
}

// An instance already in the table never meets this limit; only one that would be added can.
bool DataReaderHistory::instance_limit_reached(const InstanceHandle& handle) const {
  return !table_.find(handle) &&
         static_cast<std::int64_t>(table_.instance_count()) >= limits_.max_instances;
}

bool DataReaderHistory::sample_limit_reached() const {
  return static_cast<std::int64_t>(table_.sample_count()) >= limits_.max_samples;
}

bool DataReaderHistory::instance_sample_limit_reached(const InstanceHandle& handle) const {
  // A nil handle names no instance, so the limit on all samples is used. An instance not yet in
  // the table has reached no limit.
  if (handle.is_nil()) return sample_limit_reached();
  const InstanceRecord* record = table_.find(handle);
  return record &&
         static_cast<std::int64_t>(record->changes.size()) >= limits_.max_samples_per_instance;
}

void DataReaderHistory::report_sample_rejected(SampleRejectedStatusKind reason,
                                               const InstanceHandle& handle) {
  // Each notice stands for one rejection; the running total is kept in the reader's record.
  notices_->post({.total_count = 0,
                  .total_count_change = 1,
                  .last_reason = reason,
                  .last_instance_handle = handle});
}

}  // namespace zorvane::dcps::subscription
