/*
 * Stores and finds the values of one dynamic sample. A name or descriptor is resolved to a slot
 * when the sample's structure has that member, and otherwise to an entry in a side map that is
 * created on first use. Values from callers pass through set_value, which fits them to the
 * member's type, while readers use insert_value or open_slot, which check nothing about the value.
 * The slot vector can be empty after a move, so reads test its size and stores recreate it first.
 */
#include "xtypes/dynamic_data.hpp"

#include <algorithm>
#include <functional>

#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_value_fit.hpp"

namespace zorvane::xtypes {

using infrastructure::DdsError;

namespace {

// An empty span for a type that is no structure, so such a sample gets no slots and an empty
// member range that no descriptor falls into.
std::span<const MemberDescriptor> members_of(const StructDescriptor* descriptor) {
  if (descriptor == nullptr) return {};
  return descriptor->members;
}

// A value under a name the structure has no member for, a call of its own so that a member's
// lookup saves none of the registers the hash lookup needs.
[[gnu::noinline]] const DynamicValue* other_value(const SharedNameMap<DynamicValue>& others,
                                                  std::string_view name) {
  auto it = others.find(name);
  return it == others.end() ? nullptr : &it->second;
}

}  // namespace

// The initialisers rely on the declaration order of the fields: type_ takes over the parameter
// first, and the descriptor, member range and slot count are then read through type_, since the
// parameter is already empty.
DynamicData::DynamicData(std::shared_ptr<const DynamicType>&& type)
    : type_(std::move(type)),
      descriptor_(type_->struct_descriptor()),
      members_begin_(members_of(descriptor_).data()),
      members_end_(members_begin_ + members_of(descriptor_).size()),
      slots_(members_of(descriptor_).size()) {}

// Copied straight into the sample, with no parameter to take the reference and drop it.
DynamicData::DynamicData(const std::shared_ptr<const DynamicType>& type)
    : type_(type),
      descriptor_(type_->struct_descriptor()),
      members_begin_(members_of(descriptor_).data()),
      members_end_(members_begin_ + members_of(descriptor_).size()),
      slots_(members_of(descriptor_).size()) {}

// The descriptor and member pointers can be copied as they are because both samples share one
// immutable type. The side map has a single owner, so it is cloned.
DynamicData::DynamicData(const DynamicData& other)
    : type_(other.type_),
      descriptor_(other.descriptor_),
      members_begin_(other.members_begin_),
      members_end_(other.members_end_),
      slots_(other.slots_),
      others_(other.others_ ? std::make_unique<SharedNameMap<DynamicValue>>(*other.others_)
                            : nullptr) {}

DynamicData::DynamicData(DynamicData&& other) noexcept
    : type_(std::move(other.type_)),
      descriptor_(other.descriptor_),
      members_begin_(other.members_begin_),
      members_end_(other.members_end_),
      slots_(std::move(other.slots_)),
      others_(std::move(other.others_)) {
  // Leaves the source with a size of zero, which the range checks of the readers take as no member
  // set.
  other.slots_.clear();
}

DynamicData& DynamicData::operator=(DynamicData&& other) noexcept {
  type_ = std::move(other.type_);
  descriptor_ = other.descriptor_;
  members_begin_ = other.members_begin_;
  members_end_ = other.members_end_;
  slots_ = std::move(other.slots_);
  others_ = std::move(other.others_);
  other.slots_.clear();
  return *this;
}

// The copy is finished before this sample is touched, so an exception while copying leaves it
// unchanged, and assigning a sample to itself works.
DynamicData& DynamicData::operator=(const DynamicData& other) {
  DynamicData copy(other);
  *this = std::move(copy);
  return *this;
}

bool DynamicData::owns(const MemberDescriptor& member) const { return is_own_member(&member); }

const DynamicValue* DynamicData::slot_value(std::size_t slot) const {
  if (slot >= slots_.size() || !slots_[slot]) return nullptr;
  return &*slots_[slot];
}

// Needs a structure: descriptor_ is dereferenced without a check.
void DynamicData::make_slots() { slots_.resize(descriptor_->members.size()); }

// The slot must be one of the structure's own; only the absence of all slots is handled here, not
// an index out of range.
void DynamicData::store(std::size_t slot, DynamicValue&& value) {
  if (slots_.empty()) make_slots();
  slots_[slot] = std::move(value);
}

void DynamicData::store_other(SharedName name, DynamicValue&& value) {
  if (!others_) others_ = std::make_unique<SharedNameMap<DynamicValue>>();
  others_->insert_or_assign(std::move(name), std::move(value));
}

// Slot i belongs to members[i], which is how a stored value gets its name back. Empty slots are
// skipped, so the list can be shorter than the member list.
std::vector<std::pair<SharedName, const DynamicValue*>> DynamicData::values() const {
  std::vector<std::pair<SharedName, const DynamicValue*>> list;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]) list.emplace_back(descriptor_->members[i].name, &*slots_[i]);
  }
  if (others_) {
    for (const auto& [name, value] : *others_) list.emplace_back(name, &value);
  }
  return list;
}

