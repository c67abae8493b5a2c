/*
 * Checks the byte form of two sending commands, a removed change and a writer heartbeat, by
 * building each, comparing its kind and payload, and parsing it back. The parsers return no value
 * for a wrong kind or a payload one byte short.
 */
#include "rtps/entities/ports/sending_command.hpp"

#include <gtest/gtest.h>

namespace zorvane::rtps::entities::ports {
namespace {

TEST(SendingCommand, RemovedChangeRoundTripsAndRefusesOtherPayloads) {
  const RemovedChange removed{{-2, 0x80000001u}, {{0x12, 0x34, 0x56}, {0x03}}};
  const SendingCommand command = removed_change_command(removed);
  EXPECT_EQ(command.kind, 11);
  // Thirteen bytes: the flag 1, high -2 and low 0x80000001 each little-endian, then the entity
  // id's three key bytes and its kind in plain order.
  EXPECT_EQ(command.payload, (std::vector<std::uint8_t>{1, 0xfe, 0xff, 0xff, 0xff, 0x01, 0, 0, 0x80,
                                                        0x12, 0x34, 0x56, 0x03}));
  EXPECT_EQ(parse_removed_change_command(command), removed);

  // Each copy differs from the good command in one respect, so each of the three checks has to
  // refuse by itself.
  SendingCommand other_kind = command;
  other_kind.kind = 7;
  SendingCommand short_payload = command;
  short_payload.payload.pop_back();
  SendingCommand other_flag = command;
  other_flag.payload[0] = 0;
  for (const SendingCommand& bad : {other_kind, short_payload, other_flag}) {
    EXPECT_FALSE(parse_removed_change_command(bad));
  }
}

TEST(HeartbeatCommand, CarriesTheWriterIdAsItsFourBytes) {
  const types::EntityId writer{{0x00, 0x00, 0x03}, types::EntityKind{0xc2}};
  const auto command = heartbeat_command(writer);
  EXPECT_EQ(command.kind, 7);
  // The id is copied byte by byte, key first and kind last, with no byte order applied.
  EXPECT_EQ(command.payload, (std::vector<std::uint8_t>{0x00, 0x00, 0x03, 0xc2}));
  EXPECT_EQ(parse_heartbeat_command(command), writer);

  auto other_kind = command;
  other_kind.kind = 11;
  EXPECT_FALSE(parse_heartbeat_command(other_kind).has_value());
  auto short_payload = command;
  short_payload.payload.pop_back();
  EXPECT_FALSE(parse_heartbeat_command(short_payload).has_value());
}

}  // namespace
}  // namespace zorvane::rtps::entities::ports
