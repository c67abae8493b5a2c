/*
 * Drives real writers and turns the bytes they hand to the transport back into flat records that a
 * test can compare. A test builds a writer, matches a proxy to it and calls write(), whose change
 * passes through the locked history cache; what the writer sends collects in transport->sent,
 * where sent() parses it. Reading does not clear that record, so a test calls forget_sent() before
 * the step it wants to observe. acknack_of() plays the reader's reply, and reader_guid() gives
 * proxies, replies and lookups the same identity.
 */
#pragma once

// A wired participant with local user writers and the remote readers they serve: proxies as
// matching makes them, changes written through the history, and every message the recording
// transport was given, parsed as a receiver sees it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/submessages/ack_nack.hpp"

namespace zorvane::rtps::logic::test_support::writer_traffic {

namespace sub = messages::submessages;
namespace qos = infrastructure::qos;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using entities::writer::ReaderProxy;
using entities::writer::StatefulWriter;
using entities::writer::StatelessWriter;
using types::SequenceNumber;

// One entity submessage of a sent message, flattened for comparison.
struct OutgoingSub {
  std::string kind;  // "DATA", "DATA_FRAG", "GAP", "HEARTBEAT"
  types::EntityId reader_id;
  std::int64_t first = 0;  // DATA, DATA_FRAG: the change; GAP, HEARTBEAT: the first number
  std::int64_t last = 0;   // GAP, HEARTBEAT: the last number
  // Set for DATA_FRAG alone: the first fragment carried and how many there are. RTPS numbers
  // fragments from 1, so a start of 1 marks the beginning of a change, and 0 means the submessage
  // is no fragment.
  std::uint32_t fragment_start = 0;
  std::uint32_t fragments = 0;
  std::uint32_t count = 0;  // HEARTBEAT
  bool final_flag = false;  // HEARTBEAT
  // Copied from DATA only; a DATA_FRAG record leaves it empty whatever the submessage carried.
  std::optional<zorvane::builtin::parameter_list::InlineQos> inline_qos{};
};

// One sent message: where it went and its entity submessages in order.
struct Outgoing {
  types::Locator locator;
  types::GuidPrefix destination;
  std::size_t bytes = 0;
  std::vector<OutgoingSub> subs;
  // Kept apart from subs, so an INFO_TS never shows up in kinds().
  std::vector<types::RtpsTime> timestamps;  // of its INFO_TS, in order

  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& s : subs) out.push_back(s.kind);
    return out;
  }
};

// The participant number goes into both the GUID prefix and the locator. Two readers of one
// participant therefore share a destination unless their ports differ, and key alone tells their
// GUIDs apart.
struct RemoteReader {
  std::uint8_t participant = 1;
  std::uint8_t key = 1;
  qos::ReliabilityQosPolicyKind reliability = qos::ReliabilityQosPolicyKind::Reliable;
  std::uint32_t port = 7411;
};

class WriterTrafficTest : public WiredParticipantTest<> {
 protected:
  // The writer comes back unregistered: a test that reaches it through the participant by entity
  // id must call add_local_writer() itself. Fragments hold 1024 bytes, so the default 16-byte
  // change fits in one DATA while 100'000 bytes need 98 fragments. Pass a long period where a
  // periodic heartbeat would upset a count.
  std::shared_ptr<StatefulWriter> stateful_writer(
      bool disable_piggyback = false, infrastructure::Duration period = {2, 0},
      infrastructure::Duration nack_response_delay = {}) {
    zorvane::builtin::topic::PublicationBuiltinTopicData data;
    data.writer_reliability_extension.disable_piggyback_heartbeat = disable_piggyback;
    data.writer_reliability_extension.heartbeat_period = period;
    data.writer_reliability_extension.nack_response_delay = nack_response_delay;
    return std::make_shared<StatefulWriter>(entities::writer::WriterAttributes{
        .guid = participant->new_entity_guid(0x02),
        .reliability_level = entities::endpoint::ReliabilityKind::Reliable,
        .topic_kind = types::TopicKind::WithKey,
        .fragment_size = 1024,
        .publication_data = data,
        .owner = participant->services(),
    });
  }
  std::shared_ptr<StatelessWriter> stateless_writer() {
    return std::make_shared<StatelessWriter>(
        entities::writer::WriterAttributes{
            .guid = participant->new_entity_guid(0x03),
            .reliability_level = entities::endpoint::ReliabilityKind::BestEffort,
            .topic_kind = types::TopicKind::WithKey,
            .fragment_size = 1024,
            .owner = participant->services(),
        },
        true, types::RtpsDuration{2, 0});
  }

  // 0x07 is the RTPS entity kind of a user-defined reader with a key, in line with the WithKey
  // topics of the writers above.
  static types::Guid reader_guid(const RemoteReader& r) {
    return {peer_prefix(r.participant), types::EntityId{{0, 0, r.key}, types::EntityKind{0x07}}};
  }
  static types::Locator reader_locator(const RemoteReader& r) {
    return udp4(10, 1, 0, r.participant, r.port);
  }
  // A durable reader's proxy, as matching makes it, with `highest_sent` when given.
  static ReaderProxy proxy(const RemoteReader& r, std::optional<SequenceNumber> highest_sent = {}) {
    zorvane::builtin::topic::SubscriptionBuiltinTopicData data;
    data.endpoint_guid = reader_guid(r);
    data.reliability.kind = r.reliability;
    data.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
    ReaderProxy proxy =
        ReaderProxy::for_user_reader(data, {reader_locator(r)}, {}, SequenceNumber::from_value(0));
    // Makes the proxy look as if everything up to this number had already gone out. With 10
    // changes written and 10 given here, a test can go straight to repairs without the first
    // transmission in its way.
    if (highest_sent) proxy.highest_sent_sn = *highest_sent;
    return proxy;
  }

