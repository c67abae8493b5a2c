// Plans of flat structures and the reads that walk them.
#include <algorithm>
#include <limits>
#include <string_view>

#include "serialize/cdr/encapsulation.hpp"
#include "xtypes/dynamic_flat_plan_internal.hpp"
#include "xtypes/dynamic_flat_read_internal.hpp"
#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"

namespace zorvane::xtypes {
namespace {

using Tag = DynamicTypeKind::Tag;
using Form = FlatReadPlan::Member::Form;

// The plan entry of one member; none when the member takes the general walk.
std::optional<FlatReadPlan::Member> flat_member(const MemberDescriptor& member) {
  const DynamicTypeKind& type = member.member_type;
  FlatReadPlan::Member m;
  m.slot = static_cast<std::uint32_t>(member.slot);
  if (const PrimitiveKind* primitive = type.get_if<Tag::Primitive>()) {
    m.form = Form::Primitive;
    m.primitive = *primitive;
    return m;
  }
  if (type.tag() == Tag::String) {
    m.form = Form::String;
    return m;
  }
  const SequenceKind* sequence = type.get_if<Tag::Sequence>();
  if (sequence == nullptr) return std::nullopt;
  const std::optional<DynamicValueKind> packed = packed_kind_for(*sequence->element_type);
  if (!packed) return std::nullopt;
  m.form = Form::PackedSequence;
  m.primitive = *sequence->element_type->get_if<Tag::Primitive>();
  m.packed = *packed;
  m.element_size = static_cast<std::uint32_t>(primitive_size(m.primitive));
  m.octets = *packed == DynamicValueKind::Boolean || *packed == DynamicValueKind::Byte ||
             *packed == DynamicValueKind::Uint8;
  m.bound = sequence->bound.value_or(std::numeric_limits<std::uint32_t>::max());
  m.element = &*sequence->element_type;
  return m;
}

constexpr auto kSequence =
    std::in_place_index<static_cast<std::size_t>(DynamicValueKind::Sequence)>;
constexpr auto kString = std::in_place_index<static_cast<std::size_t>(DynamicValueKind::String)>;

// Places the leading primitive members of `plan` in both layouts, up to the first member of
// another form.
void place_run(FlatReadPlan& plan) {
  std::uint64_t end1 = 0;
  std::uint64_t end2 = 0;
  for (const FlatReadPlan::Member& m : plan.members) {
    if (m.form != Form::Primitive) break;
    // A 16-byte value is read as two 8-byte ones, aligned as they are.
    const std::uint64_t size = primitive_size(m.primitive);
    const std::uint64_t align = std::min<std::uint64_t>(size, 8);
    const std::uint64_t align2 = std::min<std::uint64_t>(align, 4);
    end1 = serialize::aligned_position(end1, 0, align);
    end2 = serialize::aligned_position(end2, 0, align2);
    plan.xcdr1_run.fields.push_back({static_cast<std::uint32_t>(end1), m.slot, m.primitive});
    plan.xcdr2_run.fields.push_back({static_cast<std::uint32_t>(end2), m.slot, m.primitive});
    end1 += size;
    end2 += size;
    ++plan.run_members;
  }
  plan.xcdr1_run.size = static_cast<std::uint32_t>(end1);
  plan.xcdr2_run.size = static_cast<std::uint32_t>(end2);
}

// The bytes of one field of a run, whose bounds were checked with the run's: the primitive
// readers take it as a stream.
struct RunField {
  const std::uint8_t* at;
  bool swapped;

