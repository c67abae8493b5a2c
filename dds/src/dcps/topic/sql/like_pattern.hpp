#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dcps/topic/sql/lexer.hpp"

namespace zorvane::dcps::topic::sql {

// A LIKE pattern, made once when an expression is parsed and matched against many texts. "%"
// stands for any run of characters and "_" for one character, neither of them a line feed;
// every other character stands for itself. The whole text must match.
//
// The pattern is the regular expression "^" + the pattern with "%" as ".*", "_" as "." and every
// other character quoted + "$", compiled for RE2 under a memory cap, so that no pattern costs
// more than time linear in the text. Patterns of the common shapes (a literal, a literal with a
// leading or a trailing "%", "%" alone) are matched without the engine, with the same answers.
//
// Immutable; copies share the compiled form, and any number of threads may match one at once.
class LikePattern {
 public:
  // Fails with "Invalid LIKE pattern: " and the engine's message when the expression does not
  // compile (beyond the memory cap).
  static SqlResult<LikePattern> compile(std::string_view pattern);

  // An empty pattern object, matching nothing; what a comparison other than LIKE carries.
  LikePattern() = default;

  bool matches(std::string_view text) const;
  // The regular expression the pattern stands for, "^A.*$" for "A%"; empty for an empty object.
  const std::string& regex() const;

 private:
  struct Compiled;
  explicit LikePattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace zorvane::dcps::topic::sql
