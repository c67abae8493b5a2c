#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "rtps/entities/ports/wlp_logic.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::logic {

// The writer-liveliness logic of one participant. For now it only holds its participant
// (weakly) and its transport; it registers no writer, sends nothing yet and succeeds.
// Thread-safe.
class WlpLogic final : public entities::ports::WlpLogic {
 public:
  WlpLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
           std::shared_ptr<transport::TransportPlugin> transport);

  RtpsResult<void> assert_writer_liveliness(const types::Guid& writer_guid) override;
  RtpsResult<void> send_heartbeat(bool liveliness, bool final_flag, bool user_writer,
                                  const types::EntityId& writer_id,
                                  std::optional<types::GuidPrefix> destination) override;
  RtpsResult<void> send_liveliness_once(
      const common::builtin::topic::ParticipantMessageData& message) override;
  // Empty.
  std::vector<entities::ports::LocalWriterLiveliness> local_writers() const override;
  RtpsResult<void> register_local_writer(
      const types::Guid& writer_guid,
      const dcps::infrastructure::qos::LivelinessQosPolicy& qos) override;
  RtpsResult<void> unregister_local_writer(const types::Guid& writer_guid) override;
  RtpsResult<void> unregister_monitored_writer(const types::Guid& writer_guid) override;

 private:
  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
};

}  // namespace zorvane::rtps::logic
