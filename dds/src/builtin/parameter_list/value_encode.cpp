/*
 * Writes one parameter value in its wire form at the end of a byte list. `encode_parameter_value`
 * first turns away two kinds, then builds a `ValueWriter` over the caller's list and lets `encode`
 * choose the field layout by kind. The small helpers hold layouts that several kinds share. Just
 * the value is written here, without a parameter id or length, and numbers written through the
 * writer follow the requested byte order while byte arrays and ready-made serialized forms are
 * copied as they are.
 */
#include "builtin/parameter_list/value_codec.hpp"
#include "builtin/parameter_list/value_writer_internal.hpp"
#include "builtin/parameter_list/wire_duration.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

namespace qos = infrastructure::qos;
using K = ParameterValueKind;

// The identifier's own form follows a CDR_LE encapsulation header.
constexpr std::uint8_t kCdrLeHeader[] = {0x00, 0x01, 0x00, 0x00};

// Expects a duration already in wire form, seconds plus binary fraction. An
// `infrastructure::Duration` has to pass through `duration_to_wire` first, because its nanoseconds
// are not a fraction.
void duration(ValueWriter& w, const types::RtpsDuration& d) {
  w.i32(d.seconds);
  w.u32(d.fraction);
}

// Keep-all has no depth of its own, so -1 fills the slot and the pair stays 8 bytes long:
// keep-last with depth 5 writes its tag and then 5, keep-all its tag and then -1.
void history(ValueWriter& w, const qos::HistoryQosPolicyKind& kind) {
  w.u32(static_cast<std::uint32_t>(kind.tag));
  w.i32(kind.is_keep_all() ? -1 : kind.depth);
}

// The count covers the data bytes alone and no padding follows: 3 bytes of data give 4 + 3 = 7
// bytes.
void counted_bytes(ValueWriter& w, std::span<const std::uint8_t> bytes) {
  w.u32(static_cast<std::uint32_t>(bytes.size()));
  w.bytes(bytes);
}

// Padding after each string puts the next length on a multiple of 4. For "ab" and "c": the count
// ends at 4, the length 3 at 8, the text with its zero at 11, padding at 12; then the length 2
// ends at 16, the text at 18 and padding at 20.
void strings(ValueWriter& w, const std::vector<std::string>& texts) {
  w.u32(static_cast<std::uint32_t>(texts.size()));
  for (const auto& text : texts) w.cdr_string(text);
}

