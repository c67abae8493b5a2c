/*
 * Checks that a heartbeat command carries a writer id to the sending side and back unchanged, and
 * that the registry finds a participant's sending handler only while it is registered and alive.
 */
#include "rtps/logic/sending_handler.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "writer_test_util.hpp"

namespace zorvane::rtps::logic {
namespace {

TEST(HeartbeatCommand, CarriesTheWriterIdAsItsFourBytes) {
  const types::EntityId writer{{0x00, 0x00, 0x03}, types::EntityKind{0xc2}};
  const auto command = heartbeat_command(writer);
  EXPECT_EQ(command.kind, 7);
  EXPECT_EQ(command.payload, (std::vector<std::uint8_t>{0x00, 0x00, 0x03, 0xc2}));
  EXPECT_EQ(parse_heartbeat_command(command), writer);

  // Each spoiled copy differs from the valid command in one respect, the kind or the length, so
  // each check is shown to reject on its own.
  auto other_kind = command;
  other_kind.kind = 11;
  EXPECT_FALSE(parse_heartbeat_command(other_kind).has_value());
  auto short_payload = command;
  short_payload.payload.pop_back();
  EXPECT_FALSE(parse_heartbeat_command(short_payload).has_value());
}

TEST(SendingHandlerRegistry, FindsLiveHandlersOnly) {
  // The registry is shared through free functions, so a fresh prefix keeps entries of other tests
  // from answering the lookup.
  const auto participant = participant_guid(entities::writer::test::fresh_prefix());
  EXPECT_EQ(participant.entity_id, (types::EntityId{{0x00, 0x00, 0x01}, types::EntityKind{0xc1}}));
  EXPECT_EQ(lookup_sending_handler(participant), nullptr);

  auto handler = std::make_shared<entities::writer::test::RecordingSendingHandler>();
  register_sending_handler(participant, handler);
  EXPECT_EQ(lookup_sending_handler(participant), handler);
  unregister_sending_handler(participant);
  EXPECT_EQ(lookup_sending_handler(participant), nullptr);

  register_sending_handler(participant, handler);
  // This drops the last strong reference without unregistering, so the lookup must cope with an
  // entry whose handler is gone.
  handler.reset();  // the map does not keep a handler alive
  EXPECT_EQ(lookup_sending_handler(participant), nullptr);
}

}  // namespace
}  // namespace zorvane::rtps::logic
