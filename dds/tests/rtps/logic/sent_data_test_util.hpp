#pragma once

// The DATA submessages a recording transport was given, parsed as a receiver sees them.

#include <gtest/gtest.h>

#include <mutex>
#include <variant>
#include <vector>

#include "common/fake_transport.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "types/guid_prefix.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::logic::test_support {

// One DATA sent, with the locator it went to and its message's INFO_DST.
struct SentData {
  types::Locator locator;
  types::GuidPrefix destination;
  messages::submessages::Data data;
  // How many DATA submessages its message held.
  std::size_t datas_in_message = 0;
};

// Every DATA of every message sent to a locator, in sending order, parsed by participant
// `local`; a message that does not parse fails the test.
inline std::vector<SentData> sent_data(zorvane::test_support::FakeTransport& transport,
                                       const types::GuidPrefix& local) {
  std::vector<SentData> out;
  std::lock_guard lock(transport.mutex);
  for (const auto& sent : transport.sent) {
    messages::MessageReceiver receiver(local, common::SocketAddressV4{{127, 0, 0, 1}, 7400});
    auto parsed = messages::parse_rtps_message(receiver, serialize::SharedBytes(sent.message));
    EXPECT_TRUE(parsed);
    if (!parsed) continue;
    const auto& to = std::get<transport::SendDestination::NetworkLocator>(sent.destination.form);
    const std::size_t first = out.size();
    for (const auto& s : (*parsed)->submessages.view()) {
      if (const auto* data = s.get_if<messages::submessages::Data>()) {
        out.push_back({to.locator, receiver.state().dest_guid_prefix, *data});
      }
    }
    for (std::size_t i = first; i < out.size(); ++i) out[i].datas_in_message = out.size() - first;
  }
  return out;
}

}  // namespace zorvane::rtps::logic::test_support
