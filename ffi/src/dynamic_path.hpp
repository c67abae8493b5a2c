#pragma once

// Member paths of dynamic data: "pos.x", "list[2].x". A segment's index counts only when it is
// an unsigned decimal ("+" allowed) closing the segment; any other bracket text leaves the
// segment meaning its bare member name.

#include <string_view>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::ffi {

// The member the path's first segment names, which the path's value lies in.
std::string_view first_member_name(std::string_view path);

// The value at the path; null when a member is absent, a later segment meets a value that is
// no structure, or an index meets no sequence or array or lies past its end. An element of a
// packed list is made in `scratch`, which the answer then points to.
const xtypes::DynamicValue* resolve_member_path(const xtypes::DynamicData& data,
                                                std::string_view path,
                                                xtypes::DynamicValue& scratch);
// The same when the member of the first segment is known: `first`, one of the members of
// `data`'s own structure, named by `first_member_name(path)`.
const xtypes::DynamicValue* resolve_member_path(const xtypes::DynamicData& data,
                                                const xtypes::MemberDescriptor& first,
                                                std::string_view path,
                                                xtypes::DynamicValue& scratch);

}  // namespace zorvane::ffi
