// Reads arbitrary bytes as a received liveliness message: with the liveliness reader, and with
// the type support's decoders (by encapsulation id, under each request, and split into two
// segments). Checks that what a decoder answers holds no more data than the input and
// survives an encode and decode unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builtin/topic/participant_message_data.hpp"
#include "builtin/topic/participant_message_data_type_support.hpp"

namespace {

using zorvane::builtin::topic::ParticipantMessageData;
using zorvane::builtin::topic::ParticipantMessageDataTypeSupport;
using zorvane::infrastructure::AnyValueRef;
using zorvane::xtypes::RepresentationRequest;

void check(bool condition) {
  if (!condition) std::abort();
}

const ParticipantMessageDataTypeSupport kSupport;

void check_decoded(const zorvane::infrastructure::DdsResult<zorvane::xtypes::BoxedSample>& r,
                   std::size_t input_size) {
  if (!r) return;
  const auto* message = r->get<ParticipantMessageData>();
  check(message != nullptr);
  check(message->data.size() <= input_size);
  for (const RepresentationRequest request :
       {RepresentationRequest{2, 0}, RepresentationRequest{0, 0}, RepresentationRequest{1, 2}}) {
    auto bytes = kSupport.serialize(AnyValueRef(*message), &request);
    check(bytes.has_value());
    auto again = kSupport.deserialize(bytes->view(), nullptr);
    check(again.has_value() && *again->get<ParticipantMessageData>() == *message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  if (auto message = ParticipantMessageData::from_bytes(input)) {
    check(size >= 24 && message->data.size() <= size - 24);
    auto again = ParticipantMessageData::from_bytes(message->to_bytes().view());
    check(again.has_value() && *again == *message);
  }

  check_decoded(kSupport.deserialize(input, nullptr), size);
  for (std::uint8_t representation : {0, 1, 2}) {
    const RepresentationRequest request{representation, 0};
    check_decoded(kSupport.deserialize(input, &request), size);
  }

  const std::size_t cut = size == 0 ? 0 : data[size - 1] % (size + 1);
  const std::span<const std::uint8_t> segments[] = {input.first(cut), input.subspan(cut)};
  check_decoded(kSupport.deserialize_segments(segments, nullptr), size);
  return 0;
}
