#pragma once

#include "infrastructure/status.hpp"

namespace zorvane::dcps::subscription {

class DataReader;

// The application's listener of a data reader. Called on the thread that raised the status,
// inside the guarded invocation, with no lock of the reader, its subscriber or its participant
// held: a callback may read statuses, replace listeners, create or delete entities (deleting
// from inside a listener is refused with IllegalOperation). Each status callback gets the
// snapshot taken right after the status changed.
class DataReaderListener {
 public:
  virtual ~DataReaderListener() = default;
  virtual void on_sample_rejected(DataReader& /*reader*/,
                                  const infrastructure::SampleRejectedStatus& /*status*/) {}
  virtual void on_liveliness_changed(DataReader& /*reader*/,
                                     const infrastructure::LivelinessChangedStatus& /*status*/) {}
  virtual void on_requested_deadline_missed(
      DataReader& /*reader*/, const infrastructure::RequestedDeadlineMissedStatus& /*status*/) {}
  virtual void on_requested_incompatible_qos(
      DataReader& /*reader*/, const infrastructure::RequestedIncompatibleQosStatus& /*status*/) {}
  // Called for every delivered change, whatever the mask says.
  virtual void on_data_available(DataReader& /*reader*/) {}
  virtual void on_subscription_matched(
      DataReader& /*reader*/, const infrastructure::SubscriptionMatchedStatus& /*status*/) {}
  virtual void on_sample_lost(DataReader& /*reader*/,
                              const infrastructure::SampleLostStatus& /*status*/) {}
};

}  // namespace zorvane::dcps::subscription
