#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/guid_prefix.hpp"

namespace zorvane::tools {

// A finished message and the name check_wire.sh knows it by.
struct GoldenBytes {
  std::string name;
  std::uint16_t port = 0;
  std::vector<std::uint8_t> bytes;
};

// The messages of the message creators, from `sender` to `receiver` at `port`, at a fixed
// time; one message per name.
std::vector<GoldenBytes> creation_messages(const types::GuidPrefix& sender,
                                           const types::GuidPrefix& receiver, std::uint16_t port);

}  // namespace zorvane::tools
