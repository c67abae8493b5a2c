#pragma once

#include "rtps/rtps_error.hpp"
#include "rtps/types/entity_id.hpp"
#include "rtps/types/guid.hpp"

namespace zorvane::rtps::entities::ports {

// The writer-liveliness logic of a participant, as its writers reach it.
class WlpLogic {
 public:
  virtual ~WlpLogic() = default;
  // Refreshes the state of a writer registered with the liveliness protocol; an error when it
  // is not registered.
  virtual RtpsResult<void> assert_writer_liveliness(const types::Guid& writer_guid) = 0;
  // Sends a liveliness message for the local writer `writer_id`.
  virtual RtpsResult<void> send_heartbeat(const types::EntityId& writer_id) = 0;
  // Stops the liveliness handling of a local writer that is being removed.
  virtual RtpsResult<void> unregister_local_writer(const types::Guid& writer_guid) = 0;
  // Stops the liveliness monitoring of a writer whose data this participant received.
  virtual RtpsResult<void> unregister_monitored_writer(const types::Guid& writer_guid) = 0;
};

}  // namespace zorvane::rtps::entities::ports
