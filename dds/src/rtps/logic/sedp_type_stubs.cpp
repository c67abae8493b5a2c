#include "rtps/logic/sedp_logic.hpp"

namespace zorvane::rtps::logic {

RtpsResult<void> SedpLogic::handle_type_lookup_data(const types::GuidPrefix&,
                                                    const messages::submessages::Data&) {
  // Filled by type lookup (requests served, replies taken in).
  return {};
}

void SedpLogic::request_unknown_type(const types::GuidPrefix&,
                                     const std::optional<xtypes::TypeIdentifier>&, bool) {
  // Filled by type lookup (a request for a type known only by its identifier).
}


}  // namespace zorvane::rtps::logic
