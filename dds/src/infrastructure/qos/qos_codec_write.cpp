// The writers of the QoS codecs, generated from the member tables.

#include <limits>
#include <string>
#include <vector>

#include "infrastructure/qos/qos_codec.hpp"
#include "infrastructure/qos/qos_codec_internal.hpp"
#include "serialize/cdr/primitives.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::serialize::cdr {

namespace {

// Declared ahead because write_struct and write_value call each other for nested structures.
template <class W, class T>
SerializeResult<void> write_value(W& w, const T& value);

// The members in order, behind a DHEADER in XCDR2.
template <class W, class T>
SerializeResult<void> write_struct(W& w, const T& value) {
  constexpr bool kXcdr2 = std::is_same_v<W, Xcdr2Writer>;
  std::size_t dheader = 0;
  // The header precedes the members but depends on what follows it, so its place is reserved first
  // and the returned position is handed to finish_dheader afterwards.
  if constexpr (kXcdr2) dheader = w.reserve_dheader();
  SerializeResult<void> result;
  // Stops at the first member that fails, as the reader does; the order of codec_members is the
  // order on the wire.
  std::apply([&](const auto&... m) { ((result = write_value(w, value.*(m.field))) && ...); },
             codec_members(Tag<T>{}));
  // A failed member leaves the bytes written so far in w, with the reserved header unfinished in
  // XCDR2, so the output is usable only after success.
  if (!result) return result;
  if constexpr (kXcdr2) w.finish_dheader(dheader);
  return {};
}

// Seconds carried out of the nanoseconds; a finite value past the 32-bit seconds is written as
// the largest finite one.
Duration encoded(const Duration& d) {
  // Tested first so that an infinite duration passes through unchanged, without the carry or the
  // cap below.
  if (d.is_infinite()) return d;
  const auto n = d.normalised();
  // The carry can push the seconds past 32 bits, so the test comes before the narrowing cast. 1 s
  // and 1,500,000,000 ns become 2 s and 500,000,000 ns; 2147483647 s and 1,000,000,000 ns would
  // need 2147483648 s and are capped.
  if (n.sec > std::numeric_limits<std::int32_t>::max()) {
    return {std::numeric_limits<std::int32_t>::max(), 999'999'999};
  }
  return {static_cast<std::int32_t>(n.sec), n.nanosec};
}

// Keep-all writes the discriminator alone and keep-last adds the depth, the same shape
// read_history_kind expects. The discriminator must come first, since it tells the reader whether
// a depth follows.
template <class W>
SerializeResult<void> write_history_kind(W& w, const qos::HistoryQosPolicyKind& kind) {
  constexpr bool kXcdr2 = std::is_same_v<W, Xcdr2Writer>;
  std::size_t dheader = 0;
  if constexpr (kXcdr2) dheader = w.reserve_dheader();
  if (kind.is_keep_all()) {
    w.write_i32(kKeepAllDiscriminator);
  } else {
    w.write_i32(kKeepLastDiscriminator);
    w.write_i32(kind.depth);
  }
  if constexpr (kXcdr2) w.finish_dheader(dheader);
  return {};
}

// Chooses the wire form by type at compile time, mirroring read_value. Branches that return pass
// on a result that can fail; the others fall through to the success at the end.
template <class W, class T>
SerializeResult<void> write_value(W& w, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    w.write_bool(value);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    w.write_i32(value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    w.write_u32(value);
  } else if constexpr (std::is_enum_v<T>) {
    // Enums take 32 bits on the wire whatever their storage: Reliable, held in 8 bits, is written
    // as the word 2.
    w.write_u32(static_cast<std::uint32_t>(value));
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    return write_octet_sequence(w, value);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return write_string_sequence(w, value);
  } else if constexpr (std::is_same_v<T, std::vector<qos::DataRepresentationId>>) {
    // The length is tested before anything is written, because the result of write_enum_sequence
    // is not examined here.
    if (auto fits = check_sequence_length(value.size()); !fits) return fits;
    write_enum_sequence(w, value);
  } else if constexpr (std::is_same_v<T, Duration>) {
    // This branch must stay ahead of the structure branch, which would accept a Duration too but
    // write its fields without the carry and cap of encoded. Durations nested in policies also
    // pass through here.
    return write_struct(w, encoded(value));
  } else if constexpr (std::is_same_v<T, qos::HistoryQosPolicyKind>) {
    return write_history_kind(w, value);
  } else {
    static_assert(CodecStruct<T>, "no codec for this member type");
    return write_struct(w, value);
  }
  return {};
}

}  // namespace

// Defines one overload per edition, both through write_value; the writer's type alone decides
// whether headers are written.
#define ZORVANE_DEFINE_QOS_WRITERS(Type)                                     \
  SerializeResult<void> serialize_xcdr1(const Type& value, Xcdr1Writer& w) { \
    return write_value(w, value);                                            \
  }                                                                          \
  SerializeResult<void> serialize_xcdr2(const Type& value, Xcdr2Writer& w) { \
    return write_value(w, value);                                            \
  }

// As with the readers, a line is needed only for a type written on its own, not for one nested in
// another.
ZORVANE_DEFINE_QOS_WRITERS(Duration)
ZORVANE_DEFINE_QOS_WRITERS(qos::HistoryQosPolicyKind)
ZORVANE_DEFINE_QOS_WRITERS(qos::DeadlineQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::LatencyBudgetQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::LifespanQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::TimeBasedFilterQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::DurabilityQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::OwnershipQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::DestinationOrderQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::OwnershipStrengthQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::UserDataQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::TopicDataQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::GroupDataQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::PartitionQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::PresentationQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::ReliabilityQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::LivelinessQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::DurabilityServiceQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::DataRepresentationQosPolicy)
ZORVANE_DEFINE_QOS_WRITERS(qos::TypeConsistencyEnforcementQosPolicy)

#undef ZORVANE_DEFINE_QOS_WRITERS

}  // namespace zorvane::serialize::cdr
