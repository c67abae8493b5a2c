/*
 * Turns the value bytes of one parameter into a typed ParameterValue; decode_parameter_value picks
 * the decoder from the id. Helpers that take a ParameterReader advance the caller's cursor and
 * pass on its errors, while those that take the raw bytes check the size first and then read
 * without further checks. Kind words with an unrecognised number fall back to a default policy
 * value instead of failing. Texts, sequences and type descriptions are decoded by functions
 * declared in the internal header, and lift wraps the results that can fail. Byte views in a
 * result point into the input, which must outlive them.
 */
#include <fmt/format.h>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/value_codec.hpp"
#include "builtin/parameter_list/value_decode_internal.hpp"
#include "builtin/parameter_list/wire_duration.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

namespace qos = infrastructure::qos;
using K = ParameterValueKind;
using P = ParameterId;
using Bytes = std::span<const std::uint8_t>;
using ValueResult = serialize::SerializeResult<ParameterValue>;

// Returns a ValueResult rather than a plain ParameterValue, so that its address fits the wrap
// parameter of lift.
template <K Kind>
ValueResult make(ParameterValue::Payload<Kind> payload) {
  return ParameterValue::make<Kind>(std::move(payload));
}

// Serves the ids whose value is a single word with no further meaning to check. A value under four
// bytes returns the reader's own error.
template <K Kind>
ValueResult u32_value(ParameterReader& r) {
  auto v = r.read_u32();
  if (!v) return tl::unexpected(v.error());
  return make<Kind>(*v);
}

// Keeps the duration in wire form, unlike policy_duration, which converts it. The check for eight
// bytes up front is what allows both reads below to be dereferenced untested. Big-endian bytes 00
// 00 00 64 00 00 00 00 give {100, 0}.
template <K Kind>
ValueResult wire_duration(Bytes bytes, bool big_endian) {
  if (bytes.size() < 8) {
    return serialize::deserialization_failure(
        fmt::format("Insufficient data for duration: need 8 bytes, got {}", bytes.size()));
  }
  ParameterReader r(bytes, big_endian);
  const std::int32_t seconds = *r.read_i32();
  return make<Kind>(types::RtpsDuration{seconds, *r.read_u32()});
}

// A duration inside a QoS policy: the wire form converted.
serialize::SerializeResult<infrastructure::Duration> policy_duration(ParameterReader& r) {
  auto seconds = r.read_i32();
  if (!seconds) return tl::unexpected(seconds.error());
  auto fraction = r.read_u32();
  if (!fraction) return tl::unexpected(fraction.error());
  return duration_from_wire({*seconds, *fraction});
}

// Reads N 32-bit words, or fails with the first shortage.
template <std::size_t N>
serialize::SerializeResult<std::array<std::uint32_t, N>> words(ParameterReader& r) {
  std::array<std::uint32_t, N> out{};
  for (auto& word : out) {
    auto v = r.read_u32();
    if (!v) return tl::unexpected(v.error());
    word = *v;
  }
  return out;
}

// The kind word and converted duration that reliability and liveliness share.
serialize::SerializeResult<std::pair<std::uint32_t, infrastructure::Duration>> kind_and_duration(
    ParameterReader& r) {
  // The kind stays a raw word because the two policies number their kinds differently: 2 means
  // Reliable for one and ManualByTopic for the other.
  auto kind = r.read_u32();
  if (!kind) return tl::unexpected(kind.error());
  auto duration = policy_duration(r);
  if (!duration) return tl::unexpected(duration.error());
  return std::pair{*kind, *duration};
}

// Only kind 2 gives Reliable. Any other number, 0 or 7 for instance, becomes BestEffort, so an
// unknown kind never claims the stronger guarantee.
ValueResult reliability(ParameterReader& r) {
  auto read = kind_and_duration(r);
  if (!read) return tl::unexpected(read.error());
  qos::ReliabilityQosPolicy p;
  p.kind = read->first == 2 ? qos::ReliabilityQosPolicyKind::Reliable
                            : qos::ReliabilityQosPolicyKind::BestEffort;
  p.max_blocking_time = read->second;
  return make<K::Reliability>(p);
}

