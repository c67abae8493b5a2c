// The autopurge of a data reader's instances that stop being alive: each instance's own timer
// of each kind on the participant's timer service, and the purge it runs.

#include "common/log.hpp"
#include "dcps/subscription/autopurge_internal.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/data_reader_internal.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;

namespace {

constexpr std::uint8_t kAutopurgeDisposedTimer = 10;
constexpr std::uint8_t kAutopurgeNoWritersTimer = 11;

// Whether the instance is in the state and the generations it was in when its purge was
// armed: any return to life since counts a generation.
bool still_as_armed(const InstanceInfo* now, const InstanceInfo& armed) {
  return now && now->instance_state == armed.instance_state &&
         now->disposed_generation_count == armed.disposed_generation_count &&
         now->no_writers_generation_count == armed.no_writers_generation_count;
}

}  // namespace

utils::timer::TimerKey autopurge_timer_key(const AutopurgeKey& key) {
  return utils::timer::TimerKey::entity_guid_byte(
      key.no_writers ? kAutopurgeNoWritersTimer : kAutopurgeDisposedTimer, key.reader.entity_id,
      types::Guid::from_instance_handle(key.instance),
      static_cast<std::uint8_t>(key.instance.is_defined ? 1 : 0));
}

std::optional<std::chrono::nanoseconds> autopurge_delay(const infrastructure::Duration& delay) {
  if (delay.is_infinite()) return std::nullopt;
  // The only other failure of the conversion is a negative delay.
  return infrastructure::Duration::to_std(delay).value_or(std::chrono::nanoseconds(0));
}

DdsResult<void> DataReader::schedule_autopurge(const AutopurgeKey& key,
                                               const infrastructure::Duration& delay,
                                               const InstanceInfo& info) {
  const auto period = autopurge_delay(delay);
  const std::shared_ptr<utils::timer::TimerHandler> service = timers_->service.lock();
  if (!period || !service) return {};
  InstanceInfo armed;
  armed.instance_state = info.instance_state;
  armed.disposed_generation_count = info.disposed_generation_count;
  armed.no_writers_generation_count = info.no_writers_generation_count;
  auto purge = utils::timer::make_timer_callback([weak = weak_from_this(), key, armed] {
    const auto reader = weak.lock();
    if (!reader) return;
    if (auto purged = reader->autopurge_instance(key, armed); !purged) {
      ZORVANE_LOG_ERROR("zorvane::dcps::subscription::data_reader",
                        "Failed to autopurge instance: {}", purged.error().debug_string());
    }
  });
  // The timer of an earlier transition of the instance gives way, so that the purge follows
  // the latest delay; requests are applied in order.
  const utils::timer::TimerKey timer = autopurge_timer_key(key);
  service->remove(timer);
  service->add(timer, *period, std::move(purge), false);
  return {};
}

DdsResult<void> DataReader::autopurge_instance(const AutopurgeKey& key, const InstanceInfo& armed) {
  if (is_deleted()) return {};
  std::size_t purged = 0;
  {
    // Every change of an instance's state happens under the history lock: checked and purged
    // under one hold of it, no change that arrives meanwhile is purged with the others.
    auto locked = history_->lock();
    auto& history = DataReaderHistory::in(locked);
    if (!still_as_armed(instance_infos_.lock()->find(key.instance), armed)) return {};
    purged = history.instance_sample_count(key.instance);
    if (key.no_writers) {
      history.remove_instance(key.instance);
    } else {
      history.clear_instance_changes(key.instance);
    }
  }
  if (purged == 0) return {};
  // The history held the changes alone; a purge still answers for a reader without an RTPS
  // reader.
  if (auto reader = get_rtps_reader(); !reader) return tl::unexpected(reader.error());
  // No condition stays true for a sample that is gone.
  return refresh_read_conditions();
}

}  // namespace zorvane::dcps::subscription
