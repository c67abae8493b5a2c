#pragma once

// The text of a contained failure, shared by the guarded listener invocation and the internal
// threads, so every contained failure reads the same.

#include <exception>
#include <string>

namespace zorvane::utils::notify {

// The text a failure carried: `what()` of a std::exception, a thrown std::string or C string;
// "non-string panic payload" for anything else (and for a null pointer).
std::string panic_payload_message(const std::exception_ptr& payload);

}  // namespace zorvane::utils::notify
