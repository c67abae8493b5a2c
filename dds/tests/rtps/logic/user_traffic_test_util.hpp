#pragma once

// A wired participant with local user readers fed by fake data reader histories, a remote
// writer they can match, and the user-traffic messages of that writer built with the message
// creators and handed to the dispatch as the listening thread hands them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/history/history_fakes.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_traffic.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/messages/submessage.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {

namespace sub = messages::submessages;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using entities::reader::StatefulReader;
using entities::reader::StatelessReader;

inline constexpr const char* kUserTopic = "UserTopic";
inline constexpr std::uint8_t kUserReaderKind = 0x07;
inline constexpr std::uint8_t kUserWriterKind = 0x02;
inline const common::SocketAddress kUserSource = common::SocketAddressV4{{127, 0, 0, 1}, 7411};

inline types::SequenceNumber seq(std::int64_t value) {
  return types::SequenceNumber::from_value(value);
}

// Writer 1 of remote participant `n`.
inline types::Guid remote_writer(std::uint8_t n = 1) {
  return {peer_prefix(n), types::EntityId{{0, 0, 1}, {kUserWriterKind}}};
}

// A local reader with the fake history its data reader would have.
template <class Reader>
struct LocalReader {
  std::shared_ptr<Reader> reader;
  std::shared_ptr<entities::history::DataReaderHistoryCell> history;
  entities::history::test_support::FakeDataReaderHistory* fake = nullptr;

  types::EntityId id() const { return reader->guid().entity_id; }
  // The numbers the data reader's history took, in order.
  std::vector<std::int64_t> delivered() const {
    auto locked = history->lock();
    std::vector<std::int64_t> out;
    for (const auto& added : fake->added) out.push_back(added.sn.value());
    return out;
  }
  // The changes the data reader's history holds (the reader's cache holds none), in order.
  std::vector<entities::history::SharedCacheChange> changes() const {
    auto locked = history->lock();
    return fake->stored;
  }
};

// Builds one message of a remote participant submessage by submessage.
class MessageBuilder {
 public:
  explicit MessageBuilder(const types::GuidPrefix& sender) { message_.guid_prefix = sender; }

  MessageBuilder& info_dst(const types::GuidPrefix& destination) {
    return add(sub::InfoDestination{destination});
  }
  MessageBuilder& info_ts(std::uint32_t seconds) {
    return add(sub::InfoTimestamp{types::RtpsTime{seconds, 0}});
  }
  // DATA of `change` (its writer's entity id), with its inline QoS.
  MessageBuilder& data(const CacheChange& change, types::EntityId reader_id = {}) {
    message_.submessages.push_back(messages::creation::build_data_submessage(
        change, reader_id, change.writer_guid.entity_id, true, std::nullopt));
    return *this;
  }
  // DATA of a not-alive `change` that still carries its sample under D, as some peers send
  // their farewells (flags E, Q and D).
  MessageBuilder& data_with_sample(const CacheChange& change, types::EntityId reader_id = {}) {
    auto built = messages::creation::build_data_submessage(
        change, reader_id, change.writer_guid.entity_id, true, std::nullopt);
    built.header.flags =
        static_cast<std::uint8_t>((built.header.flags & ~sub::kKeyFlag) | sub::kDataFlag);
    message_.submessages.push_back(std::move(built));
    return *this;
  }
  MessageBuilder& heartbeat(const types::Guid& writer, std::int64_t first, std::int64_t last,
                            std::uint32_t count, bool final_flag = false,
                            types::EntityId reader_id = {}) {
    sub::Heartbeat hb;
    hb.reader_id = reader_id;
    hb.writer_id = writer.entity_id;
    hb.first_sn = seq(first);
    hb.last_sn = seq(last);
    hb.count = count;
    return add(std::move(hb), final_flag ? sub::kFinalFlag : 0);
  }
  // GAP of [start, base - 1] plus the members (offsets from base).
  MessageBuilder& gap(const types::Guid& writer, std::int64_t start, std::int64_t base,
                      const std::vector<std::uint32_t>& members = {},
                      types::EntityId reader_id = {}) {
    sub::Gap g;
    g.reader_id = reader_id;
    g.writer_id = writer.entity_id;
    g.gap_start = seq(start);
    g.gap_list.bitmap_base = seq(base);
    for (std::uint32_t bit : members) {
      g.gap_list.bitmap[bit / 32] |= 1u << (31 - bit % 32);
      g.gap_list.num_bits = std::max(g.gap_list.num_bits, bit + 1);
    }
    return add(std::move(g));
  }
  MessageBuilder& acknack(const types::EntityId& reader_id, const types::EntityId& writer_id,
                          std::int64_t base, std::uint32_t count) {
    sub::AckNack ack;
    ack.reader_id = reader_id;
    ack.writer_id = writer_id;
    ack.reader_sn_state.bitmap_base = seq(base);
    ack.count = count;
    return add(std::move(ack), sub::kFinalFlag);
  }

