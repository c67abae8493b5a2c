// The readers of the QoS codecs, generated from the member tables. The same code reads both
// editions: `Xcdr1Reader` is the XCDR1 cursor, `Xcdr2Reader` the XCDR2 one, which adds the DHEADER
// rules around every structure and the history union.

#include <string>
#include <vector>

#include "infrastructure/qos/qos_codec.hpp"
#include "infrastructure/qos/qos_codec_internal.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"

namespace zorvane::serialize::cdr {

namespace {

// True only for exactly Xcdr2Reader; a cursor of another type takes the XCDR1 branch in every
// helper below.
template <class C>
constexpr bool kXcdr2 = std::is_same_v<C, Xcdr2Reader>;

// Declared ahead because read_struct and read_value call each other, which is how a structure
// nested in a structure gets read.
template <class C, class T>
SerializeResult<void> read_value(C& c, T& out);

// XCDR1 structures have no header; this stands in for one so both editions share the walk.
struct NoHeader {};

// The return type is deduced per edition, since only the taken if constexpr branch is
// instantiated. Both results can be tested and dereferenced alike, so callers need no edition test
// of their own.
template <class C>
auto read_header(C& c) {
  if constexpr (kXcdr2<C>) {
    return c.read_dheader();
  } else {
    return SerializeResult<NoHeader>(NoHeader{});
  }
}

template <class C, class H>
SerializeResult<void> check_member(const C& c, const H& header, std::string_view name) {
  if constexpr (kXcdr2<C>) {
    return c.check_member_present(header, name);
  } else {
    return {};
  }
}

template <class C, class H>
SerializeResult<void> finish(C& c, const H& header) {
  if constexpr (kXcdr2<C>) {
    return c.finish_dheader(header);
  } else {
    return {};
  }
}

// Reads the members in the order codec_members lists them, which must therefore be the wire order.
// On failure, out may hold some members already read and others still at their old values.
template <class C, class T>
SerializeResult<void> read_struct(C& c, T& out) {
  auto header = read_header(c);
  if (!header) return tl::unexpected(header.error());
  SerializeResult<void> result;
  auto read_member = [&](const auto& m) -> SerializeResult<void> {
    // The presence test has to precede the read, because the read moves the cursor that the test
    // compares with the header.
    if (auto present = check_member(c, *header, m.name); !present) return present;
    return read_value(c, out.*(m.field));
  };
  // The fold over && runs left to right and stops at the first failure: if the second of three
  // members fails, the third is not read and result keeps the second's error.
  std::apply([&](const auto&... m) { ((result = read_member(m)) && ...); },
             codec_members(Tag<T>{}));
  if (!result) return result;
  return finish(c, *header);
}

// Reads the discriminator, then a depth for keep-last alone. An unknown discriminator leaves out
// unchanged.
template <class C>
SerializeResult<void> read_history_kind(C& c, qos::HistoryQosPolicyKind& out) {
  auto header = read_header(c);
  if (!header) return tl::unexpected(header.error());
  // The discriminator and depth get no missing-member test: an overrun shows in the end rule.
  auto discriminator = c.read_u32();
  if (!discriminator) return tl::unexpected(discriminator.error());
  SerializeResult<void> selected;
  // The unsigned word is taken as signed to match the constants, so 0xFFFFFFFF is compared, and
  // reported, as -1.
  switch (static_cast<std::int32_t>(*discriminator)) {
    case kKeepLastDiscriminator: {
      auto depth = c.read_u32();
      if (!depth) return tl::unexpected(depth.error());
      out = qos::HistoryQosPolicyKind::keep_last(static_cast<std::int32_t>(*depth));
      break;
    }
    case kKeepAllDiscriminator:
      out = qos::HistoryQosPolicyKind::keep_all();
      break;
    default:
      // XCDR2 holds this error until the header has been finished, so a failure of the end rule is
      // reported in its place. XCDR1 has no end rule and returns at once.
      selected = tl::unexpected(
          SerializeError::invalid_union_discriminant(static_cast<std::int32_t>(*discriminator)));
      if constexpr (!kXcdr2<C>) return selected;
  }
  if (auto end = finish(c, *header); !end) return end;
  return selected;
}

// Picks the wire form from the member's C++ type at compile time. Types without a branch of their
// own, Duration among them, are read as structures; one without a member table fails to compile.
template <class C, class T>
SerializeResult<void> read_value(C& c, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    auto v = c.read_bool();
    if (!v) return tl::unexpected(v.error());
    out = *v;
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>) {
    auto v = c.read_u32();
    if (!v) return tl::unexpected(v.error());
    // One unsigned read serves both types; for a signed member the word 0xFFFFFFFF becomes -1.
    out = static_cast<T>(*v);
  } else if constexpr (std::is_enum_v<T>) {
    auto v = c.read_u32();
    if (!v) return tl::unexpected(v.error());
    const auto value = static_cast<std::int32_t>(*v);
    const WireRange range = wire_range(Tag<T>{});
    // The range is tested on the full 32-bit value, before the cast to the enum.
    // ReliabilityQosPolicyKind is stored in 8 bits, so casting first would turn 257 into 1, which
    // is BestEffort.
    if (value < range.min || value > range.max) {
      return tl::unexpected(SerializeError::invalid_enum_discriminant(value));
    }
    out = static_cast<T>(value);
  } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
    // The lambda lets each edition use its own cursor calls while the error check and move below
    // are shared. The XCDR1 error is wrapped in the full result type because both returns must
    // deduce the same type.
    auto bytes = [&] {
      if constexpr (kXcdr2<C>) {
        return c.read_octet_sequence();
      } else {
        auto count = c.read_u32();
        if (!count)
          return SerializeResult<std::vector<std::uint8_t>>(tl::unexpected(count.error()));
        return c.read_octets(*count);
      }
    }();
    if (!bytes) return tl::unexpected(bytes.error());
    out = std::move(*bytes);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    auto texts = c.read_string_sequence();
    if (!texts) return tl::unexpected(texts.error());
    out = std::move(*texts);
  } else if constexpr (std::is_same_v<T, std::vector<qos::DataRepresentationId>>) {
    // The cursor refuses ids outside 0 to 2 (as unsigned) with `InvalidEnumDiscriminant`.
    auto ids = c.read_i32_sequence();
    if (!ids) return tl::unexpected(ids.error());
    // push_back appends, so without the clear any ids already in out would stay in front of those
    // read.
    out.clear();
    out.reserve(ids->size());
    for (std::int32_t id : *ids) out.push_back(static_cast<qos::DataRepresentationId>(id));
  } else if constexpr (std::is_same_v<T, qos::HistoryQosPolicyKind>) {
    return read_history_kind(c, out);
  } else {
    static_assert(CodecStruct<T>, "no codec for this member type");
    return read_struct(c, out);
  }
  return {};
}

