// Feeds arbitrary text to the filter language: the first byte chooses the filter or the query
// form, the rest is the expression. The lexer's tokens must end with one Eof at the text's
// character count, in order; an accepted expression must pass through the parameter check and
// be evaluated, on a sample of a few fields and three parameter texts, the same way twice, on a
// copy of its tree and prepared for those fields and parameters, without crashing or hanging.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/topic/sql/evaluator.hpp"
#include "dcps/topic/sql/lexer.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "dcps/topic/sql/prepared_filter.hpp"

namespace {

using namespace zorvane::dcps::topic::sql;
using zorvane::infrastructure::CharValue;
using zorvane::infrastructure::DdsResult;
using zorvane::infrastructure::EnumeratedValue;

void check(bool condition) {
  if (!condition) std::abort();
}

DdsResult<SqlValue> field_value(std::string_view path) {
  if (path == "a") return SqlValue(__int128{3});
  if (path == "f") return SqlValue(0.5);
  if (path == "name") return SqlValue(std::string("abc"));
  if (path == "c") return SqlValue(CharValue{U'q'});
  if (path == "e") return SqlValue(EnumeratedValue{std::string("T"), "A"});
  return zorvane::infrastructure::fail_with("Field not found: " + std::string(path));
}

bool has_field(std::string_view path) {
  return path == "a" || path == "f" || path == "name" || path == "c" || path == "e" ||
         path == "gone";
}

std::string result_text(const DdsResult<bool>& r) {
  return r ? (*r ? "true" : "false") : r.error().message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool query_form = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  if (auto tokens = Lexer::tokenize(text)) {
    check(!tokens->empty() && tokens->back().kind == TokenKind::Eof);
    std::size_t characters = 0;
    for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    std::size_t last = 0;
    for (std::size_t i = 0; i < tokens->size(); ++i) {
      const Token& t = (*tokens)[i];
      check((t.kind == TokenKind::Eof) == (i + 1 == tokens->size()));
      check(t.position >= last && t.position <= characters);
      last = t.position;
    }
    check(tokens->back().position == characters);
  }

  auto parsed = parse_sql_expression(text, query_form);
  if (!parsed) return 0;
  const SqlExpression& expression = *parsed;
  if (const SqlCondition* condition = expression.condition()) {
    (void)check_expression_parameters(*condition, 3);
  }
  const std::vector<std::string> parameters = {"1", "abc", "name"};
  const auto value = [](std::string_view path) { return field_value(path); };
  const auto has = [](std::string_view path) { return has_field(path); };
  const FieldAccess fields(value, has);
  const std::string first = result_text(evaluate_filter(expression, fields, parameters));
  check(result_text(evaluate_filter(expression, fields, parameters)) == first);
  // Prepared for these fields and parameters, it answers the same.
  const PreparedFilter prepared(expression, parameters, has);
  check(result_text(evaluate_filter(prepared, fields)) == first);
  const SqlExpression copy = expression;
  parsed = tl::unexpected(std::string());
  check(result_text(evaluate_filter(copy, fields, parameters)) == first);
  check(result_text(evaluate_filter(prepared, fields)) == first);
  return 0;
}
