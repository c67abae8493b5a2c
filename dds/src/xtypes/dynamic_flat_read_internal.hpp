#pragma once

// The short road of the payload reader for flat structures: final or appendable ones whose
// members are all plain (not optional) primitives, strings or sequences of primitives. Such a
// type's members are worked out once into a plan when the type is made, and a payload is read
// by walking the plan into the sample's slots, without the general walk's per-member type
// dispatch or value budget (each member takes at least one byte, so a flat sample can never
// exceed the budget of its payload).
//
// The short road answers only whether it read the whole sample. On any failure the caller
// reads the payload again the general way, which gives the failure's text: the two roads must
// agree on every payload they both accept, value for value.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

struct FlatReadPlan {
  struct Member {
    enum class Form : std::uint8_t { Primitive, String, PackedSequence };
    Form form = Form::Primitive;
    // The value's kind, or the elements' for a sequence.
    PrimitiveKind primitive = PrimitiveKind::Boolean;
    // The packed list's kind, for a sequence.
    DynamicValueKind packed = DynamicValueKind::Null;
    // The most elements a sequence may hold, and the bytes of each.
    std::uint32_t bound = 0;
    std::uint32_t element_size = 0;
    std::uint32_t slot = 0;
    // A sequence packed as octets (`Boolean`, `Byte`, `Uint8`).
    bool octets = false;
    // The element type of a sequence, which the packed reader asks; it lives in the type.
    const DynamicTypeKind* element = nullptr;
  };
  std::vector<Member> members;
  // An appendable structure: in XCDR2 its members sit behind a DHEADER.
  bool delimited = false;

  // The primitive members before the first string or sequence: their offsets from the first
  // member are fixed by the type, so they are read after one bounds check. One layout per
  // edition (XCDR1 aligns 8-byte values to 8, XCDR2 to 4); both start aligned to 8 or 4.
  struct Field {
    std::uint32_t offset = 0;
    std::uint32_t slot = 0;
    PrimitiveKind primitive = PrimitiveKind::Boolean;
  };
  struct Run {
    std::vector<Field> fields;
    // The bytes from the first member to the end of the last field.
    std::uint32_t size = 0;
  };
  Run xcdr1_run;
  Run xcdr2_run;
  // The members the runs hold, the first ones of `members`.
  std::size_t run_members = 0;
};

// The plan of `type`; null for any type that is not flat.
std::shared_ptr<const FlatReadPlan> make_flat_read_plan(const DynamicType& type);

// Reads a payload of the plan's type into `sample` (a fresh sample of that type, outside any
// other decode) and answers whether all of it was read. With `only` (a member's position) the
// members after the run other than that one are walked past, not kept. On false the sample
// holds part of the values and is to be dropped.
bool read_flat_payload(std::span<const std::uint8_t> payload, const FlatReadPlan& plan,
                       DynamicData& sample, std::size_t only = SIZE_MAX);

}  // namespace zorvane::xtypes