// Every kind a list may carry; the two refused kinds are handled by the caller.
void encode(const ParameterValue& value, ValueWriter& w, std::vector<std::uint8_t>& out) {
  // There is no `default`, so a kind without a case would write nothing; a new kind needs its own
  // case or a place in a group.
  switch (value.kind()) {
    case K::ProtocolVersion:
      w.u8(value.get<K::ProtocolVersion>().major);
      w.u8(value.get<K::ProtocolVersion>().minor);
      // Fills the two version octets up to a 4-byte value.
      w.zeros(2);
      return;
    case K::VendorId:
      w.bytes(value.get<K::VendorId>());
      w.zeros(2);
      return;
    case K::DomainId:
    case K::BuiltinEndpointSet:
    case K::OwnershipStrength:
    case K::TransportPriority:
    case K::MaxSerializedSize:
    case K::ReceiveBufferSize:
    case K::Count:
      // The kinds above share one payload type. The pointer is dereferenced without a test, so a
      // kind may join this group only if its payload is exactly a `std::uint32_t`; the other
      // grouped cases depend on the same rule.
      w.u32(*value.payload_if<std::uint32_t>());
      return;
    case K::StatusInfo:
      w.u32(value.get<K::StatusInfo>().value);
      return;
    case K::Locator: {
      const auto& l = value.get<K::Locator>();
      w.i32(l.kind);
      w.u32(l.port);
      w.bytes(l.address);
      return;
    }
    case K::ExpectsInlineQos:
      w.u8(value.get<K::ExpectsInlineQos>() ? 1 : 0);
      w.zeros(3);
      return;
    case K::ParticipantLeaseDuration:
    case K::Deadline:
    case K::LatencyBudget:
    case K::TimeBasedFilter:
    case K::Lifespan:
      // These payloads are wire durations already, unlike those of reliability, liveliness and
      // durability service, which are converted below.
      duration(w, *value.payload_if<types::RtpsDuration>());
      return;
    case K::ParticipantGuid:
    case K::EndpointGuid: {
      const auto& g = *value.payload_if<types::Guid>();
      // A GUID is a string of octets, so its parts go out in this order whatever the list's byte
      // order is.
      w.bytes(g.prefix);
      w.bytes(g.entity_id.entity_key);
      w.u8(g.entity_id.entity_kind.value);
      return;
    }
    case K::KeyHash:
      w.bytes(value.get<K::KeyHash>());
      return;
    case K::EntityName:
    case K::TopicName:
    case K::TypeName:
      w.cdr_string(*value.payload_if<std::string>());
      return;
    case K::UserData:
    case K::GroupData:
    case K::TopicData:
      // Holds a `ByteView`, while `UserDataOwned` has a payload type of its own; both give the
      // same wire form.
      counted_bytes(w, value.payload_if<ByteView>()->bytes);
      return;
    case K::UserDataOwned:
      counted_bytes(w, value.get<K::UserDataOwned>());
      return;
    case K::PropertyList:
      w.u32(static_cast<std::uint32_t>(value.get<K::PropertyList>().size()));
      for (const auto& [name, text] : value.get<K::PropertyList>()) {
        w.cdr_string(name);
        w.cdr_string(text);
      }
      return;
    case K::Partition:
      strings(w, value.get<K::Partition>());
      return;
    case K::Reliability:
      w.u32(static_cast<std::uint32_t>(value.get<K::Reliability>().kind));
      duration(w, duration_to_wire(value.get<K::Reliability>().max_blocking_time));
      return;
    case K::Liveliness:
      w.u32(static_cast<std::uint32_t>(value.get<K::Liveliness>().kind));
      duration(w, duration_to_wire(value.get<K::Liveliness>().lease_duration));
      return;
    case K::Durability:
      w.u32(static_cast<std::uint32_t>(value.get<K::Durability>()));
      return;
    case K::Ownership:
      w.u32(static_cast<std::uint32_t>(value.get<K::Ownership>()));
      return;
    case K::DestinationOrder:
      w.u32(static_cast<std::uint32_t>(value.get<K::DestinationOrder>()));
      return;
    case K::Presentation: {
      const auto& p = value.get<K::Presentation>();
      w.u32(static_cast<std::uint32_t>(p.access_scope));
      w.u8(p.coherent_access ? 1 : 0);
      w.u8(p.ordered_access ? 1 : 0);
      // Scope 4, two flags 2 and padding 2 make 8 bytes.
      w.zeros(2);
      return;
    }
    case K::HistoryQosPolicy:
      history(w, value.get<K::HistoryQosPolicy>().kind);
      return;
    case K::ResourceLimits: {
      const auto& r = value.get<K::ResourceLimits>();
      w.i32(r.max_samples);
      w.i32(r.max_instances);
      w.i32(r.max_samples_per_instance);
      return;
    }
    case K::DurabilityService: {
      const auto& d = value.get<K::DurabilityService>();
      duration(w, duration_to_wire(d.service_cleanup_delay));
      // The history pair sits between the cleanup delay and the limits, which gives 8 + 8 + 12 =
      // 28 bytes.
      history(w, d.history_kind);
      w.i32(d.max_samples);
      w.i32(d.max_instances);
      w.i32(d.max_samples_per_instance);
      return;
    }
    case K::DataRepresentation:
      w.u32(static_cast<std::uint32_t>(value.get<K::DataRepresentation>().size()));
      // The ids are 16 bits wide and packed without padding: one id gives 4 + 2 = 6 bytes, two
      // give 8.
      for (auto id : value.get<K::DataRepresentation>()) w.u16(static_cast<std::uint16_t>(id));
      return;
    case K::TypeConsistencyEnforcement: {
      const auto& t = value.get<K::TypeConsistencyEnforcement>();
      w.u16(static_cast<std::uint16_t>(t.kind));
      // The order of this list is the order on the wire. The kind takes 2 bytes, the flags 5 and
      // the final zero 1, 8 in all.
      for (bool b : {t.ignore_sequence_bounds, t.ignore_string_bounds, t.ignore_member_names,
                     t.prevent_type_widening, t.force_type_validation}) {
        w.u8(b ? 1 : 0);
      }
      w.zeros(1);
      return;
    }
    case K::ContentFilterProperty: {
      const auto& c = value.get<K::ContentFilterProperty>();
      w.cdr_string(c.content_filtered_topic_name);
      w.cdr_string(c.related_topic_name);
      w.cdr_string(c.filter_class_name);
      w.cdr_string(c.filter_expression);
      strings(w, c.expression_parameters);
      return;
    }
    case K::TypeInformation:
      // Always little-endian: the type information's own form carries no byte order.
      w.bytes(value.get<K::TypeInformation>().serialize_xcdr2());
      return;
    case K::TypeIdentifierV1:
      // The header is fixed, so it announces little-endian even inside a big-endian list.
      // `decode_type_identifier_v1` skips these same 4 bytes. The identifier then gets `out`
      // directly, which works because the writer keeps a reference to that list and no buffer of
      // its own.
      w.bytes(kCdrLeHeader);
      value.get<K::TypeIdentifierV1>().serialize(out);
      return;
    case K::TypeObject:
      w.bytes(value.get<K::TypeObject>().serialize());
      return;
    case K::TypeObjectV1:
      w.bytes(value.get<K::TypeObjectV1>().raw);
      return;
    case K::Unknown:
      // Puts back the bytes that the decoders kept when they recognised no layout.
      w.bytes(value.get<K::Unknown>().bytes);
      return;
    // The sentinel has no value bytes. The other two kinds are listed to complete the switch;
    // `encode_parameter_value` returns an error before they get here.
    case K::Sentinel:
    case K::ContentFilter:
    case K::WriterGroupInfo:
      return;
  }
}

}  // namespace

serialize::SerializeResult<void> encode_parameter_value(const ParameterValue& value,
                                                        bool big_endian,
                                                        std::vector<std::uint8_t>& out) {
  // Refused before anything is appended, so `out` is unchanged on this error.
  if (value.kind() == K::ContentFilter || value.kind() == K::WriterGroupInfo) {
    return tl::unexpected(serialize::SerializeError::serialization(
        "Unsupported parameter value type: " + debug_string(value)));
  }
  // The writer notes the current size of `out` as the value's start. Build it right before
  // encoding: bytes appended in between would shift the string padding.
  ValueWriter w(out, big_endian);
  encode(value, w, out);
  return {};
}

}  // namespace zorvane::builtin::parameter_list
