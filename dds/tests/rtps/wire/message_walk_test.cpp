// The one-pass walk against the whole-message parser: over a table of messages (the usual user
// traffic, every INFO kind, and the bodies the parser refuses or cuts), both must hand on the
// same entity submessages, each with the same receiver state, and a DATA viewed in place must
// give what its record gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/message_walk.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages::walk_test {
namespace {

using namespace submessages;
using namespace test_support;
namespace pl = zorvane::builtin::parameter_list;

constexpr std::uint8_t kQ = kInlineQosFlag;
constexpr std::uint8_t kD = kDataFlag;
constexpr std::uint8_t kK = kKeyFlag;

// Every id a reader looks up in a DATA's inline QoS, and one it never meets.
constexpr std::uint16_t kLookedUp[] = {
    pl::pid(pl::ParameterId::PID_KEY_HASH),           pl::pid(pl::ParameterId::PID_STATUS_INFO),
    pl::pid(pl::ParameterId::PID_COHERENT_SET),       pl::pid(pl::ParameterId::PID_GROUP_SEQ_NUM),
    pl::pid(pl::ParameterId::PID_GROUP_COHERENT_SET), pl::pid(pl::ParameterId::PID_TOPIC_NAME)};

// One inline QoS parameter with its value padded to 4.
void parameter(BodyBuilder& b, std::uint16_t id, const Bytes& value) {
  b.u16(id).u16(static_cast<std::uint16_t>(value.size())).raw(value);
  for (std::size_t n = value.size(); n % 4 != 0; ++n) b.raw({0});
}
void sentinel(BodyBuilder& b) { b.u16(1).u16(0); }

Bytes key(std::uint8_t seed) {
  Bytes k(16);
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i);
  return k;
}

// A DATA of kUserWriter: the head, then `tail` (inline QoS and payload).
BodyBuilder data(bool le, std::int32_t high, std::uint32_t sn, std::uint16_t to_qos = 16) {
  BodyBuilder b(le);
  b.u16(0).u16(to_qos).entity(kUserReader).entity(kUserWriter).sn(high, sn);
  return b;
}

BodyBuilder le_words(std::initializer_list<std::uint32_t> words) {
  BodyBuilder b(true);
  for (auto w : words) b.u32(w);
  return b;
}

BodyBuilder prefix_body(const types::GuidPrefix& prefix) {
  BodyBuilder b(true);
  b.raw(prefix);
  return b;
}

