#pragma once

// The key of a dynamic sample: its bytes, the reader back to a sample holding the key, the size
// bound of a key and the 16-byte key hash that names the sample's instance.
//
// Key bytes are XCDR2, big-endian, alignment counted from the first key byte, without any
// header: the key members in member-id order, each without presence octet or member header.
// Every structure inside a key, at any depth (also inside sequences, arrays, maps and unions),
// is in the flattened key form: its key members, or all its members in the final form when it
// has none, with no DHEADER or EMHEADER. The writer and the reader use exactly this one form
// for key hashes and XCDR2 key payloads; XCDR1 key payloads have an XCDR1 layout of their own.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "xtypes/dynamic_serialization.hpp"

namespace zorvane::xtypes {

// The key bytes of the sample; empty when its type has no key members. "Missing key member
// value for '<name>'" for an absent optional key member; an absent non-optional one takes its
// default.
TextResult<std::vector<std::uint8_t>> serialize_key_members(const DynamicData& sample);

// The same key bytes into `out`, whose contents are replaced and whose capacity is reused; on
// failure `out` holds what was written.
TextResult<void> serialize_key_members_into(const DynamicData& sample,
                                            std::vector<std::uint8_t>& out);

// The key-only payload of XCDR1 for the sample: the header 00 00 00 00 and the key members as
// above but in XCDR1's layout (8-byte values on 8, counted from the first key byte; no DHEADER;
// a nested structure without key members in its plain XCDR1 body). Not padded.
TextResult<std::vector<std::uint8_t>> serialize_key_payload_xcdr1(const DynamicData& sample);
// Reads that XCDR1 layout back, in the reader's byte order; bytes after the key are ignored.
TextResult<DynamicData> deserialize_key_members_xcdr1(serialize::cdr::Xcdr1Reader& in,
                                                      const DynamicTypePtr& type);

// A reader over key bytes: position 0, alignment from the first byte, big-endian, XCDR2.
serialize::cdr::Xcdr2Reader key_reader(std::span<const std::uint8_t> key);

// A sample of `type` holding the key members read (all members for a structure without key
// members); bytes after them are ignored. "Expected struct type" for any other type.
TextResult<DynamicData> deserialize_key_members(serialize::cdr::Xcdr2Reader& r,
                                                const DynamicTypePtr& type);
// One key member's value in the key form.
TextResult<DynamicValue> deserialize_key_value(serialize::cdr::Xcdr2Reader& r,
                                               const MemberDescriptor& member);

// The most bytes a value of a type takes in the key form, and its alignment.
struct KeySizeBound {
  bool bounded = false;
  std::uint64_t alignment = 1;
  std::uint64_t size = 0;

  static KeySizeBound unbounded() { return {}; }
  friend bool operator==(const KeySizeBound&, const KeySizeBound&) = default;
};

// The bound of one value of the declared type (type references are followed). Enums count by
// their bit bound (1, 2 or 4 bytes); strings of bound b take 4 + b + 1 bytes, wide strings
// 4 + 2b; collections of non-primitive elements include their DHEADER; unions, bitmasks,
// bitsets, maps, unbounded strings and sequences and unresolved types are unbounded.
KeySizeBound max_serialized_size(const DynamicTypeKind& declared);

// The bound of the key bytes of `type`: over its key members in member-id order, or, for a
// structure without key members, over all its members; unbounded for any other type.
KeySizeBound key_size_bound(const DynamicType& type);

// The 16-byte key hash of key bytes of `type`: the bytes padded with zeros when the key's
// bound is at most 16 bytes (and the bytes fit), else their MD5 digest.
std::array<std::uint8_t, 16> key_hash(const DynamicType& type, std::span<const std::uint8_t> key);

}  // namespace zorvane::xtypes