// Kind 0 and every number above 2 become Automatic.
ValueResult liveliness(ParameterReader& r) {
  auto read = kind_and_duration(r);
  if (!read) return tl::unexpected(read.error());
  qos::LivelinessQosPolicy p;
  p.kind = read->first == 1   ? qos::LivelinessQosPolicyKind::ManualByParticipant
           : read->first == 2 ? qos::LivelinessQosPolicyKind::ManualByTopic
                              : qos::LivelinessQosPolicyKind::Automatic;
  p.lease_duration = read->second;
  return make<K::Liveliness>(p);
}

// The value is 28 bytes: an eight-byte delay, then five words. The delay must be read first, since
// it leaves the reader at byte 8 where the words begin.
ValueResult durability_service(ParameterReader& r) {
  auto delay = policy_duration(r);
  if (!delay) return tl::unexpected(delay.error());
  auto w = words<5>(r);
  if (!w) return tl::unexpected(w.error());
  // The names bind to the words in wire order, so reordering them would silently swap limits.
  const auto& [kind, depth, max_samples, max_instances, per_instance] = *w;
  qos::DurabilityServiceQosPolicy p;
  p.service_cleanup_delay = *delay;
  // The depth counts only for kind 0: kind 0 with depth 5 gives keep_last(5). Kind 1 ignores it,
  // and an unknown kind such as 7 gives keep_last(1) whatever the depth says.
  p.history_kind = kind == 0   ? qos::HistoryQosPolicyKind::keep_last(static_cast<int>(depth))
                   : kind == 1 ? qos::HistoryQosPolicyKind::keep_all()
                               : qos::HistoryQosPolicyKind::keep_last(1);
  // The limits are signed in the policy but were read as unsigned words. The cast keeps the bits,
  // so 0xffffffff becomes -1.
  p.max_samples = static_cast<std::int32_t>(max_samples);
  p.max_instances = static_cast<std::int32_t>(max_instances);
  p.max_samples_per_instance = static_cast<std::int32_t>(per_instance);
  return make<K::DurabilityService>(p);
}

// Six bytes are needed: the scope word, then one byte for each flag. Any nonzero flag byte counts
// as true, and scopes other than 1 and 2 become Instance.
ValueResult presentation(ParameterReader& r) {
  auto scope = r.read_u32();
  if (!scope) return tl::unexpected(scope.error());
  auto flags = r.read_bytes(2);
  if (!flags) return tl::unexpected(flags.error());
  qos::PresentationQosPolicy p;
  p.access_scope = *scope == 1   ? qos::PresentationQosAccessScopeKind::Topic
                   : *scope == 2 ? qos::PresentationQosAccessScopeKind::Group
                                 : qos::PresentationQosAccessScopeKind::Instance;
  p.coherent_access = (*flags)[0] != 0;
  p.ordered_access = (*flags)[1] != 0;
  return make<K::Presentation>(p);
}

// Both words must be present even for keep-all, which ignores the depth. Unlike
// durability_service, an unknown kind here is keep-last with the depth that was read.
ValueResult history(ParameterReader& r) {
  auto w = words<2>(r);
  if (!w) return tl::unexpected(w.error());
  qos::HistoryQosPolicy p;
  p.kind = (*w)[0] == 1 ? qos::HistoryQosPolicyKind::keep_all()
                        : qos::HistoryQosPolicyKind::keep_last(static_cast<int>((*w)[1]));
  // Neither word carries this setting, so every decoded history gets the same value.
  p.strict = true;
  return make<K::HistoryQosPolicy>(p);
}

// Takes twelve bytes, three words in the order the fields are assigned, with the same
// unsigned-to-signed cast as in durability_service.
ValueResult resource_limits(ParameterReader& r) {
  auto w = words<3>(r);
  if (!w) return tl::unexpected(w.error());
  qos::ResourceLimitsQosPolicy p;
  p.max_samples = static_cast<std::int32_t>((*w)[0]);
  p.max_instances = static_cast<std::int32_t>((*w)[1]);
  p.max_samples_per_instance = static_cast<std::int32_t>((*w)[2]);
  return make<K::ResourceLimits>(p);
}

