/*
 * Turns a parsed expression back into one line of text, so that a test can compare a whole tree
 * with a string literal. The overload for SqlExpression picks the form and adds its prefix, then
 * hands conditions to the recursive overload for SqlCondition and topics to selection_text;
 * operands end up in operand_text. Absent parts of a query print as "-". The functions keep no
 * state, and they follow child pointers without a null check, so they expect complete trees as the
 * parser builds them.
 */
#pragma once

// A compact text of parsed expressions, for comparing trees in tests: operands that are texts
// or integers bare, others in their diagnostic form; AND/OR chains in (), parentheses as {},
// LIKE with its regular expression between slashes.

#include <string>
#include <string_view>

#include "dcps/topic/sql/ast.hpp"

namespace zorvane::dcps::topic::sql::test {

// `unit` written `n` times.
inline std::string repeated(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

inline std::string operand_text(const SqlValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (std::holds_alternative<__int128>(v)) {
    const std::string d = v.debug_string();  // IntegerValue(n)
    // Cuts the digits out of the diagnostic form: "IntegerValue(" is 13 characters and the closing
    // parenthesis one more. IntegerValue(42) has 16 characters, so 2 are taken from position 13.
    // This breaks if the diagnostic form changes.
    return d.substr(13, d.size() - 14);
  }
  // Floats, characters and parameters keep their tag, so the character 'c' prints as
  // CharValue('c') and cannot pass for the string c.
  return v.debug_string();
}

inline std::string tree_text(const SqlCondition& c) {
  if (const auto* l = std::get_if<SqlCondition::Logical>(&c.node)) {
    return "(" + tree_text(*l->left) + (l->op == LogicalOperator::Or ? " OR " : " AND ") +
           tree_text(*l->right) + ")";
  }
  if (const auto* n = std::get_if<SqlCondition::Not>(&c.node)) return "NOT " + tree_text(*n->inner);
  if (const auto* p = std::get_if<SqlCondition::Parenthesized>(&c.node)) {
    return "{" + tree_text(*p->inner) + "}";
  }
  // Whatever is left must be a predicate; std::get throws on a node kind that has no branch above.
  const auto& predicate = std::get<Predicate>(c.node);
  if (const auto* b = std::get_if<Predicate::Between>(&predicate.node)) {
    return b->field + (b->negated ? " NOT BETWEEN " : " BETWEEN ") + operand_text(b->low) +
           " AND " + operand_text(b->high);
  }
  const auto& cmp = std::get<Predicate::Comparison>(predicate.node);
  // Indexed by the numeric value of the operator kind, so the order must follow the enum's
  // declaration; LIKE, for instance, must have the value 6.
  static const char* const kOps[] = {"=", ">", ">=", "<", "<=", "<>", "LIKE"};
  std::string out = operand_text(cmp.left) + " " + kOps[static_cast<int>(cmp.op.kind)] + " " +
                    operand_text(cmp.right);
  if (cmp.op.kind == ComparisonOperator::Kind::Like) out += " /" + cmp.op.pattern.regex() + "/";
  return out;
}

inline std::string selection_text(const Selection& s) {
  // The end of the chain: `right` is followed only when `join` is set. Joins nest to the right, so
  // each call prints one topic and its join word before the rest.
  if (!s.join) return s.topic;
  // Indexed by the join kind, in the order in which the enum declares its values.
  static const char* const kJoins[] = {" NATURAL JOIN ", " NATURAL INNER JOIN ",
                                       " INNER NATURAL JOIN "};
  return s.topic + kJoins[static_cast<int>(*s.join)] + selection_text(*s.right);
}

inline std::string tree_text(const SqlExpression& e) {
  if (const auto* f = std::get_if<SqlExpression::FilterExpression>(&e.form)) {
    return "filter: " + tree_text(f->condition);
  }
  if (const auto* q = std::get_if<SqlExpression::QueryExpression>(&e.form)) {
    std::string out = "query: " + (q->condition ? tree_text(*q->condition) : "-") + " order by ";
    if (!q->order_by) return out + "-";
    std::string list;
    for (const std::string& f : *q->order_by) list += (list.empty() ? "" : ", ") + f;
    return out + "[" + list + "]";
  }
  const auto& t = std::get<SqlExpression::TopicExpression>(e.form);
  // No aggregation means that every field was selected, which prints as a bare star without
  // brackets.
  std::string fields = "*";
  if (t.aggregation) {
    fields.clear();
    for (const SubjectFieldSpec& s : *t.aggregation) {
      if (!fields.empty()) fields += ", ";
      fields += s.name;
      if (s.kind == SubjectFieldSpec::Kind::FieldAsAlias) fields += " AS " + s.alias;
      if (s.kind == SubjectFieldSpec::Kind::FieldAlias) fields += " " + s.alias;
    }
    fields = "[" + fields + "]";
  }
  std::string out = "select " + fields + " from " + selection_text(t.selection);
  if (t.where_clause) out += " where " + tree_text(*t.where_clause);
  return out;
}

}  // namespace zorvane::dcps::topic::sql::test
