// Arbitrary payloads through the participant type support. The first byte picks the
// representation request and where the payload is split into two segments; the rest is the
// payload. Decoding never crashes, a decoded sample is a participant record with the nil handle,
// and without a request the read from segments agrees with the read of the whole payload.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_type_support.hpp"

namespace {

using zorvane::builtin::topic::ParticipantBuiltinTopicData;
using zorvane::builtin::topic::ParticipantBuiltinTopicDataTypeSupport;
using zorvane::xtypes::RepresentationRequest;
using Bytes = std::span<const std::uint8_t>;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const RepresentationRequest kRequests[] = {{2, 0}, {0, 0}, {1, 2}};
  static const ParticipantBuiltinTopicDataTypeSupport support;
  const std::uint8_t control = data[0];
  const RepresentationRequest* request = (control & 3) == 3 ? nullptr : &kRequests[control & 3];
  const Bytes payload(data + 1, size - 1);
  const std::size_t split = payload.empty() ? 0 : (control >> 2) % (payload.size() + 1);

  auto whole = support.deserialize(payload, request);
  const std::vector<Bytes> segments{payload.first(split), payload.subspan(split)};
  auto pieces = support.deserialize_segments(segments, request);
  if (!whole) return 0;
  check(whole->get<ParticipantBuiltinTopicData>() != nullptr);
  check(support.instance_handle(whole->ref()).is_nil());
  // Without a request both reads choose the same decoder.
  if (request == nullptr) {
    check(pieces.has_value() && *whole->get<ParticipantBuiltinTopicData>() ==
                                    *pieces->get<ParticipantBuiltinTopicData>());
  }
  return 0;
}
