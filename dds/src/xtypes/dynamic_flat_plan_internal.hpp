#pragma once

// What the short roads of the payload reader and writer share: a plan is made for a final or
// appendable structure member by member, and none at all when one member must take the
// general road.

#include <memory>

#include "xtypes/dynamic_serialization_internal.hpp"

namespace zorvane::xtypes {

// The plan of `type` with the entry `member_of(member)` of each member (an optional, empty for
// a member the short road does not take); null when `type` is no such structure.
template <class Plan, class MemberOf>
std::shared_ptr<Plan> make_flat_plan(const DynamicType& type, MemberOf member_of) {
  const StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr || type.extensibility() == ExtensibilityKind::Mutable) return nullptr;
  auto plan = std::make_shared<Plan>();
  plan->delimited = type.extensibility() == ExtensibilityKind::Appendable;
  plan->members.reserve(descriptor->members.size());
  for (const MemberDescriptor& member : descriptor->members) {
    // A repeated name shares a slot, which the general road fills and reads twice.
    if (member.is_optional || member.slot != member.index) return nullptr;
    auto entry = member_of(member);
    if (!entry) return nullptr;
    plan->members.push_back(*entry);
  }
  return plan;
}

}  // namespace zorvane::xtypes
