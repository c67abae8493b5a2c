#pragma once

#include <cstddef>
#include <string_view>

#include "dcps/topic/sql/ast.hpp"
#include "dcps/topic/sql/lexer.hpp"

namespace zorvane::dcps::topic::sql {

// The deepest nesting of parentheses, NOTs and joins an expression may have: deeper input is
// refused at parse time, so that every tree the parser accepts can be walked on any thread's
// stack. AND and OR chains are not nesting and have no bound.
constexpr std::size_t kMaxSqlNesting = 256;

// Parses a filter expression (`query_form` false: content filters) or a query expression
// (`query_form` true: query conditions). The filter form is a condition or a SELECT form; the
// query form an optional condition and an optional ORDER BY list, or a SELECT form. Keywords are
// case-insensitive; NOT binds tighter than AND, AND tighter than OR, both left-associative. LIKE
// patterns are compiled here, once. Every token must belong to the expression: text after a
// complete expression is refused with "Expected Eof, got <kind>" (the SELECT form's ";" may
// end it).
//
// Fails with the lexer's text, or with the parser's: "Expected <kind>, got <kind>", "Expected
// condition for filter expression", "Expected BY after ORDER", "Expected topic name (Identifier
// or String)", "Expected parameter, but found token type: <kind>, value: <value>", "Expected
// comparison operator", "BETWEEN predicate requires field name on left side", "LIKE pattern must
// be a string", "Invalid LIKE pattern: <engine message>", "Expression nested too deeply: more
// than 256 levels".
SqlResult<SqlExpression> parse_sql_expression(std::string_view text, bool query_form);

// Checks that every parameter of `condition` is below `count`, walking left before right;
// fails at the first that is not with "Parameter %<i> not found: only <count> parameters
// provided". The parameter texts themselves are read at evaluation time.
SqlResult<void> check_expression_parameters(const SqlCondition& condition, std::size_t count);

}  // namespace zorvane::dcps::topic::sql
