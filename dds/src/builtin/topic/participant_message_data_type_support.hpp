#pragma once

#include "builtin/topic/described_type_support.hpp"
#include "builtin/topic/participant_message_data.hpp"

namespace zorvane::builtin::topic {

// The type support of `ParticipantMessageData`, type name "ParticipantMessageData". Encodes its
// own samples as XCDR1 (no request or XCDR1 asked) or XCDR2 little-endian, and the four
// discovery records as their parameter lists. Decodes XCDR1 and XCDR2 payloads; an XCDR2 body
// that fails behind its DHEADER is tried without delimiters, but only a reading that accounts
// for the whole body is taken, so a damaged payload is refused rather than read from its
// leading octets. The type has no key: every key operation fails and every handle is nil.
// Stateless; serves any number of threads.
class ParticipantMessageDataTypeSupport final : public KeylessTypeSupport<ParticipantMessageData> {
 public:
  std::string_view type_name() const override;
  infrastructure::DdsResult<serialize::SharedBytes> serialize(infrastructure::AnyValueRef sample,
                                                              Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize(Bytes data,
                                                             Request request) const override;
  infrastructure::DdsResult<xtypes::BoxedSample> deserialize_segments(
      std::span<const Bytes> segments, Request request) const override;
  serialize::cdr::ExtensibilityKind extensibility() const override {
    return serialize::cdr::ExtensibilityKind::Appendable;
  }
};

extern template class DescribedTypeSupport<ParticipantMessageData>;
extern template class KeylessTypeSupport<ParticipantMessageData>;

}  // namespace zorvane::builtin::topic