// T comes first so that callers name it and C is deduced. The value starts from its defaults and
// is returned only on success, so a partly read one does not reach the caller.
template <class T, class C>
SerializeResult<T> read_top(C& c) {
  T value{};
  if (auto r = read_value(c, value); !r) return tl::unexpected(r.error());
  return value;
}

}  // namespace

// Specialises both entry points for one type. The templates above have internal linkage, so other
// translation units reach them only through these specialisations.
#define ZORVANE_DEFINE_QOS_READERS(Type)                            \
  template <>                                                       \
  SerializeResult<Type> deserialize_xcdr1<Type>(Xcdr1Reader & in) { \
    return read_top<Type>(in);                                      \
  }                                                                 \
  template <>                                                       \
  SerializeResult<Type> deserialize_xcdr2<Type>(Xcdr2Reader & r) {  \
    return read_top<Type>(r);                                       \
  }

// A type needs a line here to be read on its own. As a member of another structure it is reached
// through read_value, with or without one.
ZORVANE_DEFINE_QOS_READERS(Duration)
ZORVANE_DEFINE_QOS_READERS(qos::HistoryQosPolicyKind)
ZORVANE_DEFINE_QOS_READERS(qos::DeadlineQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::LatencyBudgetQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::LifespanQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::TimeBasedFilterQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::DurabilityQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::OwnershipQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::DestinationOrderQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::OwnershipStrengthQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::UserDataQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::TopicDataQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::GroupDataQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::PartitionQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::PresentationQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::ReliabilityQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::LivelinessQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::DurabilityServiceQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::DataRepresentationQosPolicy)
ZORVANE_DEFINE_QOS_READERS(qos::TypeConsistencyEnforcementQosPolicy)

#undef ZORVANE_DEFINE_QOS_READERS

}  // namespace zorvane::serialize::cdr
