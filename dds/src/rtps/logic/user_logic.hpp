#pragma once

#include <memory>
#include <span>

#include "rtps/entities/ports/user_logic.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::logic {

// The user-traffic logic of one participant. For now it only holds its participant (weakly)
// and its transport; its operations send nothing yet and succeed. Thread-safe.
class UserLogic final : public entities::ports::UserLogic {
 public:
  UserLogic(const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
            std::shared_ptr<transport::TransportPlugin> transport);

  RtpsResult<void> send_new_change(entities::writer::RtpsWriter& writer,
                                   entities::writer::WriterHistoryCache& history) override;
  RtpsResult<void> send_acknacks(std::span<const entities::ports::SendAckNack> items) override;

 private:
  const std::weak_ptr<entities::participant::RtpsParticipant> participant_;
  const std::shared_ptr<transport::TransportPlugin> transport_;
};

}  // namespace zorvane::rtps::logic