struct Case {
  std::string name;
  Bytes bytes;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  {  // What a keyed writer packs: INFO_TS and DATA per sample, a HEARTBEAT last.
    MessageBuilder m;
    for (std::uint32_t sn = 1; sn <= 3; ++sn) {
      m.sub(INFO_TS, le_words({100 + sn, 0x80000000}));
      BodyBuilder d = data(true, 0, sn);
      parameter(d, pl::pid(pl::ParameterId::PID_KEY_HASH), key(static_cast<std::uint8_t>(sn)));
      sentinel(d);
      d.raw({0, 1, 0, 0, 1, 2, 3, 4});
      m.sub(DATA, d, kQ | kD);
    }
    BodyBuilder hb(true);
    hb.entity(kUserReader).entity(kUserWriter).sn(0, 1).sn(0, 3).u32(7);
    m.sub(HEARTBEAT, hb);
    out.push_back({"packed", m.bytes()});
  }
  {  // Big-endian farewell: pads, a status, two key hashes (the first counts), coherent sets.
    MessageBuilder m;
    BodyBuilder d = data(false, 0, 9);
    parameter(d, pl::pid(pl::ParameterId::PID_PAD), {0, 0});
    parameter(d, pl::pid(pl::ParameterId::PID_STATUS_INFO), {0, 0, 0, 3});
    parameter(d, pl::pid(pl::ParameterId::PID_KEY_HASH), key(0x10));
    parameter(d, pl::pid(pl::ParameterId::PID_KEY_HASH), key(0x40));
    parameter(d, pl::pid(pl::ParameterId::PID_COHERENT_SET), {0, 0, 0, 0, 0, 0, 0, 5});
    parameter(d, pl::pid(pl::ParameterId::PID_GROUP_SEQ_NUM), {0, 0, 0, 1});  // wrong size
    parameter(d, 0x7001, {1, 2, 3});                                          // foreign
    sentinel(d);
    d.raw({0, 0, 0, 0});
    m.sub(DATA, d, kQ | kK);
    out.push_back({"big-endian farewell", m.bytes()});
  }
  {  // Each refused DATA is passed over; the walk goes on after it.
    MessageBuilder m;
    m.sub(DATA, data(true, 0, 1).raw({0, 1, 0, 0}), kD | kK);  // D with K
    m.sub(DATA, data(true, 0, 0).raw({0, 1, 0, 0}), kD);       // number 0
    m.sub(DATA, data(true, -1, 0xffffffff), kD);               // unknown number
    m.sub(DATA, data(true, 0, 2).u16(0x70).u16(16), kQ | kD);  // list cut short
    BodyBuilder no_status = data(true, 0, 3);
    sentinel(no_status);
    m.sub(DATA, no_status, kQ | kK);  // K without status
    BodyBuilder filtered = data(true, 0, 4);
    parameter(filtered, pl::pid(pl::ParameterId::PID_STATUS_INFO), {0, 0, 0, 4});
    sentinel(filtered);
    m.sub(DATA, filtered, kQ | kK);                     // K with filtered: taken
    m.sub(DATA, BodyBuilder(true).u16(0).u16(16), kD);  // head cut short
    m.sub(DATA, data(true, 0, 5).raw({0, 1, 0, 0}), kD);
    out.push_back({"refused bodies", m.bytes()});
  }
  for (const int pads : {100, 101}) {  // The list's limit: 100 parameters before the sentinel.
    MessageBuilder m;
    BodyBuilder d = data(true, 0, 1);
    for (int i = 0; i < pads; ++i) parameter(d, 0, {});
    sentinel(d);
    d.raw({0, 1, 0, 0});
    m.sub(DATA, d, kQ | kD);
    out.push_back({std::to_string(pads) + " pads", m.bytes()});
  }
  {  // Where the list and payload start: past the body, Q without bytes, an odd offset.
    MessageBuilder m;
    m.sub(DATA, data(true, 0, 1, 200).raw({0, 1, 0, 0}), kQ | kD);
    m.sub(DATA, data(true, 0, 2), kQ | kD);
    BodyBuilder odd = data(true, 0, 3, 20);
    odd.raw({9, 9, 9, 9});
    parameter(odd, pl::pid(pl::ParameterId::PID_STATUS_INFO), {0, 0, 0, 1});
    sentinel(odd);
    odd.raw({0, 1, 0, 0, 7});
    m.sub(DATA, odd, kQ | kD);
    BodyBuilder sentinel_only = data(true, 0, 4);
    sentinel_only.u16(1);  // the sentinel's length left out at the end
    m.sub(DATA, sentinel_only, kQ);
    out.push_back({"offsets", m.bytes()});
  }
  {  // Every INFO kind between the entities, PAD and a foreign submessage.
    const types::GuidPrefix other{{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
    MessageBuilder m;
    m.sub(INFO_DST, prefix_body(other));
    m.sub(DATA, data(true, 0, 1).raw({0, 1, 0, 0}), kD);
    m.sub(INFO_DST, prefix_body(types::GuidPrefix{}));
    m.sub(INFO_TS, le_words({5, 0}));
    m.sub(INFO_TS, le_words({6}));  // cut short: refused, the time of 5 stays
    m.sub(DATA, data(true, 0, 2).raw({0, 1, 0, 0}), kD);
    m.sub(INFO_TS, le_words({7, 0}), kInvalidateFlag);
    m.sub(INFO_TS, BodyBuilder(true), kInvalidateFlag);
    m.sub(INFO_DST, le_words({1, 2}));  // cut short: refused, the destination stays
    m.sub(PAD, BodyBuilder(true));
    m.sub(0x80, BodyBuilder(true).u32(1));
    BodyBuilder src(true);
    src.u32(0).raw({2, 3, 1, 0x0f}).raw(other);
    m.sub(INFO_SRC, src);
    m.sub(INFO_REPLY_IP4, le_words({0x7f000001, 7411, 0xef000001, 7400}), kMulticastFlag);
    BodyBuilder gap(true);
    gap.entity(kUserReader).entity(kUserWriter).sn(0, 3).sn(0, 5).u32(0);
    m.sub(GAP, gap);
    m.sub(INFO_DST, prefix_body(kOwnPrefix));
    BodyBuilder acknack(true);
    acknack.entity(kUserWriter).entity(kUserReader).sn(0, 4).u32(0).u32(1);
    m.sub(ACKNACK, acknack);
    out.push_back({"info kinds", m.bytes()});
  }
  {  // More INFO submessages than the receiver keeps states inline, before an entity: the
     // reply locators of the state in force come through its copies.
    MessageBuilder m;
    for (std::uint32_t s = 1; s <= 6; ++s) m.sub(INFO_TS, le_words({s, 0}));
    m.sub(DATA, data(true, 0, 1).raw({0, 1, 0, 0}), kD);
    out.push_back({"many infos", m.bytes()});
  }
  {  // A last DATA of length 0 runs to the end; a length past the end stops the walk.
    MessageBuilder m;
    m.sub(DATA, data(true, 0, 1).raw({0, 1, 0, 0}), kD);
    m.sub_with_length(DATA, kD | kEndiannessFlag, 0, data(true, 0, 2).raw({0, 1, 0, 0}).bytes());
    out.push_back({"length to the end", m.bytes()});
    MessageBuilder cut;
    cut.sub(DATA, data(true, 0, 1).raw({0, 1, 0, 0}), kD);
    cut.sub_with_length(DATA, kD | kEndiannessFlag, 64, data(true, 0, 2).bytes());
    cut.raw({0x15, 0x05});
    out.push_back({"cut short", cut.bytes()});
  }
  {  // Fragments go to their records.
    MessageBuilder m;
    BodyBuilder frag(true);
    frag.u16(0)
        .u16(28)
        .entity(kUserReader)
        .entity(kUserWriter)
        .sn(0, 1)
        .u32(1)
        .u16(1)
        .u16(4)
        .u32(8)
        .raw({0, 1, 0, 0});
    m.sub(DATA_FRAG, frag);
    BodyBuilder hbf(true);
    hbf.entity(kUserReader).entity(kUserWriter).sn(0, 1).u32(2).u32(1);
    m.sub(HEARTBEAT_FRAG, hbf);
    out.push_back({"fragments", m.bytes()});
  }
  {  // Lists that start as a lone key hash does, and where each departs from it.
    const auto hash = pl::pid(pl::ParameterId::PID_KEY_HASH);
    MessageBuilder m;
    BodyBuilder at_end = data(true, 0, 1);
    parameter(at_end, hash, key(1));
    at_end.u16(1);  // the sentinel's length left out at the end
    m.sub(DATA, at_end, kQ);
    BodyBuilder short_hash = data(true, 0, 2);
    parameter(short_hash, hash, Bytes(12, 7));
    sentinel(short_hash);
    short_hash.raw({0, 1, 0, 0});
    m.sub(DATA, short_hash, kQ | kD);
    BodyBuilder then_status = data(true, 0, 3);
    parameter(then_status, hash, key(3));
    parameter(then_status, pl::pid(pl::ParameterId::PID_STATUS_INFO), {0, 0, 0, 1});
    sentinel(then_status);
    m.sub(DATA, then_status, kQ | kK);
    BodyBuilder big = data(false, 0, 4);
    parameter(big, hash, key(4));
    sentinel(big);
    big.raw({0, 0, 0, 0, 5, 6});
    m.sub(DATA, big, kQ | kD);
    BodyBuilder no_sentinel = data(true, 0, 5);
    parameter(no_sentinel, hash, key(5));
    m.sub(DATA, no_sentinel, kQ | kD);  // refused
    out.push_back({"key hash lists", m.bytes()});
  }
  return out;
}

void expect_same_data(const Data& record, const DataView& view) {
  EXPECT_EQ(view.extra_flags, record.extra_flags);
  EXPECT_EQ(view.octets_to_inline_qos, record.octets_to_inline_qos);
  EXPECT_EQ(view.reader_id, record.reader_id);
  EXPECT_EQ(view.writer_id, record.writer_id);
  EXPECT_EQ(view.writer_sn, record.writer_sn);
  const auto payload = record.serialized_payload.view();
  EXPECT_EQ(Bytes(view.serialized_payload.begin(), view.serialized_payload.end()),
            Bytes(payload.begin(), payload.end()));
  ASSERT_EQ(view.inline_qos.has_value(), record.inline_qos.has_value());
  if (!record.inline_qos) return;
  EXPECT_EQ(view.inline_qos->bytes().size(), record.inline_qos->consumed);
  for (const std::uint16_t id : kLookedUp) {
    const auto* in_record = record.inline_qos->find(id);
    const auto in_place = view.inline_qos->find(id);
    ASSERT_EQ(in_place.has_value(), in_record != nullptr) << "pid " << id;
    if (in_record == nullptr) continue;
    const auto value = in_record->value.view();
    EXPECT_EQ(Bytes(in_place->begin(), in_place->end()), Bytes(value.begin(), value.end()))
        << "pid " << id;
  }
  // The fields the read found in its one walk are what a lookup of each id finds.
  const auto& fields = view.inline_qos->fields();
  for (const auto& [id, member] : InlineQosFields::kFields) {
    const auto& field = fields.*member;
    const auto looked_up = view.inline_qos->find(pl::pid(id));
    ASSERT_EQ(field.has_value(), looked_up.has_value()) << "pid " << pl::pid(id);
    if (!looked_up) continue;
    EXPECT_EQ(field->data(), looked_up->data()) << "pid " << pl::pid(id);
    EXPECT_EQ(field->size(), looked_up->size()) << "pid " << pl::pid(id);
  }
}

TEST(MessageWalk, HandsOnWhatTheParserReads) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const serialize::SharedBytes bytes(c.bytes);
    MessageReceiver receiver(kOwnPrefix, kSenderAddress);
    ASSERT_TRUE(parse_rtps_message(receiver, bytes).has_value());
    ASSERT_TRUE(read_message_head(bytes.view()).has_value());
    MessageWalk walk(bytes, kOwnPrefix, kSenderAddress);
    std::size_t i = 0;
    for (; walk.next(); ++i) {
      ASSERT_LT(i, receiver.entity_count());
      const EntitySubmessage parsed = receiver.entity_submessage(i);
      ASSERT_EQ(walk.kind(), parsed.kind) << "at " << i;
      EXPECT_EQ(walk.header(), *parsed.header) << "at " << i;
      EXPECT_EQ(walk.state(), *parsed.state) << "at " << i;
      if (parsed.kind == EntitySubmessageKind::Data) {
        expect_same_data(parsed.as<Data>(), walk.data());
      } else if (parsed.kind == EntitySubmessageKind::DataFrag) {
        EXPECT_EQ(walk.as<DataFrag>(), parsed.as<DataFrag>());
      } else if (parsed.kind == EntitySubmessageKind::Gap) {
        EXPECT_EQ(walk.as<Gap>(), parsed.as<Gap>());
      }
    }
    EXPECT_EQ(i, receiver.entity_count());
  }
}

// The cases above are not vacuous: the walk meets what each was written to show.
TEST(MessageWalk, TableCoversTheRefusalsAndTheStates) {
  std::vector<std::size_t> counts;
  for (const Case& c : cases()) {
    const serialize::SharedBytes bytes(c.bytes);
    MessageWalk walk(bytes, kOwnPrefix, kSenderAddress);
    std::size_t n = 0;
    while (walk.next()) ++n;
    counts.push_back(n);
  }
  // packed, farewell, refused (the filtered K and the last), 100 and 101 pads, offsets,
  // info kinds, many infos, to the end, cut short, fragments, key hash lists.
  EXPECT_EQ(counts, (std::vector<std::size_t>{4, 1, 2, 1, 0, 4, 4, 1, 2, 1, 2, 4}));
}

}  // namespace
}  // namespace zorvane::rtps::messages::walk_test