  template <class T>
  [[gnu::always_inline]] bool read_to(T& out) {
    out = serialize::load_value<T>(at, swapped);
    at += sizeof(T);
    return true;
  }
  bool swap() const { return swapped; }
};

// Runs `read(s)` on a copy `s` of `r` and moves `r` to where it ended: only the copy's address
// is handed to the reads that are not inline, so that `r` stays in registers.
template <class F>
[[gnu::always_inline]] inline bool call_on_copy(Xcdr2Reader& r, F&& read) {
  // Made field by field: a copy of the whole reader would keep `r` in memory.
  Xcdr2Reader s(r.data(), r.origin(), r.swap(), r.xcdr2());
  s.set_pos(r.pos());
  const bool ok = read(s);
  r.set_pos(s.pos());
  return ok;
}

[[gnu::always_inline]] inline bool read_run(Xcdr2Reader& r, const FlatReadPlan::Run& run,
                                            ValueSlot* slots) {
  if (r.remaining() < run.size) return false;
  const std::uint8_t* base = r.data().data() + r.pos();
  const bool swap = r.swap();
  for (const FlatReadPlan::Field& f : run.fields) {
    RunField field{base + f.offset, swap};
    EmptySlot out{slots[f.slot]};
    read_primitive_into(field, f.primitive, out);
  }
  r.set_pos(r.pos() + run.size);
  return true;
}

[[gnu::always_inline]] inline bool read_packed_sequence(Xcdr2Reader& r,
                                                        const FlatReadPlan::Member& m,
                                                        ValueSlot& slot) {
  std::uint32_t count = 0;
  if (!r.read_to(count) || count > m.bound) return false;
  if (m.octets) {
    // Octets, the common baggage: one copy into the list made in its slot.
    const std::uint8_t* bytes = nullptr;
    if (count != 0 && (bytes = r.take_bytes(count)) == nullptr) return false;
    slot.emplace_empty(kSequence, m.packed, std::vector<std::uint8_t>(bytes, bytes + count));
    return true;
  }
  if (!r.fits(count, m.element_size)) return false;
  DynamicList& list = *slot.emplace_empty(kSequence).get_if<DynamicValueKind::Sequence>();
  return call_on_copy(r, [&](Xcdr2Reader& s) {
    return read_packed_elements(s, *m.element, m.packed, count, list).has_value();
  });
}

// A member walked past with the checks of its read, kept nowhere.
bool skip_flat_member(Xcdr2Reader& r, const FlatReadPlan::Member& m) {
  switch (m.form) {
    case Form::Primitive: {
      DynamicValue ignored;
      return read_primitive_into(r, m.primitive, ignored);
    }
    case Form::String: {
      std::string_view text;
      return r.read_string_view_to(text);
    }
    case Form::PackedSequence: {
      std::uint32_t count = 0;
      if (!r.read_to(count) || count > m.bound || !r.fits(count, m.element_size)) return false;
      return skip_packed_elements(r, count, m.element_size);
    }
  }
  return false;
}

// The members after the run, one by one; with `only` (a member's position) the others are
// walked past.
[[gnu::always_inline]] inline bool read_flat_members(Xcdr2Reader& r, const FlatReadPlan& plan,
                                                     ValueSlot* slots, std::size_t only) {
  const FlatReadPlan::Member* end = plan.members.data() + plan.members.size();
  const FlatReadPlan::Member* kept = only < plan.members.size() ? &plan.members[only] : nullptr;
  for (const FlatReadPlan::Member* m = plan.members.data() + plan.run_members; m != end; ++m) {
    if (kept != nullptr && m != kept) {
      if (!skip_flat_member(r, *m)) return false;
      continue;
    }
    ValueSlot& slot = slots[m->slot];
    switch (m->form) {
      case Form::Primitive: {
        EmptySlot out{slot};
        if (!read_primitive_into(r, m->primitive, out)) return false;
        break;
      }
      case Form::String: {
        std::string_view text;
        if (!r.read_string_view_to(text)) return false;
        slot.emplace_empty(kString, text);
        break;
      }
      case Form::PackedSequence:
        if (!read_packed_sequence(r, *m, slot)) return false;
        break;
    }
  }
  return true;
}

// A body of the plan's type in one edition and byte order, each a constant of its own copy of
// the walk. A contiguous XCDR1 body reads as plain CDR: 8-byte values aligned to 8 from its
// start, as `Xcdr1Reader` aligns them; XCDR1 lays out appendable members as final ones. XCDR2
// aligns to 4 at most, so that its origin, the encapsulation header's 4 bytes, moves no
// alignment: both are read from origin 0.
template <bool Xcdr2, bool Swap>
bool read_body(std::span<const std::uint8_t> body, const FlatReadPlan& plan, ValueSlot* slots,
               std::size_t only) {
  Xcdr2Reader r(body, 0, Swap, Xcdr2);
  const bool delimited = Xcdr2 && plan.delimited;
  std::uint32_t size = 0;
  if (delimited && !r.read_to(size)) return false;
  const std::size_t start = r.pos();
  if (!read_run(r, Xcdr2 ? plan.xcdr2_run : plan.xcdr1_run, slots) ||
      !read_flat_members(r, plan, slots, only)) {
    return false;
  }
  return !delimited ||
         call_on_copy(r, [&](Xcdr2Reader& s) { return s.finish_dheader(size, start).has_value(); });
}

}  // namespace

std::shared_ptr<const FlatReadPlan> make_flat_read_plan(const DynamicType& type) {
  auto plan = make_flat_plan<FlatReadPlan>(type, flat_member);
  if (plan) place_run(*plan);
  return plan;
}

bool read_flat_payload(std::span<const std::uint8_t> payload, const FlatReadPlan& plan,
                       DynamicData& sample, std::size_t only) {
  const auto header = serialize::cdr::known_encapsulation(payload);
  if (!header) return false;
  const auto body = payload.subspan(serialize::cdr::kEncapsulationHeaderSize);
  ValueSlot* slots = sample.own_slots();
  const bool swap = serialize::needs_swap(header->little_endian);
  if (header->xcdr2) {
    return swap ? read_body<true, true>(body, plan, slots, only)
                : read_body<true, false>(body, plan, slots, only);
  }
  return swap ? read_body<false, true>(body, plan, slots, only)
              : read_body<false, false>(body, plan, slots, only);
}

}  // namespace zorvane::xtypes
