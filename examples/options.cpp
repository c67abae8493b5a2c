/*
 * Turns the command line into Options, stopping at the first argument it cannot accept and
 * returning the reason as text. Role and topic go by position; the flags after them may come in
 * any order, and a repeated one keeps its last value. A numeric flag only picks a target field and
 * a range, and one shared path then reads and checks its value.
 */
#include "options.hpp"

#include <charconv>
#include <string_view>

namespace example {

namespace {

// A decimal in [low, high]; the whole text must be the number.
tl::expected<std::int32_t, std::string> option_number(std::string_view name, std::string_view text,
                                                      std::int32_t low, std::int32_t high) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not part of the number, so "12x" leaves end
  // short of the text's end. Empty text or a number too large for 32 bits sets error instead.
  if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return tl::unexpected("bad value for " + std::string(name) + ": '" + std::string(text) + "'");
  }
  return value;
}

}  // namespace

tl::expected<Options, std::string> parse_options(int argc, char** argv) {
  if (argc < 3) return tl::unexpected(std::string("a role and a topic are needed"));
  Options options;
  const std::string_view role = argv[1];
  if (role == "pub") {
    options.role = Role::Publish;
  } else if (role == "sub") {
    options.role = Role::Subscribe;
  } else {
    return tl::unexpected("unknown role '" + std::string(role) + "'");
  }
  options.topic = argv[2];
  if (options.topic.empty()) return tl::unexpected(std::string("the topic name is empty"));
  for (int i = 3; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "-b") {
      options.best_effort = true;
      continue;
    }
    std::int32_t* target = nullptr;
    std::int32_t low = 0;
    std::int32_t high = 0;
    if (name == "-d") {
      // The port numbering leaves room for domains 0 to 232.
      target = &options.domain;
      high = 232;
    } else if (name == "-n") {
      target = &options.count;
      low = 1;
      high = 1'000'000;
    } else if (name == "-t") {
      target = &options.seconds;
      low = 1;
      high = 86'400;
    } else {
      return tl::unexpected("unknown option '" + std::string(name) + "'");
    }
    if (i + 1 >= argc) return tl::unexpected("no value for " + std::string(name));
    // Taking the value advances i past it: in "-n 5 -b" with -n at 3, the 5 is read at 4 and the
    // loop goes on with -b at 5.
    auto value = option_number(name, argv[++i], low, high);
    if (!value) return tl::unexpected(value.error());
    *target = *value;
  }
  return options;
}

std::string usage(const char* program) {
  return "usage: " + std::string(program) +
         " pub|sub TOPIC [-d DOMAIN] [-n COUNT] [-t SECONDS] [-b]";
}

}  // namespace example
