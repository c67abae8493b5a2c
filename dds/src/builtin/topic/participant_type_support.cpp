/*
 * Converts participant discovery samples to bytes and back, keeping no state between calls.
 * Reading passes the payload and its Request to the shared builtin dispatch, whose template
 * argument is a codec with one reader for each wire form. The parameter list goes through the
 * record's own reader, while the XCDR readers fill in the user data alone. Writing hands the
 * sample to the shared serializer and leaves the Request unused.
 */
#include "builtin/topic/participant_type_support.hpp"

#include <tuple>

#include "builtin/topic/builtin_deserialize_dispatch_internal.hpp"
#include "builtin/topic/builtin_serializer.hpp"
#include "builtin/topic/described_type_support_internal.hpp"
#include "builtin/topic/endpoint_xcdr_internal.hpp"
#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "xtypes/own_type_traits.hpp"

namespace zorvane::builtin::topic {

namespace cdr = serialize::cdr;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using xtypes::BoxedSample;
using Participant = ParticipantBuiltinTopicData;
using Bytes = std::span<const std::uint8_t>;

namespace {

// The participant's XCDR forms carry one member; the key is not carried and stays zero.
const auto kParticipantMembers =
    std::tuple{endpoint_xcdr::member(0x002c, "user_data", &Participant::user_data)};

// Used as a template argument, so Sample and the static readers are found by name and their
// signatures must fit the dispatch templates.
struct ParticipantCodec {
  using Sample = Participant;
  static serialize::SerializeResult<Participant> from_parameter_list(Bytes data) {
    return Participant::from_parameter_list(data);
  }
  static serialize::SerializeResult<Participant> read_xcdr1(cdr::Xcdr1Reader& in) {
    return endpoint_xcdr::read_xcdr1<Participant>(in, kParticipantMembers);
  }
  // A mutable structure, then an appendable one (DHEADER and the user data), then the bare user
  // data; when all fail, the first error.
  static serialize::SerializeResult<Participant> read_xcdr2(const cdr::Xcdr2Reader& body, bool) {
    // Works on a copy because a failed attempt can leave the reader part way through; r goes back
    // to body before each later attempt, so all three layouts start at the same byte.
    cdr::Xcdr2Reader r = body;
    auto mutable_layout = endpoint_xcdr::read_xcdr2<Participant>(r, kParticipantMembers);
    if (mutable_layout) return mutable_layout;
    r = body;
    // Must come before the bare attempt. If user data is a length and its bytes, three bytes make
    // a DHEADER of 7, a length of 3 and the data; read as bare, the 7 would pass for the length
    // and the inner length would end up in the user data.
    if (auto appendable = read_appendable(r)) return appendable;
    r = body;
    if (auto bare = cdr::deserialize_xcdr2<infrastructure::qos::UserDataQosPolicy>(r)) {
      Participant p;
      p.user_data = std::move(*bare);
      return p;
    }
    return mutable_layout;
  }

  static serialize::SerializeResult<Participant> read_appendable(cdr::Xcdr2Reader& r) {
    auto header = r.read_dheader();
    if (!header) return tl::unexpected(header.error());
    auto user_data = cdr::deserialize_xcdr2<infrastructure::qos::UserDataQosPolicy>(r);
    if (!user_data) return tl::unexpected(std::move(user_data.error()));
    // Closes the scope opened by read_dheader, so it has to follow the last member read. A failure
    // here rejects the layout and sends read_xcdr2 on to the bare form.
    if (auto end = r.finish_dheader(*header); !end) return tl::unexpected(end.error());
    Participant p;
    p.user_data = std::move(*user_data);
    return p;
  }
};

}  // namespace

std::string_view ParticipantBuiltinTopicDataTypeSupport::type_name() const {
  return "ParticipantBuiltinTopicData";
}

DdsResult<serialize::SharedBytes> ParticipantBuiltinTopicDataTypeSupport::serialize(
    infrastructure::AnyValueRef sample, Request) const {
  return serialize_builtin_sample(sample);
}

DdsResult<BoxedSample> ParticipantBuiltinTopicDataTypeSupport::deserialize(Bytes data,
                                                                           Request request) const {
  return deserialize_builtin<ParticipantCodec>(data, request);
}

DdsResult<BoxedSample> ParticipantBuiltinTopicDataTypeSupport::deserialize_segments(
    std::span<const Bytes> segments, Request request) const {
  return deserialize_builtin_segments<ParticipantCodec>(segments, request);
}

// The header declares both instantiations extern, so other units rely on these definitions when
// they link.
template class DescribedTypeSupport<ParticipantBuiltinTopicData>;
template class KeylessTypeSupport<ParticipantBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