// A name that matches a member is answered from its slot alone, even when that slot is empty; the
// side map is asked only for names the structure lacks.
const DynamicValue* DynamicData::get_value(std::string_view name) const {
  if (descriptor_ != nullptr) {
    if (const MemberDescriptor* member = descriptor_->find_member_by_name(name)) {
      return own_value(member->slot);
    }
  }
  return others_ ? other_value(*others_, name) : nullptr;
}

const DynamicValue* DynamicData::member_value(const MemberDescriptor& member) const {
  // The writers' hot path: one range check and one slot, no name.
  if (owns(member)) {
    if (member.slot >= slots_.size()) return nullptr;
    const ValueSlot& slot = slots_[member.slot];
    return slot ? &*slot : nullptr;
  }
  // A descriptor from another structure has a slot number that means nothing here, so only its
  // name is used.
  return get_value(member.name.view());
}

// Resolves the name, unwraps an optional, fits the value and stores it last, so each refusal
// returns before anything in the sample has changed.
tl::expected<void, SetValueError> DynamicData::set_value(std::string_view name,
                                                         DynamicValue value) {
  if (descriptor_ == nullptr) {
    store_other(SharedName(std::string(name)), std::move(value));
    return {};
  }
  const MemberDescriptor* member = descriptor_->find_member_by_name(name);
  if (member == nullptr) {
    return tl::unexpected(SetValueError(DynamicError::field_not_found(std::string(name))));
  }
  // Only one Optional layer is removed, and only for an optional member; for any other member the
  // wrapper goes on to fit_value as it is.
  if (member->is_optional && value.kind() == DynamicValueKind::Optional) {
    if (value.optional_value() == nullptr) {
      // With no slots there is nothing to remove, and none are made just to hold an absence.
      if (member->slot < slots_.size()) slots_[member->slot].reset();
      return {};
    }
    // The inner value lives inside value, so it is moved to a local first; assigning it directly
    // could destroy the source during the assignment.
    DynamicValue inner = std::move(***value.get_if<DynamicValueKind::Optional>());
    value = std::move(inner);
  }
  auto fitted = fit_value(member->member_type, std::move(value));
  if (!fitted) return tl::unexpected(SetValueError(DdsError(DdsError::Kind::BadParameter)));
  store(member->slot, std::move(*fitted));
  return {};
}

// Unlike set_value, a name unknown to the structure is not refused but kept in the side map.
void DynamicData::insert_value(SharedName name, DynamicValue value) {
  if (descriptor_ != nullptr) {
    if (const MemberDescriptor* member = descriptor_->find_member_by_name(name.view())) {
      store(member->slot, std::move(value));
      return;
    }
  }
  store_other(std::move(name), std::move(value));
}

void DynamicData::insert_value(const MemberDescriptor& member, DynamicValue&& value) {
  if (owns(member)) {
    store(member.slot, std::move(value));
    return;
  }
  insert_value(member.name, std::move(value));
}

// A slot already filled gives null and keeps its value, so a member met twice is not overwritten
// through this call.
DynamicValue* DynamicData::open_slot(const MemberDescriptor& member) {
  if (!owns(member)) return nullptr;
  ValueSlot& slot = own_slot(member.slot);
  if (slot) return nullptr;
  // From a value: clang takes the type as not default-constructible where the optional asks.
  return &slot.emplace(DynamicValue{});
}

void DynamicData::erase_value(const MemberDescriptor& member) {
  if (!owns(member)) {
    if (others_) others_->erase(member.name);
    return;
  }
  // Empties the slot without removing it, so the slot numbers of the other members stay valid.
  if (member.slot < slots_.size()) slots_[member.slot].reset();
}

// Types are compared by pointer, so samples of two separately built types are unequal even if the
// types look alike.
bool operator==(const DynamicData& a, const DynamicData& b) {
  if (a.type_ != b.type_) return false;
  // One type, so one slot layout; a sample whose slots were never made holds none.
  const std::size_t slots = std::max(a.slots_.size(), b.slots_.size());
  for (std::size_t i = 0; i < slots; ++i) {
    const DynamicValue* x = a.slot_value(i);
    const DynamicValue* y = b.slot_value(i);
    // A member never set differs from one set to any value, a default included.
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x != nullptr && !(*x == *y)) return false;
  }
  // A map emptied by erase_value counts the same as one never made.
  const bool a_others = a.others_ && !a.others_->empty();
  const bool b_others = b.others_ && !b.others_->empty();
  if (!a_others || !b_others) return a_others == b_others;
  return *a.others_ == *b.others_;
}

}  // namespace zorvane::xtypes
