#pragma once

#include <memory>
#include <vector>

#include "rtps/entities/ports/protocol_logics.hpp"

namespace zorvane::rtps::logic {

class SpdpLogic;
class SedpLogic;

// Makes this folder's four logics for `RtpsParticipant::init_logics`; the SPDP and SEDP logics
// take the participant's timer service. Keeps the SPDP and SEDP logics it made last, so that
// whoever wires a participant (the DCPS bridge) holds them without casting. Not thread-safe:
// one wiring at a time.
class LogicFactory final : public entities::ports::ProtocolLogicFactory {
 public:
  std::shared_ptr<entities::ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override;
  std::shared_ptr<entities::ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override;
  std::shared_ptr<entities::ports::UserLogic> make_user_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override;
  std::shared_ptr<entities::ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override;

  const std::shared_ptr<SpdpLogic>& spdp() const { return spdp_; }
  const std::shared_ptr<SedpLogic>& sedp() const { return sedp_; }

 private:
  std::shared_ptr<SpdpLogic> spdp_;
  std::shared_ptr<SedpLogic> sedp_;
};

}  // namespace zorvane::rtps::logic
