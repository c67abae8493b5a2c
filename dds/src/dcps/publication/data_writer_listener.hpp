#pragma once

#include "infrastructure/status.hpp"

namespace zorvane::dcps::publication {

class DataWriter;

// The application's listener of a data writer. Called on the thread that raised the status
// (a listening thread, the writer's deadline monitor, or the application thread whose enabling
// or QoS change matched the writer anew), inside the guarded invocation, with no lock of the
// writer, its publisher or its participant held: a callback may read statuses and replace
// listeners. Each callback gets the record as it stood right after the event.
class DataWriterListener {
 public:
  virtual ~DataWriterListener() = default;
  virtual void on_offered_deadline_missed(
      DataWriter& /*writer*/, const infrastructure::OfferedDeadlineMissedStatus& /*status*/) {}
  virtual void on_offered_incompatible_qos(
      DataWriter& /*writer*/, const infrastructure::OfferedIncompatibleQosStatus& /*status*/) {}
  virtual void on_liveliness_lost(DataWriter& /*writer*/,
                                  const infrastructure::LivelinessLostStatus& /*status*/) {}
  virtual void on_publication_matched(DataWriter& /*writer*/,
                                      const infrastructure::PublicationMatchedStatus& /*status*/) {}
};

}  // namespace zorvane::dcps::publication
