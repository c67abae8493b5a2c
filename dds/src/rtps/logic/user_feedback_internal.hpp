#pragma once

// What the writer side's feedback handlers and repairs share.

#include <cstdint>
#include <span>
#include <vector>

#include "rtps/entities/ports/send_command.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/locator.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::entities::writer {
class StatefulWriter;
}

namespace zorvane::rtps::logic {

class UserLogic;

// Timer kinds of the delayed answers to one reader's ACKNACK and NACK_FRAG.
inline constexpr std::uint8_t kAckNackResponseTimer = 2;
inline constexpr std::uint8_t kNackFragResponseTimer = 3;

// Hands `command` to the participant's sending task: at once when the writer's NACK response
// delay is zero, else from a one-shot timer keyed (`timer_kind`, writer, `reader`) after that
// delay, which posts nothing once the sending task is gone. A later request for the same
// reader adds a timer under the same key.
void schedule_repair(entities::participant::RtpsParticipant& participant,
                     const entities::writer::StatefulWriter& writer, std::uint8_t timer_kind,
                     const types::Guid& reader, const entities::ports::SendCommand& command);

// Sends [INFO_DST, GAP...] declaring every number of `irrelevant` (any order, repeats
// allowed) irrelevant to `reader`, in messages of at most `max_message_size` (the writer's);
// nothing for an empty list. 100 with the builder's text when
// the messages cannot be built; failed sends are dropped, the reader asks again.
RtpsResult<void> send_repair_gaps(const UserLogic& logic, const types::Guid& writer,
                                  const types::Guid& reader,
                                  std::span<const types::Locator> locators,
                                  std::vector<types::SequenceNumber> irrelevant,
                                  std::uint32_t max_message_size);

}  // namespace zorvane::rtps::logic