  serialize::SharedBytes bytes() const {
    auto written = message_.write_to_vec();
    EXPECT_TRUE(written.has_value());
    return serialize::SharedBytes(written.value_or(std::vector<std::uint8_t>{}));
  }

 private:
  MessageBuilder& add(messages::SubmessageBody body, std::uint8_t flags = 0) {
    message_.submessages.push_back(messages::Submessage::from_body(std::move(body), flags));
    return *this;
  }

  messages::RtpsMessage message_;
};

// An alive change of `writer` numbered `sn`, its payload naming the number.
inline CacheChange user_change(const types::Guid& writer, std::int64_t sn,
                               ChangeKind kind = ChangeKind::Alive) {
  CacheChange change;
  change.kind = kind;
  change.writer_guid = writer;
  change.sequence_number = seq(sn);
  change.data_mut().assign({0, 1, 0, 0, static_cast<std::uint8_t>(sn), 0, 0, 0});
  return change;
}

// `qos` with a zero HEARTBEAT response delay: the reader answers a HEARTBEAT at once, from
// the receiving thread, so a test sees the ACKNACK as soon as the HEARTBEAT is handled.
inline infrastructure::qos::DataReaderQos answering_at_once(
    infrastructure::qos::DataReaderQos qos = {}) {
  qos.reader_reliability_extension.heartbeat_response_delay = {0, 0};
  return qos;
}

class UserTrafficTest : public WiredParticipantTest<> {
 protected:
  template <class Reader = StatefulReader>
  LocalReader<Reader> add_reader(infrastructure::qos::DataReaderQos qos = answering_at_once()) {
    LocalReader<Reader> local;
    auto fake = std::make_unique<entities::history::test_support::FakeDataReaderHistory>();
    local.fake = fake.get();
    local.history = std::make_shared<entities::history::DataReaderHistoryCell>(std::move(fake));
    local.reader = std::make_shared<Reader>(entities::reader::ReaderAttributes{
        .guid = participant->new_entity_guid(kUserReaderKind),
        .topic_kind = types::TopicKind::WithKey,
        .reliability_level = std::is_same_v<Reader, StatefulReader>
                                 ? entities::endpoint::ReliabilityKind::Reliable
                                 : entities::endpoint::ReliabilityKind::BestEffort,
        .qos = std::move(qos),
    });
    (void)local.reader->set_datareader_cache(local.history);
    participant->add_local_reader(kUserTopic, local.reader);
    return local;
  }

  // Matches `writer` as endpoint discovery would; it is reached at 10.1.0.1:7411.
  template <class Reader>
  void match(const LocalReader<Reader>& local, const types::Guid& writer = remote_writer(),
             zorvane::builtin::topic::PublicationBuiltinTopicData publication = {}) {
    publication.endpoint_guid = writer;
    if constexpr (std::is_same_v<Reader, StatefulReader>) {
      ASSERT_TRUE(local.reader->matched_writer_add(entities::reader::WriterProxy(
          writer, {udp4(10, 1, 0, 1, 7411)}, {}, std::move(publication), nullptr)));
    } else {
      ASSERT_TRUE(local.reader->matched_writer_add(
          entities::reader::MatchedWriterInfo(writer, std::move(publication))));
    }
  }

  UserTrafficProcessor processor() const {
    return {participant, user_logic_of(*participant), nullptr, participant->guid_prefix()};
  }
  void receive(const serialize::SharedBytes& bytes) {
    process_user_traffic_message(processor(), bytes, kUserSource);
  }
  void receive(const MessageBuilder& message) { receive(message.bytes()); }

  MessageBuilder from_remote(std::uint8_t n = 1) { return MessageBuilder(peer_prefix(n)); }

  // What went out to the fake transport.
  std::vector<FakeTransport::Sent> sent() {
    std::lock_guard lock(transport->mutex);
    return transport->sent;
  }
};

}  // namespace zorvane::rtps::logic::test_support::user_traffic