  // A change of `writer` with `size` payload bytes, added to its history (which runs the pass).
  template <class Writer>
  RtpsResult<void> write(Writer& writer, std::size_t size = 16,
                         ChangeKind kind = ChangeKind::Alive) {
    std::vector<std::uint8_t> payload(size);
    // The product is cut to a byte, so index 37 gives 259 and stores 3. The pattern repeats after
    // 256 bytes.
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    auto change = std::make_shared<const CacheChange>(
        writer.new_change(kind, payload, types::InstanceHandle{}, std::nullopt));
    // The guard is a temporary that lives to the end of this expression, so the cache stays locked
    // until add_change() has returned.
    return writer.writer_cache()->lock()->add_change(change, writer);
  }
  template <class Writer>
  void remove(Writer& writer, std::int64_t number) {
    // A named guard keeps the lookup and the removal under one lock. The number must still be in
    // the history.
    auto cache = writer.writer_cache()->lock();
    cache->remove_change(cache->changes().at(SequenceNumber::from_value(number)));
  }

  // Returns everything recorded since the last forget_sent(), in sending order. Messages that do
  // not parse are left out, and submessages other than the kinds below are passed over, so a
  // message can appear with empty subs.
  std::vector<Outgoing> sent() {
    std::vector<Outgoing> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      auto parsed = parse_sent(s.message);
      if (!parsed) continue;
      Outgoing message;
      // Expects a message addressed to a locator; std::get throws for any other form of
      // destination.
      message.locator = std::get<transport::SendDestination::Locator>(s.destination.form).locator;
      message.destination = parsed->destination;
      message.bytes = s.message.size();
      for (const auto& part : parsed->message->submessages.view()) {
        if (const auto* data = part.get_if<sub::Data>()) {
          message.subs.push_back({.kind = "DATA",
                                  .reader_id = data->reader_id,
                                  .first = data->writer_sn.value(),
                                  .inline_qos = data->inline_qos});
        } else if (const auto* frag = part.get_if<sub::DataFrag>()) {
          message.subs.push_back({.kind = "DATA_FRAG",
                                  .reader_id = frag->reader_id,
                                  .first = frag->writer_sn.value(),
                                  .fragment_start = frag->fragment_starting_num,
                                  .fragments = frag->fragments_in_submessage});
        } else if (const auto* gap = part.get_if<sub::Gap>()) {
          // A GAP covers gap_start up to the number before the bitmap base: start 3 and base 6
          // give 3 to 5. Numbers marked in the bitmap itself are not reflected here.
          message.subs.push_back({.kind = "GAP",
                                  .reader_id = gap->reader_id,
                                  .first = gap->gap_start.value(),
                                  .last = gap->gap_list.bitmap_base.value() - 1});
        } else if (const auto* ts = part.get_if<sub::InfoTimestamp>()) {
          // An INFO_TS may carry no time, and then adds nothing to the list.
          if (ts->timestamp) message.timestamps.push_back(*ts->timestamp);
        } else if (const auto* hb = part.get_if<sub::Heartbeat>()) {
          message.subs.push_back({.kind = "HEARTBEAT",
                                  .reader_id = hb->reader_id,
                                  .first = hb->first_sn.value(),
                                  .last = hb->last_sn.value(),
                                  .count = hb->count,
                                  .final_flag = part.header.has_flag(sub::kFinalFlag)});
        }
      }
      out.push_back(std::move(message));
    }
    return out;
  }
  void forget_sent() {
    std::lock_guard lock(transport->mutex);
    transport->sent.clear();
  }

  // An ACKNACK of reader `r` to `writer`: everything below `base` acknowledged, `asked`
  // (from `base` on) missing.
  static sub::AckNack acknack_of(const RemoteReader& r, const types::EntityId& writer,
                                 std::int64_t base, const std::vector<std::int64_t>& asked,
                                 std::uint32_t count) {
    // An empty `asked` leaves num_bits at 0, a pure acknowledgement: base 11 confirms everything
    // up to 10. RTPS uses count to tell a new reply from a repeated one, so callers raise it with
    // each reply.
    sub::AckNack ack;
    ack.reader_id = reader_guid(r).entity_id;
    ack.writer_id = writer;
    ack.reader_sn_state.bitmap_base = SequenceNumber::from_value(base);
    for (std::int64_t n : asked) {
      // Bit 0 is the most significant bit of word 0. Base 1 with 1, 2 and 3 asked sets bits 0 to
      // 2, giving 0xE0000000 and num_bits 3. Each number must lie from base to base + 255: a
      // smaller one wraps in the unsigned cast, a larger one falls outside the eight words.
      const auto bit = static_cast<std::uint32_t>(n - base);
      ack.reader_sn_state.bitmap[bit / 32] |= 1u << (31 - bit % 32);
      ack.reader_sn_state.num_bits = std::max(ack.reader_sn_state.num_bits, bit + 1);
    }
    ack.count = count;
    return ack;
  }

  // Hands out a copy of the proxy, so it shows the state at the time of the call and edits to it
  // do not reach the writer; with_matched_reader() is the way to change the real one.
  static std::optional<ReaderProxy> lookup(const StatefulWriter& writer, const RemoteReader& r) {
    return writer.matched_reader_lookup(reader_guid(r));
  }
};

}  // namespace zorvane::rtps::logic::test_support::writer_traffic
