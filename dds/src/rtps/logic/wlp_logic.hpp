#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/mutexed.hpp"
#include "infrastructure/time.hpp"
#include "rtps/entities/ports/liveliness_tables.hpp"
#include "rtps/entities/ports/wlp_logic.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::infrastructure {
class LeaseStamp;
class LivelinessMonitor;
}  // namespace zorvane::infrastructure
namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::logic {

// The writer-liveliness logic of one participant. Local side: the registered local writers,
// one periodic participant message per liveliness kind (AUTOMATIC, MANUAL_BY_PARTICIPANT) at
// 2/3 of the shortest lease of that kind, explicit assertions, participant messages and
// liveliness HEARTBEATs. Remote side: the remote writers the local readers depend on, their
// LIVELINESS_CHANGED events, and the participant messages and liveliness HEARTBEATs received.
// One liveliness monitor, made on first need, watches both.
//
// Always held shared (its monitor's callback holds it weakly). Thread-safe: each table, each
// period and the monitor slot have their own mutex, held only for the change of that value;
// nothing is sent and no callback runs under them.
class WlpLogic final : public entities::ports::WlpLogic,
                       public std::enable_shared_from_this<WlpLogic> {
 public:
  using Kind = infrastructure::qos::LivelinessQosPolicyKind;
  using Lease = infrastructure::Duration;

  // How a remote writer's liveliness changed, as the readers that follow it are told.
  // `NewNotAlive`: a reader starts following a writer whose lease has expired.
  enum class Change { NewAlive, NewNotAlive, Lost, AliveAgain, AliveRemoved, NotAliveRemoved };

  WlpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
           std::shared_ptr<transport::TransportPlugin> transport);
  ~WlpLogic() override;

  // Local writers.
  RtpsResult<void> register_local_writer(const types::Guid& writer_guid, Kind kind,
                                         const Lease& lease_duration) override;
  RtpsResult<void> unregister_local_writer(const types::Guid& writer_guid) override;
  // Clears the lost mark and renews the lease of a registered writer; always succeeds.
  RtpsResult<void> assert_writer_liveliness(const types::Guid& writer_guid) override;
  RtpsResult<void> assert_all_writers_liveliness();
  // Asserts every local writer and sends one MANUAL_LIVELINESS_UPDATE.
  RtpsResult<void> assert_participant_liveliness();
  std::vector<entities::ports::LocalWriterLiveliness> local_writers() const override;
  bool periodic_liveliness_current(const zorvane::builtin::topic::ParticipantMessageDataKind& kind,
                                   const entities::ports::Duration& interval) const override;
  // The shortest lease of the registered writers of `kind`, as RTPS carries it; (0, 0) or
  // infinite while there is none.
  types::RtpsDuration period_of(Kind kind) const;

  // Sending.
  RtpsResult<void> send_liveliness_once(
      const zorvane::builtin::topic::ParticipantMessageData& message) override;
  RtpsResult<void> send_heartbeat(bool liveliness, bool final_flag, bool user_writer,
                                  const types::EntityId& writer_id,
                                  std::optional<types::GuidPrefix> destination) override;

  // Remote writers.
  // Only a stored local reader can follow a writer (else `RtpsEntityNotFound`).
  RtpsResult<void> register_monitored_writer(const types::Guid& writer_guid,
                                             const types::Guid& reader_guid,
                                             const Lease& lease_duration, Kind kind) override;
  RtpsResult<void> unregister_monitored_writer(const types::Guid& writer_guid,
                                               const types::Guid& reader_guid) override;
  RtpsResult<void> forget_monitored_writer(const types::Guid& writer_guid) override;
  RtpsResult<void> assert_remote_writer_alive(const types::Guid& writer_guid) override;
  RtpsResult<void> handle_participant_message(const types::GuidPrefix& source,
                                              const messages::submessages::Data& data) override;
  RtpsResult<void> handle_heartbeat(const messages::submessages::Heartbeat& heartbeat,
                                    const types::Guid& writer, bool final_flag) override;
  // Raises LIVELINESS_CHANGED for `change` of `writer` on each of `readers` still stored.
  void notify_readers_liveliness_changed(const entities::participant::RtpsParticipant& participant,
                                         const types::Guid& writer,
                                         const std::vector<types::Guid>& readers,
                                         Change change) const;
  // Whether a remote writer is monitored and, if so, whether it is not alive.
  std::optional<bool> monitored_not_alive(const types::Guid& writer) const;

  void stop() override;

 private:
  struct LocalWriter {
    Lease lease;
    Kind kind = Kind::Automatic;
    bool lost = false;
  };
  struct MonitoredWriter {
    Lease lease;
    Kind kind = Kind::Automatic;
    bool not_alive = false;
    // Its last sighting, which each DATA writes with no lock and the monitor reads; marked
    // expired whenever `not_alive` is set, so that the next sighting takes the reviving road.
    std::shared_ptr<infrastructure::LeaseStamp> stamp;
    // The local readers that follow the writer, each once; the record goes with the last.
    std::vector<types::Guid> readers;
  };

  class LocalTable final : public entities::ports::RegisteredWriterTable {
   public:
    bool mark_lost(const types::Guid& writer) override;
    common::Mutexed<std::map<types::Guid, LocalWriter>> writers;
  };
  class MonitoredTable final : public entities::ports::ParticipantWriterTable {
   public:
    void mark_not_alive(const types::GuidPrefix& prefix, const types::Guid& writer) override;
    common::Mutexed<std::map<types::GuidPrefix, std::map<types::Guid, MonitoredWriter>>> writers;
    // Raised whenever a record goes, so that a stamp a thread found before is looked up again.
    std::atomic<std::uint64_t> generation{0};
  };
  struct MonitorSlot {
    std::shared_ptr<infrastructure::LivelinessMonitor> monitor;
    bool stopped = false;
  };

  RtpsResult<std::shared_ptr<entities::participant::RtpsParticipant>> participant() const;
  // The monitor, made now when there is none; null once stopped.
  std::shared_ptr<infrastructure::LivelinessMonitor> monitor_for_registration();
  std::shared_ptr<infrastructure::LivelinessMonitor> existing_monitor() const;
  bool on_expiry(const types::Guid& expired);
  // The sighting of a monitored writer that the stamp this thread holds could not take: the
  // lookup under the table's lock, and the revival of a writer marked not alive.
  RtpsResult<void> assert_remote_writer_slow(const types::Guid& writer_guid);
  // Takes `writer` off the monitor once no reader follows it.
  RtpsResult<void> stop_monitoring(const entities::participant::RtpsParticipant& participant,
                                   const types::Guid& writer);
  // Null for MANUAL_BY_TOPIC, which has no periodic message.
  common::Mutexed<types::RtpsDuration>* period_slot(Kind kind) const;
  // Restarts the periodic message of `kind` at 2/3 of `period`; only cancels it when the
  // period is infinite.
  RtpsResult<void> schedule_liveliness(const entities::participant::RtpsParticipant& participant,
                                       Kind kind, const types::RtpsDuration& period);
  RtpsResult<void> update_period_on_register(const entities::participant::RtpsParticipant& p,
                                             Kind kind, const types::RtpsDuration& lease);
  RtpsResult<void> update_period_on_unregister(const entities::participant::RtpsParticipant& p,
                                               Kind kind);

  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
  mutable LocalTable local_writers_;
  mutable MonitoredTable monitored_writers_;
  // Tells this logic's stamps from those of a logic made later at the same address.
  const std::uint64_t id_;
  mutable common::Mutexed<types::RtpsDuration> automatic_period_;
  mutable common::Mutexed<types::RtpsDuration> manual_by_participant_period_;
  mutable common::Mutexed<MonitorSlot> monitor_;
  common::Mutexed<std::uint32_t> manual_assertions_{0u};
};

}  // namespace zorvane::rtps::logic
