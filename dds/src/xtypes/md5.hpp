#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvane::xtypes {

using Md5Digest = std::array<std::uint8_t, 16>;

// The MD5 digest (RFC 1321) of the bytes.
Md5Digest md5(std::span<const std::uint8_t> bytes);
Md5Digest md5(std::string_view text);

}  // namespace zorvane::xtypes
