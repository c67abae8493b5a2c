#pragma once

// The example's command line: `pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-b]`.

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

namespace example {

enum class Role { Publish, Subscribe };

struct Options {
  Role role = Role::Publish;
  std::string topic;
  std::int32_t domain = 0;
  // Samples to write (pub) or to receive before ending (sub).
  std::int32_t count = 10;
  // How long either side runs at most.
  std::int32_t seconds = 30;
  bool best_effort = false;
};

// The options, or the reason they were refused (to be shown with the usage line).
tl::expected<Options, std::string> parse_options(int argc, char** argv);

// "usage: <program> pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-b]"
std::string usage(const char* program);

}  // namespace example