// The size check covers the kind, the port and the address together, so the reads and the copy
// below need no checks of their own.
ValueResult locator(Bytes bytes, bool big_endian) {
  if (bytes.size() < types::kLocatorWireSize) {
    return serialize::deserialization_failure(
        fmt::format("Insufficient data for locator: need 24 bytes, got {}", bytes.size()));
  }
  ParameterReader r(bytes, big_endian);
  types::Locator l;
  l.kind = *r.read_i32();
  l.port = *r.read_u32();
  // Kind and port used eight of the 24 bytes, so the address starts at byte 8. It is copied as
  // octets and does not depend on the byte order.
  std::copy_n(r.rest().begin(), l.address.size(), l.address.begin());
  return make<K::Locator>(l);
}

// A GUID is a string of octets, so no byte order is taken. Bytes 0 to 11 are the prefix, 12 to 14
// the entity key and 15 the entity kind.
template <K Kind>
ValueResult guid(Bytes bytes) {
  if (bytes.size() < 16) {
    return serialize::deserialization_failure(
        fmt::format("Insufficient data for GUID: need 16 bytes, got {}", bytes.size()));
  }
  types::Guid g;
  std::copy_n(bytes.begin(), 12, g.prefix.begin());
  std::copy_n(bytes.begin() + 12, 3, g.entity_id.entity_key.begin());
  g.entity_id.entity_kind.value = bytes[15];
  return make<Kind>(g);
}

// The declared count is an upper bound, not a promise: a count of 5 followed by three ids yields
// those three without an error.
ValueResult data_representation(ParameterReader& r) {
  auto count = r.read_u32();
  if (!count) return tl::unexpected(count.error());
  std::vector<qos::DataRepresentationId> ids;
  // The reservation is capped by what the data can hold. A count of 0xffffffff with six bytes left
  // reserves three entries, not four billion.
  ids.reserve(std::min<std::size_t>(*count, r.remaining() / 2));
  for (std::uint32_t i = 0; i < *count && r.remaining() >= 2; ++i) {
    const std::uint16_t id = *r.read_u16();
    // Ids above 2 are skipped and the rest keep their order, duplicates included: 0, 7, 2 gives 0,
    // 2. The value fails only if nothing is left, as with a lone 7 or a count of zero.
    if (id <= 2) ids.push_back(static_cast<qos::DataRepresentationId>(id));
  }
  if (ids.empty())
    return serialize::deserialization_failure("No valid data representation IDs found");
  return make<K::DataRepresentation>(std::move(ids));
}

// Seven bytes are the kind's two plus five one-byte flags. A shorter value is kept as Unknown
// instead of failing, unlike the other fixed-size values here.
ValueResult type_consistency(Bytes bytes, bool big_endian) {
  if (bytes.size() < 7) return ParameterValue::unknown(bytes);
  ParameterReader r(bytes, big_endian);
  qos::TypeConsistencyEnforcementQosPolicy p;
  p.kind = *r.read_u16() == 1 ? qos::TypeConsistencyKind::AllowTypeCoercion
                              : qos::TypeConsistencyKind::DisallowTypeCoercion;
  // The order of this table is the wire order: byte 2 sets ignore_sequence_bounds and byte 6 sets
  // force_type_validation. The loop indexes the bytes directly, as the reader serves only for the
  // kind.
  bool* flags[] = {&p.ignore_sequence_bounds, &p.ignore_string_bounds, &p.ignore_member_names,
                   &p.prevent_type_widening, &p.force_type_validation};
  for (std::size_t i = 0; i < 5; ++i) *flags[i] = bytes[2 + i] != 0;
  return make<K::TypeConsistencyEnforcement>(p);
}

// Passes a decoder's error through, or moves its result into wrap. T must be exactly the payload
// type of the kind, or the address of make does not convert to the pointer type.
template <class T>
ValueResult lift(serialize::SerializeResult<T> decoded, ValueResult (*wrap)(T)) {
  if (!decoded) return tl::unexpected(decoded.error());
  return wrap(std::move(*decoded));
}

}  // namespace

