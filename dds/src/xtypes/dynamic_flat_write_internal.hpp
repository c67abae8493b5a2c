#pragma once

// The short road of the payload writer for flat structures: final or appendable ones whose
// members are all plain (not optional) primitives other than Float128, strings, or sequences of
// primitives other than characters and Float128. Such a type's members are worked out once into
// a plan when the type is made. A sample whose members all hold values of the kinds the plan
// expects (packed lists for the sequences) is measured first and then written straight into a
// buffer of its exact size, without a growing writer, the general walk's per-member type
// dispatch or a copy out of a scratch buffer.
//
// Any sample the plan does not take (a member unset, a value of another kind, a list of value
// objects) is left to the general writer; on every sample both take, the bytes are the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

struct FlatWritePlan {
  struct Member {
    enum class Form : std::uint8_t { Fixed, String, PackedSequence };
    Form form = Form::Fixed;
    // The value kind the member's value must have, or the packed list's kind for a sequence.
    DynamicValueKind kind = DynamicValueKind::Null;
    // Bytes of a fixed value, or of one element of a sequence.
    std::uint8_t width = 0;
    std::uint32_t slot = 0;
  };
  std::vector<Member> members;
  // An appendable structure: in XCDR2 its members sit behind a DHEADER.
  bool delimited = false;
  // The key members in key order when each is a fixed-size value and the key form is at most
  // 16 bytes, so that the key hash is that form itself; empty otherwise, and for a keyless type.
  std::vector<Member> key;
};

// The plan of `type`; null for any type that is not flat.
std::shared_ptr<const FlatWritePlan> make_flat_write_plan(const DynamicType& type);

// The size of the whole payload of `sample` (a sample of the plan's type) in XCDR1 or XCDR2 on
// the short road, encapsulation header included; 0 when the short road does not take it.
std::size_t flat_payload_size(const FlatWritePlan& plan, const DynamicData& sample, bool xcdr1);

// Writes that payload into `out`: the `size` bytes `flat_payload_size` answered, all zero, which
// is what the padding needs.
void write_flat_payload(const FlatWritePlan& plan, const DynamicData& sample, bool xcdr1,
                        std::uint8_t* out, std::size_t size);

// The key hash of `sample` on the short road: its key members in the key form (big-endian
// XCDR2), zero-padded to 16 bytes, written straight into `hash`; false when the plan has no key
// road or a key member of the sample is unset or of another kind (the general writer's case).
bool flat_key_hash(const FlatWritePlan& plan, const DynamicData& sample,
                   std::array<std::uint8_t, 16>& hash);

}  // namespace zorvane::xtypes
