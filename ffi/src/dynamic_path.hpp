#pragma once

// Member paths of dynamic data: "pos.x", "list[2].x". A segment's index counts only when it is
// an unsigned decimal ("+" allowed) closing the segment; any other bracket text leaves the
// segment meaning its bare member name.

#include <optional>
#include <string_view>

#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_value.hpp"

namespace zorvane::ffi {

// The member the path's first segment names, which the path's value lies in.
std::string_view first_member_name(std::string_view path);

// The value at the NUL-terminated path, found in place by one pass over the text that also
// tells an ASCII text from one to check in full as UTF-8: none when the text is not UTF-8
// (whatever the path reaches), else the value, null when a member is absent, a later segment
// meets a value that is no structure, or an index meets no sequence or array or lies past its
// end. `first`, when not null, is the
// member of `data`'s own structure named by `first_member_name(path)`. An element of a packed
// list has no value object: it is made in `scratch`, which the answer then points to.
std::optional<const xtypes::DynamicValue*> resolve_member_path(
    const xtypes::DynamicData& data, const xtypes::MemberDescriptor* first, const char* path,
    std::optional<xtypes::DynamicValue>& scratch);

}  // namespace zorvane::ffi