// The reader starts at the first of the same bytes, so a case may use either one. A newly
// supported id needs a case here, otherwise its value comes back as Unknown.
ValueResult decode_parameter_value(bool big_endian, std::uint16_t id, Bytes bytes) {
  ParameterReader r(bytes, big_endian);
  switch (static_cast<P>(id)) {
    case P::PID_SENTINEL:
      // The sentinel ends a list and has no value, so even one byte is an error.
      if (!bytes.empty()) {
        return serialize::deserialization_failure(
            fmt::format("Invalid PID_SENTINEL: expected empty data, got {} bytes", bytes.size()));
      }
      return ParameterValue();
    case P::PID_PARTICIPANT_LEASE_DURATION:
      return wire_duration<K::ParticipantLeaseDuration>(bytes, big_endian);
    case P::PID_TIME_BASED_FILTER:
      return wire_duration<K::TimeBasedFilter>(bytes, big_endian);
    case P::PID_DEADLINE:
      return wire_duration<K::Deadline>(bytes, big_endian);
    case P::PID_LATENCY_BUDGET:
      return wire_duration<K::LatencyBudget>(bytes, big_endian);
    case P::PID_LIFESPAN:
      return wire_duration<K::Lifespan>(bytes, big_endian);
    case P::PID_TOPIC_NAME:
      // Names cannot fail to decode: decode_name_text returns a string for any input, so no lift
      // is needed for these three ids.
      return make<K::TopicName>(decode_name_text(bytes, big_endian));
    case P::PID_TYPE_NAME:
      return make<K::TypeName>(decode_name_text(bytes, big_endian));
    case P::PID_ENTITY_NAME:
      return make<K::EntityName>(decode_name_text(bytes, big_endian));
    case P::PID_OWNERSHIP_STRENGTH:
      return u32_value<K::OwnershipStrength>(r);
    case P::PID_TRANSPORT_PRIORITY:
      return u32_value<K::TransportPriority>(r);
    case P::PID_DOMAIN_ID:
      return u32_value<K::DomainId>(r);
    case P::PID_BUILTIN_ENDPOINT_SET:
      return u32_value<K::BuiltinEndpointSet>(r);
    case P::PID_TYPE_MAX_SIZE_SERIALIZED:
      return u32_value<K::MaxSerializedSize>(r);
    case P::PID_RECEIVE_BUFFER_SIZE:
      return u32_value<K::ReceiveBufferSize>(r);
    case P::PID_PROTOCOL_VERSION:
      if (bytes.size() < 2)
        return serialize::deserialization_failure("Invalid protocol version data");
      return make<K::ProtocolVersion>({bytes[0], bytes[1]});
    case P::PID_VENDORID:
      // Four bytes are required although only the first two are used.
      if (bytes.size() < 4) {
        return serialize::deserialization_failure("Invalid vendor ID data: expected 4 bytes");
      }
      return make<K::VendorId>({bytes[0], bytes[1]});
    case P::PID_RELIABILITY:
      return reliability(r);
    case P::PID_LIVELINESS:
      return liveliness(r);
    case P::PID_DURABILITY: {
      auto v = r.read_u32();
      if (!v) return tl::unexpected(v.error());
      // Values 0 to 3 are cast straight to the enum, so its enumerators must keep the wire
      // numbers. The test comes first so that a larger number becomes Volatile and not an enum
      // value without a name.
      return make<K::Durability>(*v <= 3 ? static_cast<qos::DurabilityQosPolicyKind>(*v)
                                         : qos::DurabilityQosPolicyKind::Volatile);
    }
    case P::PID_DURABILITY_SERVICE:
      return durability_service(r);
    case P::PID_OWNERSHIP: {
      auto v = r.read_u32();
      if (!v) return tl::unexpected(v.error());
      return make<K::Ownership>(*v == 1 ? qos::OwnershipQosPolicyKind::Exclusive
                                        : qos::OwnershipQosPolicyKind::Shared);
    }
    case P::PID_PRESENTATION:
      return presentation(r);
    case P::PID_DESTINATION_ORDER: {
      auto v = r.read_u32();
      if (!v) return tl::unexpected(v.error());
      return make<K::DestinationOrder>(
          *v == 1 ? qos::DestinationOrderQosPolicyKind::BySourceTimestamp
                  : qos::DestinationOrderQosPolicyKind::ByReceptionTimestamp);
    }
    case P::PID_PARTITION:
      return lift<std::vector<std::string>>(read_string_sequence(r), &make<K::Partition>);
    case P::PID_USER_DATA:
      // The view points into the parameter's bytes, not to a copy. The field name serves only the
      // error text.
      return lift<ByteView>(decode_octet_sequence(bytes, big_endian, "user_data"),
                            &make<K::UserData>);
    case P::PID_GROUP_DATA:
      return lift<ByteView>(decode_octet_sequence(bytes, big_endian, "group_data"),
                            &make<K::GroupData>);
    case P::PID_TOPIC_DATA:
      return lift<ByteView>(decode_octet_sequence(bytes, big_endian, "topic_data"),
                            &make<K::TopicData>);
    // All six ids give the same Locator kind, so the value alone does not tell them apart; the
    // caller has to keep the id.
    case P::PID_UNICAST_LOCATOR:
    case P::PID_MULTICAST_LOCATOR:
    case P::PID_DEFAULT_UNICAST_LOCATOR:
    case P::PID_METATRAFFIC_UNICAST_LOCATOR:
    case P::PID_METATRAFFIC_MULTICAST_LOCATOR:
    case P::PID_DEFAULT_MULTICAST_LOCATOR:
      return locator(bytes, big_endian);
    case P::PID_PARTICIPANT_MANUAL_LIVELINESS_COUNT:
      // Gives a short value its own message; after it, the word read below has its four bytes.
      if (bytes.size() < 4) {
        return serialize::deserialization_failure("Invalid Manual Liveliness Count data");
      }
      return u32_value<K::Count>(r);
    case P::PID_CONTENT_FILTER_PROPERTY:
      return lift<ContentFilterProperty>(decode_content_filter_property(bytes, big_endian),
                                         &make<K::ContentFilterProperty>);
    case P::PID_HISTORY:
      return history(r);
    case P::PID_RESOURCE_LIMITS:
      return resource_limits(r);
    case P::PID_EXPECTS_INLINE_QOS:
      if (bytes.empty())
        return serialize::deserialization_failure("Invalid expects inline QoS data");
      return make<K::ExpectsInlineQos>(bytes[0] != 0);
    case P::PID_PARTICIPANT_GUID:
      return guid<K::ParticipantGuid>(bytes);
    case P::PID_ENDPOINT_GUID:
      return guid<K::EndpointGuid>(bytes);
    case P::PID_PROPERTY_LIST:
      return lift<PropertyList>(decode_property_list(bytes, big_endian), &make<K::PropertyList>);
    case P::PID_WRITER_GROUP_INFO: {
      // The entity word must be read before rest() is taken, since the view holds what follows it.
      // Of twelve bytes, four are the entity and the view covers the other eight.
      auto entity = r.read_u32();
      if (!entity) return tl::unexpected(entity.error());
      return make<K::WriterGroupInfo>(GroupInfoView{*entity, ByteView{r.rest()}});
    }
    case P::PID_TYPE_IDENTIFIER_V1:
      return decode_type_identifier_v1(bytes);
    case P::PID_TYPE_OBJECT_V1:
      return decode_type_object(bytes);
    case P::PID_DATA_REPRESENTATION:
      return data_representation(r);
    case P::PID_TYPE_CONSISTENCY_ENFORCEMENT:
      return type_consistency(bytes, big_endian);
    case P::PID_TYPE_INFORMATION:
      return decode_type_information(bytes);
    // An unrecognised id keeps its bytes, so one such parameter does not make decoding fail.
    default:
      return ParameterValue::unknown(bytes);
  }
}

}  // namespace zorvane::builtin::parameter_list
