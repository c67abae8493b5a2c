// Every generated QoS codec on arbitrary bytes, in both editions and byte orders: a read must
// never crash, and whatever reads must write, read back and write again to the same bytes
// (writing may normalise a value once, e.g. a duration out of range, but never twice).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/qos_codec.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/time.hpp"
#include "serialize/byte_order.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace {

using namespace zorvane::serialize::cdr;
using zorvane::serialize::needs_swap;
namespace qos = zorvane::infrastructure::qos;

// Takes one type through XCDR1 and then XCDR2, each half starting afresh from the same bytes, so a
// failed XCDR1 read does not skip the XCDR2 half. A failed first read is an accepted outcome;
// after a successful one, any failure to write or read back aborts.
template <class T>
void check(std::span<const std::uint8_t> data, bool little) {
  const bool swap = needs_swap(little);
  Xcdr1Reader in(data, swap);
  if (auto v = deserialize_xcdr1<T>(in)) {
    Xcdr1Writer w(little ? kCdrLe : kCdrBe, !little, 64);
    if (!serialize_xcdr1(*v, w)) std::abort();
    // The writer puts an encapsulation header in front of the value, while the reader starts at
    // the value itself, so the header is cut off here. The input of the first read carries no such
    // header.
    Xcdr1Reader again(w.bytes().subspan(kEncapsulationHeaderSize), swap);
    auto back = deserialize_xcdr1<T>(again);
    if (!back) std::abort();
    Xcdr1Writer w2(little ? kCdrLe : kCdrBe, !little, 64);
    // Compares the first output with the second, not with the input, which may legitimately hold
    // another encoding of the same value.
    if (!serialize_xcdr1(*back, w2) || !std::ranges::equal(w.bytes(), w2.bytes())) std::abort();
  }
  Xcdr2Reader r(data, 0, swap, true);
  if (auto v = deserialize_xcdr2<T>(r)) {
    // Even a successful read must not have moved its position past the end of the input.
    if (r.pos() > data.size()) std::abort();
    Xcdr2Writer w(little, ExtensibilityKind::Appendable, 64);
    if (!serialize_xcdr2(*v, w)) std::abort();
    // Unlike the XCDR1 half, the written bytes are read from their start, with the same origin and
    // swap setting as the first read.
    Xcdr2Reader again(w.bytes(), 0, swap, true);
    auto back = deserialize_xcdr2<T>(again);
    if (!back) std::abort();
    Xcdr2Writer w2(little, ExtensibilityKind::Appendable, 64);
    if (!serialize_xcdr2(*back, w2) || !std::ranges::equal(w.bytes(), w2.bytes())) std::abort();
  }
}

// The fold over the comma operator runs the check once per listed type, from left to right.
template <class... T>
void check_all(std::span<const std::uint8_t> data, bool little) {
  (check<T>(data, little), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // Must come first: an empty input has no byte to choose the order, and size - 1 would wrap
  // around.
  if (size == 0) return 0;
  // The lowest bit picks the byte order, so a first byte of 0x03 means little endian and 0x02 big
  // endian. A one-byte input leaves the codecs an empty span.
  const bool little = (bytes[0] & 1) != 0;
  std::span<const std::uint8_t> data(bytes + 1, size - 1);
  check_all<zorvane::infrastructure::Duration, qos::HistoryQosPolicyKind, qos::DeadlineQosPolicy,
            qos::LatencyBudgetQosPolicy, qos::LifespanQosPolicy, qos::TimeBasedFilterQosPolicy,
            qos::DurabilityQosPolicy, qos::OwnershipQosPolicy, qos::DestinationOrderQosPolicy,
            qos::OwnershipStrengthQosPolicy, qos::UserDataQosPolicy, qos::TopicDataQosPolicy,
            qos::GroupDataQosPolicy, qos::PartitionQosPolicy, qos::PresentationQosPolicy,
            qos::ReliabilityQosPolicy, qos::LivelinessQosPolicy, qos::DurabilityServiceQosPolicy,
            qos::DataRepresentationQosPolicy, qos::TypeConsistencyEnforcementQosPolicy>(data,
                                                                                        little);
  return 0;
}
