#pragma once

#include <span>
#include <string>

namespace zorvane::rtps::logic {

// Whether a reader in partitions `reader` and a writer in partitions `writer` share one, as DDS
// defines it. An empty list is the default partition, the one empty name. A name holding one
// of `*`, `?` or `[` is a pattern (POSIX fnmatch rules, no flags) matched against the other
// side's names; a pattern never matches another pattern, not even the same text, so
// "sensor*" and "sensor*" do not meet. Names without wildcards match when equal, byte for
// byte. Pure.
bool partitions_match(std::span<const std::string> reader, std::span<const std::string> writer);

}  // namespace zorvane::rtps::logic
