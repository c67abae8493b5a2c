// Plans of flat structures and the reads that walk them.
#include <limits>

#include "serialize/cdr/encapsulation.hpp"
#include "xtypes/dynamic_flat_read_internal.hpp"
#include "xtypes/dynamic_member_read_internal.hpp"
#include "xtypes/dynamic_packed_internal.hpp"

namespace zorvane::xtypes {
namespace {

using Tag = DynamicTypeKind::Tag;
using Form = FlatReadPlan::Member::Form;

// The plan entry of one member; none when the member takes the general walk.
std::optional<FlatReadPlan::Member> flat_member(const MemberDescriptor& member) {
  // A repeated name shares a slot, which the general walk fills twice.
  if (member.is_optional || member.slot != member.index) return std::nullopt;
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

// The members are read with `r`, a reader whose address never leaves the (inline) walk, so
// that its position stays in a register between the values written into the slots; `calls`,
// kept at the same position, is the one handed to the reads that are not inline.
template <class S>
struct FlatCursor {
  S& r;
  S& calls;

  // Runs `read(calls)` from `r`'s position and moves `r` to where it ended.
  template <class F>
  [[gnu::always_inline]] bool call(F&& read) {
    calls.set_pos(r.pos());
    const bool ok = read(calls);
    r.set_pos(calls.pos());
    return ok;
  }
};

template <class S>
[[gnu::always_inline]] inline bool read_packed_sequence(FlatCursor<S>& c,
                                                        const FlatReadPlan::Member& m,
                                                        ValueSlot& slot) {
  std::uint32_t count = 0;
  if (!c.r.read_to(count) || count > m.bound || !c.r.fits(count, m.element_size)) return false;
  if (m.octets) {
    // Octets, the common baggage: one copy into the list made in its slot.
    std::vector<std::uint8_t> octets;
    if (!c.call([&](S& s) { return read_octet_block(s, count, octets).has_value(); })) {
      return false;
    }
    slot.emplace(kSequence, m.packed, std::move(octets));
    return true;
  }
  DynamicList& list = *slot.emplace(kSequence).get_if<DynamicValueKind::Sequence>();
  return c.call(
      [&](S& s) { return read_packed_elements(s, *m.element, m.packed, count, list).has_value(); });
}

template <class S>
[[gnu::always_inline]] inline bool read_flat_members(FlatCursor<S>& c, const FlatReadPlan& plan,
                                                     DynamicData& sample) {
  ValueSlot* slots = sample.own_slots();
  for (const FlatReadPlan::Member& m : plan.members) {
    ValueSlot& slot = slots[m.slot];
    switch (m.form) {
      case Form::Primitive:
        if (!read_primitive_into(c.r, m.primitive, slot)) return false;
        break;
      case Form::String:
        if (!c.call([&](S& s) {
              return read_text_value<DynamicValueKind::String>(s, slot).has_value();
            })) {
          return false;
        }
        break;
      case Form::PackedSequence:
        if (!read_packed_sequence(c, m, slot)) return false;
        break;
    }
  }
  return true;
}

[[gnu::always_inline]] inline bool read_flat_xcdr2(FlatCursor<Xcdr2Reader>& c,
                                                   const FlatReadPlan& plan, DynamicData& sample) {
  if (!plan.delimited) return read_flat_members(c, plan, sample);
  std::uint32_t size = 0;
  if (!c.r.read_to(size)) return false;
  const serialize::cdr::DHeader header{size, c.r.pos()};
  return read_flat_members(c, plan, sample) &&
         c.call([&](Xcdr2Reader& s) { return s.finish_dheader(header).has_value(); });
}

}  // namespace

std::shared_ptr<const FlatReadPlan> make_flat_read_plan(const DynamicType& type) {
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr || type.extensibility() == ExtensibilityKind::Mutable) return nullptr;
  auto plan = std::make_shared<FlatReadPlan>();
  plan->delimited = type.extensibility() == ExtensibilityKind::Appendable;
  plan->members.reserve(descriptor->members.size());
  for (const MemberDescriptor& member : descriptor->members) {
    auto m = flat_member(member);
    if (!m) return nullptr;
    plan->members.push_back(*m);
  }
  return plan;
}

bool read_flat_payload(std::span<const std::uint8_t> payload, const FlatReadPlan& plan,
                       DynamicData& sample) {
  const auto header = serialize::cdr::known_encapsulation(payload);
  if (!header) return false;
  const auto body = payload.subspan(serialize::cdr::kEncapsulationHeaderSize);
  if (header->xcdr2) {
    auto r = Xcdr2Reader::for_payload_body(body, header->little_endian);
    auto calls = r;
    FlatCursor<Xcdr2Reader> c{r, calls};
    return read_flat_xcdr2(c, plan, sample);
  }
  // XCDR1 lays out appendable members as final ones.
  auto in = Xcdr1Reader::for_payload_body(body, header->little_endian);
  auto calls = in;
  FlatCursor<Xcdr1Reader> c{in, calls};
  return read_flat_members(c, plan, sample);
}

}  // namespace zorvane::xtypes
