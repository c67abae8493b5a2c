#pragma once

// What the data reader's own files share about its making: the participant's services its
// timers run on, and the history a QoS asks for.

#include <memory>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"

namespace zorvane::utils::timer {
class TimerHandler;
}

namespace zorvane::dcps::subscription {

// Found in the participant's registry when the reader is made (never made there), and held
// weakly: once the participant's timer service is gone, nothing is armed.
struct DataReader::Timers {
  std::weak_ptr<utils::timer::TimerHandler> service;
};

// The attributes of the history of reader `guid` under `qos`.
inline DataReaderHistoryAttributes history_attributes(
    const types::Guid& guid, const infrastructure::qos::DataReaderQos& qos, bool has_key,
    std::weak_ptr<utils::timer::TimerHandler> timer_service) {
  return {
      .reader_guid = guid,
      .reliability = qos.reliability,
      .history = qos.history,
      .resource_limits = qos.resource_limits,
      .has_key = has_key,
      .ownership = qos.ownership.kind,
      .destination_order = qos.destination_order.kind,
      .timer_service = std::move(timer_service),
  };
}

}  // namespace zorvane::dcps::subscription
