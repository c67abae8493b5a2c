// Arbitrary payloads through the publication and subscription type supports. The first byte
// picks the representation request and where the payload is split into two segments; the rest
// is the payload. Decoding never crashes; a decoded record has a 16-octet key, and its XCDR
// forms read back into records that write the same bytes again; without a request the
// segments decode like the whole payload.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/publication_xcdr.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "builtin/topic/subscription_type_support.hpp"
#include "builtin/topic/subscription_xcdr.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace {

namespace cdr = zorvane::serialize::cdr;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::PublicationBuiltinTopicDataTypeSupport;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicDataTypeSupport;
using zorvane::infrastructure::AnyValueRef;
using zorvane::xtypes::RepresentationRequest;
using Bytes = std::span<const std::uint8_t>;

// Works in builds without assertions too, and the abort is what the fuzzer reports as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

// Writes, reads back and writes again in each edition, then compares the two byte strings rather
// than the records, so the test is about what the encoding carries.
template <class Record>
void xcdr_forms_are_stable(const Record& record) {
  cdr::Xcdr2Writer w2(true, cdr::ExtensibilityKind::Mutable, 64);
  check(cdr::serialize_xcdr2(record, w2).has_value());
  // Taking the bytes consumes the writer, hence a new one for the second pass. The bytes stay in a
  // local because the reader works on them in place.
  const auto first2 = std::move(w2).into_bytes();
  cdr::Xcdr2Reader r(first2, 0, zorvane::serialize::needs_swap(true), true);
  auto again2 = cdr::deserialize_xcdr2<Record>(r);
  check(again2.has_value());
  cdr::Xcdr2Writer v2(true, cdr::ExtensibilityKind::Mutable, 64);
  check(cdr::serialize_xcdr2(*again2, v2).has_value());
  check(std::move(v2).into_bytes() == first2);

  cdr::Xcdr1Writer w1(cdr::kCdrLe, false, 64);
  check(cdr::serialize_xcdr1(record, w1).has_value());
  const auto first1 = std::move(w1).into_bytes();
  // The reader starts after the 4-octet encapsulation header, so that alignment is counted from
  // the body. The XCDR2 form above is read from its first octet.
  cdr::Xcdr1Reader in(Bytes(first1).subspan(4), zorvane::serialize::needs_swap(true));
  auto again1 = cdr::deserialize_xcdr1<Record>(in);
  check(again1.has_value());
  cdr::Xcdr1Writer v1(cdr::kCdrLe, false, 64);
  check(cdr::serialize_xcdr1(*again1, v1).has_value());
  check(std::move(v1).into_bytes() == first1);
}

// Record appears in no parameter and must be named by the caller. split may not exceed the payload
// size, or cutting the spans is undefined.
template <class Record, class Support>
void run(const Support& support, Bytes payload, const RepresentationRequest* request,
         std::size_t split) {
  auto sample = support.deserialize(payload, request);
  const std::vector<Bytes> segments{payload.first(split), payload.subspan(split)};
  // Decoded even when the whole payload was refused, so the segmented path meets bad input too; in
  // that case nothing is asked of its result.
  auto from_segments = support.deserialize_segments(segments, request);
  if (sample) {
    const Record* record = sample->template get<Record>();
    check(record != nullptr);
    auto key = support.serialize_key(sample->ref());
    check(key.has_value() && key->size() == 16);
    check(support.instance_handle(sample->ref()).is_defined);
    xcdr_forms_are_stable(*record);
    // Without a request the whole payload and its segments choose the same decoder.
    if (request == nullptr) {
      // With a request the segmented result is not compared, only produced.
      check(from_segments.has_value() && *from_segments->template get<Record>() == *record);
    }
  }
  // The same bytes are tried as a key payload whether or not they decoded as a sample.
  auto key_only = support.deserialize_key_payload(payload);
  if (key_only) {
    auto again = support.serialize_key_payload(key_only->ref(), RepresentationRequest{1, 2});
    // The written key payload has the same length, 32 octets, for both record types and whatever
    // the key.
    check(again.has_value() && again->size() == 32);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The control byte has to exist before it is read; a lone control byte is fine and means an
  // empty payload.
  if (size == 0) return 0;
  static const RepresentationRequest kRequests[] = {{2, 0}, {0, 0}, {1, 2}};
  const std::uint8_t control = data[0];
  // The low two bits choose: 0 to 2 index the table and 3 means no request, so the index never
  // passes the three entries.
  const RepresentationRequest* request = (control & 3) == 3 ? nullptr : &kRequests[control & 3];
  const Bytes payload(data + 1, size - 1);
  // The upper six bits place the split, both ends included. Control 0x2E picks request 2, and with
  // 7 payload bytes 11 % 8 = 3 cuts them into 3 and 4.
  const std::size_t split = payload.empty() ? 0 : (control >> 2) % (payload.size() + 1);
  // Both supports are built once and shared by all inputs, and each input goes through both of
  // them with the same request and split.
  static const PublicationBuiltinTopicDataTypeSupport publications;
  static const SubscriptionBuiltinTopicDataTypeSupport subscriptions;
  run<PublicationBuiltinTopicData>(publications, payload, request, split);
  run<SubscriptionBuiltinTopicData>(subscriptions, payload, request, split);
  return 0;
}
