#pragma once

// Publication and subscription records with every XCDR-carried member away from its default,
// and the raw means to take their XCDR forms apart and put them together again.

#include <cstdint>
#include <span>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "types/guid.hpp"

namespace zorvane::test_support {

types::Guid test_guid();
// Only members the XCDR forms carry are set, so a round trip must give the record back.
zorvane::builtin::topic::PublicationBuiltinTopicData full_publication();
zorvane::builtin::topic::SubscriptionBuiltinTopicData full_subscription();

// The body (after the encapsulation header) of a record's XCDR2 form, little-endian.
template <class Record>
std::vector<std::uint8_t> xcdr2_body(const Record& r);
// The same for XCDR1, little-endian.
template <class Record>
std::vector<std::uint8_t> xcdr1_body(const Record& r);

// One member as it stands in a form: its header and value, zero-padded to a multiple of 4.
struct MemberChunk {
  std::uint32_t id;
  std::vector<std::uint8_t> bytes;
};
// The members of an XCDR2 body (DHEADER dropped) and of an XCDR1 body (list end dropped).
std::vector<MemberChunk> split_xcdr2(std::span<const std::uint8_t> body);
std::vector<MemberChunk> split_xcdr1(std::span<const std::uint8_t> body);
// A body made of the chunks: behind a DHEADER counting them, or closed by 0x3f02.
std::vector<std::uint8_t> join_xcdr2(const std::vector<MemberChunk>& chunks);
std::vector<std::uint8_t> join_xcdr1(const std::vector<MemberChunk>& chunks);

// A member whose value is the given bytes, little-endian headers, alignment from 0.
MemberChunk xcdr2_member(std::uint32_t id, std::span<const std::uint8_t> value,
                         bool must_understand = false);
MemberChunk xcdr1_member(std::uint32_t id, std::span<const std::uint8_t> value,
                         bool must_understand = false);

// `header` (4 octets) followed by `body`.
std::vector<std::uint8_t> with_header(std::vector<std::uint8_t> header,
                                      std::span<const std::uint8_t> body);

}  // namespace zorvane::test_support
