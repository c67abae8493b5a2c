/*
 * Builds publication and subscription records with fixed contents, encodes them as XCDR1 or XCDR2,
 * and takes the encodings apart member by member. A split function turns a body into chunks, each
 * holding a member's header and value padded to four bytes; the matching join function puts a list
 * of chunks back together. Between the two steps a test can drop, reorder or replace chunks, or
 * add ones made by the member functions. XCDR2 bodies are bounded by a leading length, XCDR1
 * bodies by an end marker, so chunks of one form don't fit the other.
 */
#include "endpoint_test_records.hpp"

#include <stdexcept>

#include "builtin/topic/publication_xcdr.hpp"
#include "builtin/topic/subscription_xcdr.hpp"
#include "serialize/cdr/emheader.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::test_support {

namespace qos = infrastructure::qos;
namespace cdr = serialize::cdr;
using infrastructure::Duration;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;

// The prefix bytes run from 0x10 to 0x1b, so each position has its own value and a shifted or
// swapped byte shows up in a comparison.
types::Guid test_guid() {
  types::Guid g;
  for (std::uint8_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(0x10 + i);
  g.entity_id.entity_key = {0xa1, 0xa2, 0xa3};
  g.entity_id.entity_kind = types::EntityKind{0x02};
  return g;
}

namespace {

// Sets the fields that both record types have, so the two full records agree on them. The type
// identifier and type object both come from DeadlineQosPolicy and must stay a pair; type_name is
// independent of them.
template <class Record>
void fill_shared(Record& r) {
  r.endpoint_guid = test_guid();
  r.topic_name = "abc";
  r.type_name = "Sensor::Reading";
  r.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  r.deadline.period = Duration{3, 7};
  r.latency_budget.duration = Duration{0, 5000};
  r.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByTopic;
  r.liveliness.lease_duration = Duration{11, 0};
  r.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  r.reliability.max_blocking_time = Duration{0, 42};
  r.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive;
  r.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  r.user_data.value = {1, 2, 3, 4, 5};
  r.presentation.access_scope = qos::PresentationQosAccessScopeKind::Topic;
  r.presentation.ordered_access = true;
  r.partition.name = {"red", "", "blue*"};
  r.topic_data.value = {9};
  r.group_data.value = {7, 7};
  r.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation,
                                 qos::DataRepresentationId::XcdrDataRepresentation};
  r.type_identifier = xtypes::type_identifier<qos::DeadlineQosPolicy>();
  r.type_object = xtypes::build_type_object<qos::DeadlineQosPolicy>();
}

// Reads four bytes, lowest first: 10 01 00 00 gives 0x110. The top byte is widened to unsigned
// before the shift, as a value of 0x80 or more would otherwise reach the sign bit of int. The
// caller makes sure that four bytes exist at the offset.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

void pad4(std::vector<std::uint8_t>& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

}  // namespace

PublicationBuiltinTopicData full_publication() {
  PublicationBuiltinTopicData r;
  fill_shared(r);
  r.durability_service.max_samples = 17;
  r.durability_service.service_cleanup_delay = Duration{2, 0};
  r.lifespan.duration = Duration{8, 1};
  r.ownership_strength.value = -4;
  // The hash has to be given a value before its first byte can be set through the dereference
  // below.
  r.key_hash = zorvane::builtin::parameter_list::KeyHash{};
  (*r.key_hash)[0] = 0xee;
  r.type_max_size_serialized = 4096;
  return r;
}

SubscriptionBuiltinTopicData full_subscription() {
  SubscriptionBuiltinTopicData r;
  fill_shared(r);
  r.time_based_filter.minimum_separation = Duration{1, 2};
  r.type_consistency_enforcement.force_type_validation = true;
  r.type_consistency_enforcement.ignore_member_names = true;
  return r;
}

template <class Record>
std::vector<std::uint8_t> xcdr2_body(const Record& r) {
  cdr::Xcdr2Writer w(true, cdr::ExtensibilityKind::Mutable, 256);
  if (!cdr::serialize_xcdr2(r, w)) throw std::runtime_error("XCDR2 write failed");
  return std::move(w).into_bytes();
}

template <class Record>
std::vector<std::uint8_t> xcdr1_body(const Record& r) {
  cdr::Xcdr1Writer w(cdr::kCdrLe, false, 256);
  if (!cdr::serialize_xcdr1(r, w)) throw std::runtime_error("XCDR1 write failed");
  auto bytes = std::move(w).into_bytes();
  // Drops the four-byte encapsulation header, so that offset 0 is the first member header, where
  // split_xcdr1 starts reading.
  bytes.erase(bytes.begin(), bytes.begin() + 4);
  return bytes;
}

// The templates are defined in this source file, so other files can link only against the
// instantiations listed here; another record type needs its own lines.
template std::vector<std::uint8_t> xcdr2_body(const PublicationBuiltinTopicData&);
template std::vector<std::uint8_t> xcdr2_body(const SubscriptionBuiltinTopicData&);
template std::vector<std::uint8_t> xcdr1_body(const PublicationBuiltinTopicData&);
template std::vector<std::uint8_t> xcdr1_body(const SubscriptionBuiltinTopicData&);

std::vector<MemberChunk> split_xcdr2(std::span<const std::uint8_t> body) {
  std::vector<MemberChunk> chunks;
  // The leading length doesn't count its own four bytes: a stored 20 means the members end at
  // offset 24.
  const std::size_t end = 4 + le32(body, 0);
  std::size_t pos = 4;
  while (pos < end) {
    auto h = cdr::parse_emheader(body.data(), body.size(), pos, false);
    if (!h) throw std::runtime_error("bad EMHEADER");
    std::size_t next = pos + h->header_length + h->member_size;
    MemberChunk c{h->member_id, {body.begin() + pos, body.begin() + next}};
    pad4(c.bytes);
    chunks.push_back(std::move(c));
    // Members start on four-byte boundaries. One at offset 4 with a 4-byte header and 5 value
    // bytes ends at 13; its chunk grows from 9 to 12 bytes and the next member is read at 16. The
    // chunk's padding is fresh zeros, added to the last member too, even if the body ended without
    // it.
    pos = (next + 3) & ~std::size_t{3};
  }
  return chunks;
}

std::vector<MemberChunk> split_xcdr1(std::span<const std::uint8_t> body) {
  std::vector<MemberChunk> chunks;
  std::size_t pos = 0;
  for (;;) {
    const std::uint16_t id = body[pos] | (body[pos + 1] << 8);
    const std::uint16_t length = body[pos + 2] | (body[pos + 3] << 8);
    // The upper two bits are flags and are masked off before comparing with the end marker's id.
    // The marker is the only way out of the loop, so the body must contain one; it isn't returned
    // as a chunk.
    if ((id & 0x3fff) == 0x3f02) return chunks;
    // The stored length covers the value alone, hence the extra 4 for the header: length 8 at
    // offset 0 ends at 12.
    const std::size_t next = pos + 4 + length;
    MemberChunk c{static_cast<std::uint32_t>(id & 0x3fff),
                  {body.begin() + pos, body.begin() + next}};
    pad4(c.bytes);
    chunks.push_back(std::move(c));
    pos = (next + 3) & ~std::size_t{3};
  }
}

// Reserves four bytes for the length and fills them in, low byte first, once the chunks are in
// place. Chunks of 12 and 8 bytes give a length of 20. Their sizes must be multiples of four, or
// later headers would lose their alignment.
std::vector<std::uint8_t> join_xcdr2(const std::vector<MemberChunk>& chunks) {
  std::vector<std::uint8_t> body(4, 0);
  for (const auto& c : chunks) body.insert(body.end(), c.bytes.begin(), c.bytes.end());
  const std::uint32_t size = static_cast<std::uint32_t>(body.size() - 4);
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(size >> (8 * i));
  return body;
}

std::vector<std::uint8_t> join_xcdr1(const std::vector<MemberChunk>& chunks) {
  std::vector<std::uint8_t> body;
  for (const auto& c : chunks) body.insert(body.end(), c.bytes.begin(), c.bytes.end());
  // The end marker, id 0x3f02 in little-endian order with length 0, which split_xcdr1 stops at and
  // leaves out.
  body.insert(body.end(), {0x02, 0x3f, 0x00, 0x00});
  return body;
}

// The value bytes go in as given, so the caller encodes them beforehand; the writer adds the
// member header in front.
MemberChunk xcdr2_member(std::uint32_t id, std::span<const std::uint8_t> value,
                         bool must_understand) {
  cdr::Xcdr2Writer w(true, cdr::ExtensibilityKind::Mutable, 64);
  auto ok = w.write_member(id, must_understand, cdr::LengthHint::None,
                           [&](cdr::Xcdr2Writer& out) { out.write_bytes(value); });
  if (!ok) throw std::runtime_error("member write failed");
  MemberChunk c{id, std::move(w).into_bytes()};
  pad4(c.bytes);
  return c;
}

MemberChunk xcdr1_member(std::uint32_t id, std::span<const std::uint8_t> value,
                         bool must_understand) {
  cdr::Xcdr1Writer w(cdr::kCdrLe, false, 64);
  auto ok =
      w.write_member(id, must_understand, [&](cdr::Xcdr1Writer& out) { out.write_bytes(value); });
  if (!ok) throw std::runtime_error("member write failed");
  auto bytes = std::move(w).into_bytes();
  // As in xcdr1_body, the encapsulation header goes, leaving a chunk like those from split_xcdr1.
  bytes.erase(bytes.begin(), bytes.begin() + 4);
  MemberChunk c{id, std::move(bytes)};
  pad4(c.bytes);
  return c;
}

// Puts the bytes one after the other with no padding or length added, so the caller decides
// exactly what precedes the body.
std::vector<std::uint8_t> with_header(std::vector<std::uint8_t> header,
                                      std::span<const std::uint8_t> body) {
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

}  // namespace zorvane::test_support
