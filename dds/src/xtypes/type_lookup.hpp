#pragma once

// The request and reply payloads of the type-lookup service, and the paging of dependency
// lists. Payloads are XCDR2 behind the encapsulation header 00 07 00 00 when written; reading
// accepts every XCDR encapsulation id and takes the byte order of the envelope from it. All
// functions are pure and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "types/guid.hpp"
#include "types/sequence_number.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_information.hpp"
#include "xtypes/type_lookup_sequences.hpp"

namespace zorvane::xtypes {

// The hash ids of the two operations of the type-lookup interface; they select the variant
// of a call and of a return.
inline constexpr std::uint32_t kTypeLookupGetTypesHash = 0x018252D3;
inline constexpr std::uint32_t kTypeLookupGetDependenciesHash = 0x05AAFB31;

// Member ids: the hashed ids of the member names.
inline constexpr std::uint32_t kTypeIdsMemberId = 0x0C536065;
inline constexpr std::uint32_t kContinuationPointMemberId = 0x0508E3D2;
inline constexpr std::uint32_t kTypesMemberId = 0x02804AD1;
inline constexpr std::uint32_t kCompleteToMinimalMemberId = 0x0B8E6577;
inline constexpr std::uint32_t kDependentTypeidsMemberId = 0x0BA4DFC9;

// Dependent identifiers per reply, and the length of the continuation points written here.
inline constexpr std::size_t kTypeLookupPageSize = 75;
inline constexpr std::size_t kContinuationPointLength = 32;

// Identifies a request sample: the requesting writer and the sample's sequence number.
struct SampleIdentity {
  types::Guid writer_guid;
  types::SequenceNumber sequence_number;
  friend bool operator==(const SampleIdentity&, const SampleIdentity&) = default;
};

// The operation a request asks for, with its arguments.
struct TypeLookupCall {
  // The type objects behind the identifiers.
  struct GetTypes {
    std::vector<TypeIdentifier> type_ids;
    friend bool operator==(const GetTypes&, const GetTypes&) = default;
  };
  // The identifiers the types depend on, one page at a time.
  struct GetTypeDependencies {
    std::vector<TypeIdentifier> type_ids;
    std::vector<std::uint8_t> continuation_point;
    friend bool operator==(const GetTypeDependencies&, const GetTypeDependencies&) = default;
  };

  std::variant<GetTypes, GetTypeDependencies> value;
  friend bool operator==(const TypeLookupCall&, const TypeLookupCall&) = default;
};

struct TypeLookupRequest {
  std::string instance_name;
  SampleIdentity request_id;
  TypeLookupCall call;

  // The payload: encapsulation header, then the request; little-endian. Cannot fail.
  std::vector<std::uint8_t> serialize() const;
  // Reads a payload; a failure answers the first `SerializeError` (logged in its debug form,
  // e.g. "InsufficientData" or "DeserializationError(\"...\")"). Continuation points longer than
  // `kContinuationPointLength` bytes are refused: this system never writes them.
  static serialize::SerializeResult<TypeLookupRequest> deserialize(
      std::span<const std::uint8_t> payload);

  friend bool operator==(const TypeLookupRequest&, const TypeLookupRequest&) = default;
};

// The answer of a reply, by the operation it answers.
struct TypeLookupReturn {
  struct Types {
    std::vector<TypeIdentifierTypeObjectPair> types;
    std::vector<TypeIdentifierPair> complete_to_minimal;
    friend bool operator==(const Types&, const Types&) = default;
  };
  struct Dependencies {
    std::vector<TypeIdentifierWithSize> dependent_typeids;
    std::vector<std::uint8_t> continuation_point;
    friend bool operator==(const Dependencies&, const Dependencies&) = default;
  };

  std::variant<Types, Dependencies> value;
  friend bool operator==(const TypeLookupReturn&, const TypeLookupReturn&) = default;
};

struct TypeLookupReply {
  TypeLookupReturn result;
  SampleIdentity related_request_id;
  std::uint32_t remote_exception = 0;

  // The payload: encapsulation header, then the reply with result code 0; little-endian.
  // Cannot fail.
  std::vector<std::uint8_t> serialize() const;
  // Reads a payload; failures as for requests. The result code is not looked at.
  static serialize::SerializeResult<TypeLookupReply> deserialize(
      std::span<const std::uint8_t> payload);

  friend bool operator==(const TypeLookupReply&, const TypeLookupReply&) = default;
};

// One reply's share of a dependency list and the continuation point that asks for the next.
struct DependentTypeidsPage {
  std::vector<TypeIdentifierWithSize> dependent_typeids;
  std::vector<std::uint8_t> continuation_point;
};

// Cuts `all` into pages of `kTypeLookupPageSize`. A list shorter than a page comes back whole.
// Otherwise the request's continuation point, read as a big-endian number (an empty one is 0),
// selects the page, and the next page's point (24 zero bytes, then the page number as 8
// big-endian bytes) comes back while identifiers remain after it; else an empty point. A page
// beyond the list, and a point longer than `kContinuationPointLength`, give an empty page.
DependentTypeidsPage page_dependent_typeids(std::vector<TypeIdentifierWithSize> all,
                                            std::span<const std::uint8_t> continuation_point);

}  // namespace zorvane::xtypes
