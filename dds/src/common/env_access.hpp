#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvane::common {

// The library's one road to the process environment. Values set through the library live in
// an override table that is consulted first; the real environment is only read (getenv), never
// written, so a setter cannot race a reader in another thread that copies a value. Table and
// getenv are guarded by one process-wide lock. Thread-safe.

// The text of `name`: the override when one is set, else the real environment. Nothing when
// unset or when the value is not valid UTF-8.
std::optional<std::string> read_env(std::string_view name);

// From now on `read_env(name)` answers `value`; the real environment is left untouched.
void set_env_override(std::string_view name, std::string value);

// Drops the override of `name`, so `read_env(name)` reads the real environment again.
void clear_env_override(std::string_view name);

}  // namespace zorvane::common
