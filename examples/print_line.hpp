#pragma once

#include <cstdio>
#include <string>

namespace example {

// One line on stdout, flushed at once, so that a script reading it sees each sample as it goes.
inline void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace example
