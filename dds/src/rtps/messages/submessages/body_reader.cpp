/*
 * Decodes the compound fields that submessage bodies share, building each from the cursor's basic
 * reads. Because a failed cursor keeps answering zeros, these methods report no error themselves;
 * the body readers check `failed()` after a group of fields.
 */
#include <algorithm>
#include <cstring>

#include "rtps/messages/submessages/body_reader_internal.hpp"

namespace zorvane::rtps::messages::submessages {

// Copied byte by byte, so the E flag has no effect on an entity id.
types::EntityId BodyReader::entity_id() {
  types::EntityId id;
  if (const std::uint8_t* at = take(4)) {
    std::memcpy(id.entity_key.data(), at, 3);
    id.entity_kind.value = at[3];
  }
  return id;
}

types::GuidPrefix BodyReader::guid_prefix() {
  types::GuidPrefix prefix{};
  if (const std::uint8_t* at = take(prefix.size())) std::memcpy(prefix.data(), at, prefix.size());
  return prefix;
}

types::SequenceNumber BodyReader::sequence_number() {
  types::SequenceNumber sn;
  sn.high = i32();
  sn.low = u32();
  // If only the high half was present, the default is returned instead of a half-read number.
  return failed() ? types::SequenceNumber{} : sn;
}

template <class Set>
Set BodyReader::number_set(decltype(Set::bitmap_base) base) {
  Set set;
  set.bitmap_base = base;
  set.num_bits = u32();
  // 33 bits take two words; 300 bits would take ten and are capped at eight, which keeps the loop
  // inside `bitmap`. `num_bits` keeps the value read, so validation can still see the excess.
  const std::size_t words =
      std::min<std::size_t>(types::number_set_words(set.num_bits), types::kNumberSetWords);
  for (std::size_t j = 0; j < words; ++j) set.bitmap[j] = u32();
  return set;
}

types::SequenceNumberSet BodyReader::sequence_number_set() {
  // The base is an argument, so it is read before `number_set` reads the count.
  return number_set<types::SequenceNumberSet>(sequence_number());
}

types::FragmentNumberSet BodyReader::fragment_number_set() {
  return number_set<types::FragmentNumberSet>(u32());
}

types::Locator BodyReader::locator() {
  types::Locator locator;
  locator.kind = i32();
  locator.port = u32();
  if (const std::uint8_t* at = take(locator.address.size())) {
    std::memcpy(locator.address.data(), at, locator.address.size());
  }
  return failed() ? types::Locator{} : locator;
}

RtpsError BodyReader::ended_error() {
  return RtpsError::from(serialize::SerializeError::insufficient_data());
}

// Does not compare the id with the record being read; the caller chooses the matching type.
RtpsResult<void> check_known_id(const SubmessageHeader& header) {
  if (is_known_submessage_id(header.submessage_id)) return {};
  return rtps_fail(RtpsErrorCode::UnsupportedSubmessageType, "Unsupported RTPS submessage type");
}

}  // namespace zorvane::rtps::messages::submessages
