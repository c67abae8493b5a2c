#pragma once

#include <optional>

#include "builtin/parameter_list/inline_qos.hpp"
#include "rtps/entities/history/change_kind.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/messages/submessages/data.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::logic {

// What the inline QoS of a received builtin DATA says of its instance.

// A status info whose flags carry the disposed or the unregistered bit.
bool inline_qos_disposes(const std::optional<zorvane::builtin::parameter_list::InlineQos>& qos);
// The GUID named by a 16-byte key hash, if there is one.
std::optional<types::Guid> inline_qos_key_guid(
    const std::optional<zorvane::builtin::parameter_list::InlineQos>& qos);

// Hands the received DATA to the builtin reader's history as a change of `kind` for `endpoint`.
void deliver_builtin_change(const SedpLogic::BuiltinDataContext& context,
                            const types::Guid& endpoint, entities::history::ChangeKind kind);

}  // namespace zorvane::rtps::logic
