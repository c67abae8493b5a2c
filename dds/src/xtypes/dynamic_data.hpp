#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "common/small_vector.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"
#include "xtypes/dynamic_error.hpp"
#include "xtypes/dynamic_value.hpp"
#include "xtypes/shared_name.hpp"
#include "xtypes/value_slot.hpp"

namespace zorvane::xtypes {

class DynamicType;
class DynamicTypeSupport;
struct MemberDescriptor;
struct StructDescriptor;

// Why `DynamicData::set_value` refused a value: a name the structure has no member of
// (`FieldNotFound` carrying the name), or a value the member's type cannot hold (`BadParameter`).
using SetValueError = std::variant<DynamicError, infrastructure::DdsError>;

// One sample of a dynamic type: the member values set so far, by member name. Members never set
// are absent; writers take their defaults. A plain value owned by one thread at a time: copies
// copy the values and share the immutable type.
//
// A structure's member values sit in slots by member position (see `MemberDescriptor::slot`),
// so the codecs reach them without a name lookup; names the type has no member for are kept by
// name.
class DynamicData {
 public:
  // A sample of `type` with no member set. `type` must not be null.
  explicit DynamicData(std::shared_ptr<const DynamicType>&& type);
  explicit DynamicData(const std::shared_ptr<const DynamicType>& type);
  // A sample of the support's type with no member set.
  explicit DynamicData(const DynamicTypeSupport& support);
  DynamicData(const DynamicData& other);
  DynamicData& operator=(const DynamicData& other);
  // A moved-from sample holds no value.
  DynamicData(DynamicData&& other) noexcept;
  DynamicData& operator=(DynamicData&& other) noexcept;
  ~DynamicData() = default;

  // The per-type operations of dynamic data when no type support is known. Decoding needs
  // the type, so `from_serialized` refuses with `Error`; the field access reads the sample's
  // own member map (paths step into nested structures at "."), and no path is known to exist
  // without a type.
  static infrastructure::DdsResult<DynamicData> from_serialized(
      std::span<const std::uint8_t> payload);
  static infrastructure::DdsResult<infrastructure::SqlValue> sql_field_value(
      infrastructure::AnyValueRef sample, std::string_view path);
  static bool sql_has_field(std::string_view path);

  const std::shared_ptr<const DynamicType>& dynamic_type() const { return type_; }
  // The type's structure; null for a type of another kind.
  const StructDescriptor* struct_descriptor() const { return descriptor_; }
  // The values stored, each with the name it is stored under (a member's own name text): the
  // structure's members in declaration order, then any other names. The pointers are valid
  // until the sample changes.
  std::vector<std::pair<SharedName, const DynamicValue*>> values() const;

  // The value stored under the exact name; null when none was set.
  const DynamicValue* get_value(std::string_view name) const;
  // The value of a member: by its slot for a member of the sample's own structure, by its name
  // for a descriptor of any other; null when none was set.
  const DynamicValue* member_value(const MemberDescriptor& member) const;

  // Stores the value under the name, replacing an earlier one. On a structure the name must be
  // a member's and the value must fit the member's type: lossless conversions are applied (an
  // `Int16` into an `Int32` member, a `Float32` into a `Float64` one), strings must be valid
  // UTF-8 within the bound, collections must match element by element, enum values must name
  // their literal, unions must select a member, nested structures must be of the member's type.
  // An optional member takes a plain value or an `Optional`, whose emptiness removes the
  // member. A refused value is dropped and the sample is unchanged. On any other type every
  // name and value is accepted.
  tl::expected<void, SetValueError> set_value(std::string_view name, DynamicValue value);

  // Stores a value read from a payload or key against the sample's own type, under the
  // member's name, without the checks of `set_value`; for the readers of the byte forms.
  void insert_value(SharedName name, DynamicValue value);
  // The same for the value of a member, stored in its slot when the member is one of the
  // sample's own structure.
  void insert_value(const MemberDescriptor& member, DynamicValue&& value);

  // For the readers: the slot of a member of the sample's own structure that holds no value,
  // now holding `Null` to read the value into; null for a member of another structure or one
  // that has a value.
  DynamicValue* open_slot(const MemberDescriptor& member);
  // True when `member` is one of the members of the sample's own structure.
  bool is_own_member(const MemberDescriptor* member) const {
    // As addresses: pointers into different objects have no order of their own.
    const auto at = reinterpret_cast<std::uintptr_t>(member);
    return at >= reinterpret_cast<std::uintptr_t>(members_begin_) &&
           at < reinterpret_cast<std::uintptr_t>(members_end_);
  }
  // For the writers of the sample's own structure: the value at `slot` (a
  // `MemberDescriptor::slot` of one of its members); null when none was set.
  const DynamicValue* own_value(std::size_t slot) const {
    if (slot >= slots_.size() || !slots_[slot]) return nullptr;
    return &*slots_[slot];
  }
  // For the readers of the sample's own structure: the slot at `slot` (a `MemberDescriptor::slot`
  // of one of its members).
  ValueSlot& own_slot(std::size_t slot) { return own_slots()[slot]; }
  // The slots of all members, by `MemberDescriptor::slot`.
  ValueSlot* own_slots() {
    // A sample is made with its slots; only a moved-from one has none.
    if (slots_.empty()) make_slots();
    return slots_.data();
  }
  // Removes the value of a member, as if it had never been set.
  void erase_value(const MemberDescriptor& member);

  friend bool operator==(const DynamicData& a, const DynamicData& b);

 private:
  bool owns(const MemberDescriptor& member) const;
  void make_slots();
  const DynamicValue* slot_value(std::size_t slot) const;
  void store(std::size_t slot, DynamicValue&& value);
  void store_other(SharedName name, DynamicValue&& value);

  std::shared_ptr<const DynamicType> type_;
  // The type's structure; null for a type of another kind.
  const StructDescriptor* descriptor_ = nullptr;
  // The structure's members, so that a member is told to be the sample's own inline.
  const MemberDescriptor* members_begin_ = nullptr;
  const MemberDescriptor* members_end_ = nullptr;
  // Slots a sample holds inside itself: a small structure's sample costs no allocation for them.
  static constexpr std::size_t kInlineSlots = 4;
  // One slot per member; an empty slot is a member never set.
  common::SmallVector<ValueSlot, kInlineSlots> slots_;
  // Values under names the structure has no member for (every name of another kind of type);
  // made at the first such name.
  std::unique_ptr<SharedNameMap<DynamicValue>> others_;
};

}  // namespace zorvane::xtypes
