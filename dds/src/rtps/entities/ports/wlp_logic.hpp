#pragma once

#include <optional>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages::submessages {
struct Data;
struct Heartbeat;
}  // namespace zorvane::rtps::messages::submessages

namespace zorvane::rtps::entities::ports {

// A local writer registered with the liveliness protocol, as a snapshot shows it: its
// liveliness kind, and whether the liveliness monitor found its lease expired since its last
// assertion.
struct LocalWriterLiveliness {
  types::Guid guid;
  infrastructure::qos::LivelinessQosPolicyKind kind =
      infrastructure::qos::LivelinessQosPolicyKind::Automatic;
  bool lost = false;

  friend bool operator==(const LocalWriterLiveliness&, const LocalWriterLiveliness&) = default;
};

// The writer-liveliness logic of a participant, as its writers and its sending task reach it.
class WlpLogic {
 public:
  virtual ~WlpLogic() = default;
  // Refreshes the state of a writer registered with the liveliness protocol; an error when it
  // is not registered.
  virtual RtpsResult<void> assert_writer_liveliness(const types::Guid& writer_guid) = 0;
  // HEARTBEATs of one writer to its active matched readers (only to those of participant
  // `destination` when given), with the Liveliness and Final flags as asked: of the user writer
  // `writer_id` when `user_writer`, else of the builtin participant-message writer.
  virtual RtpsResult<void> send_heartbeat(bool liveliness, bool final_flag, bool user_writer,
                                          const types::EntityId& writer_id,
                                          std::optional<types::GuidPrefix> destination) = 0;
  // Sends one participant message on the builtin participant-message writer.
  virtual RtpsResult<void> send_liveliness_once(
      const zorvane::builtin::topic::ParticipantMessageData& message) = 0;
  // A snapshot of the registered local writers, in no particular order.
  virtual std::vector<LocalWriterLiveliness> local_writers() const = 0;
  // Registers a local user writer matched with a remote reader, with the liveliness kind and
  // lease of its own announcement; registering it again replaces its settings.
  virtual RtpsResult<void> register_local_writer(
      const types::Guid& writer_guid, infrastructure::qos::LivelinessQosPolicyKind kind,
      const infrastructure::Duration& lease_duration) = 0;
  // Local reader `reader_guid` now follows the liveliness of remote user writer `writer_guid`,
  // with the lease and kind the writer announced; only that reader is told, once however often
  // it registers.
  virtual RtpsResult<void> register_monitored_writer(
      const types::Guid& writer_guid, const types::Guid& reader_guid,
      const infrastructure::Duration& lease_duration,
      infrastructure::qos::LivelinessQosPolicyKind kind) = 0;
  // Stops the liveliness handling of a local writer that is being removed.
  virtual RtpsResult<void> unregister_local_writer(const types::Guid& writer_guid) = 0;
  // Local reader `reader_guid` stops following writer `writer_guid`: only that reader is told;
  // the writer stays monitored while another reader follows it.
  virtual RtpsResult<void> unregister_monitored_writer(const types::Guid& writer_guid,
                                                       const types::Guid& reader_guid) = 0;
  // The writer is gone: every reader that followed it is told once, and its monitoring ends.
  virtual RtpsResult<void> forget_monitored_writer(const types::Guid& writer_guid) = 0;
  // A HEARTBEAT with the Liveliness flag from remote user writer `writer`, as the discovery
  // traffic delivers it. Ignored (success) until the liveliness of remote writers is followed.
  virtual RtpsResult<void> handle_heartbeat(const messages::submessages::Heartbeat& heartbeat,
                                            const types::Guid& writer, bool final_flag) {
    (void)heartbeat;
    (void)writer;
    (void)final_flag;
    return {};
  }
  // Remote writer `writer` showed it is alive (a DATA of it arrived): its lease restarts, and
  // its readers hear it is alive again when it had expired. Nothing for unknown writers.
  virtual RtpsResult<void> assert_remote_writer_alive(const types::Guid& writer) {
    (void)writer;
    return {};
  }
  // A DATA of participant `source`'s participant-message writer: asserts the sender's remote
  // writers of the message's kind.
  virtual RtpsResult<void> handle_participant_message(const types::GuidPrefix& source,
                                                      const messages::submessages::Data& data) {
    (void)source;
    (void)data;
    return {};
  }
  // Whether a periodic liveliness command of `kind` with `interval` is still the current one
  // and so re-arms itself; a command of an earlier period ends its chain.
  virtual bool periodic_liveliness_current(
      const zorvane::builtin::topic::ParticipantMessageDataKind& kind,
      const Duration& interval) const {
    (void)kind;
    (void)interval;
    return true;
  }
  // Ends the liveliness monitoring; part of the participant's shut-down.
  virtual void stop() {}
};

}  // namespace zorvane::rtps::entities::ports
