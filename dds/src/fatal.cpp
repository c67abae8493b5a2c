#include "fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/log.hpp"

namespace zorvane {

void fatal(std::string_view text) {
  // The log line first: sinks flush every line, so it survives the abort.
  ZORVANE_LOG_ERROR("zorvane", "{}", text);
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace zorvane
