#include "dcps/topic/sql/evaluator.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace zorvane::dcps::topic::sql {

namespace {

using infrastructure::CharValue;
using infrastructure::DdsResult;
using infrastructure::EnumeratedValue;
using infrastructure::fail_with;
using infrastructure::Parameter;
using Kind = ComparisonOperator::Kind;
using Between = Predicate::Between;
using Comparison = Predicate::Comparison;

// Two floats closer than this are equal.
constexpr double kFloatTolerance = 2.220446049250313e-16;

std::string_view operator_word(Kind kind) {
  switch (kind) {
    case Kind::Equal:
      return "EQUAL";
    case Kind::Greater:
      return "GREATER";
    case Kind::GreaterEqual:
      return "GREATER EQUAL";
    case Kind::Less:
      return "LESS";
    case Kind::LessEqual:
      return "LESS EQUAL";
    case Kind::NotEqual:
      return "NOT EQUAL";
    case Kind::Like:
      break;
  }
  return "LIKE";
}

template <class T>
bool apply(Kind kind, const T& a, const T& b) {
  switch (kind) {
    case Kind::Equal:
      return a == b;
    case Kind::Greater:
      return b < a;
    case Kind::GreaterEqual:
      return !(a < b);
    case Kind::Less:
      return a < b;
    case Kind::LessEqual:
      return !(b < a);
    case Kind::NotEqual:
      return !(a == b);
    case Kind::Like:
      break;
  }
  return false;
}

bool apply_float(Kind kind, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  switch (kind) {
    case Kind::Equal:
      return std::fabs(a - b) < kFloatTolerance;
    case Kind::NotEqual:
      return std::fabs(a - b) >= kFloatTolerance;
    case Kind::Greater:
      return a > b;
    case Kind::GreaterEqual:
      return a >= b;
    case Kind::Less:
      return a < b;
    case Kind::LessEqual:
      return a <= b;
    case Kind::Like:
      break;
  }
  return false;
}

// The value as a float when it is a number.
std::optional<double> as_float(const SqlValue& v) {
  if (const auto* i = std::get_if<__int128>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

std::string type_name_text(const std::optional<std::string>& name) {
  return name ? *name : "unknown";
}

// The operand as the evaluation sees it: the tree's own value, or the value of a parameter
// text, kept in `holder`.
DdsResult<const SqlValue*> resolve_operand(const SqlValue& operand,
                                           std::span<const std::string> parameters,
                                           std::optional<SqlValue>& holder) {
  if (!std::holds_alternative<Parameter>(operand)) return &operand;
  auto value = operand.resolve(parameters);
  if (!value) return tl::unexpected(std::move(value.error()));
  holder = std::move(*value);
  return &*holder;
}

template <class T>
bool in_range(const T& v, const T& low, const T& high, bool negated) {
  return negated ? (v < low || high < v) : (!(v < low) && !(high < v));
}

bool in_float_range(double v, double low, double high, bool negated) {
  // Spelled out: with a NaN anywhere both forms are false.
  return negated ? (v < low || v > high) : (low <= v && v <= high);
}

DdsResult<bool> evaluate_between(const Between& between, const FieldAccess& fields,
                                 std::span<const std::string> parameters) {
  auto field = fields.value(between.field);
  if (!field) return tl::unexpected(std::move(field.error()));
  const SqlValue& v = *field;
  const SqlValue& low = between.low;
  const SqlValue& high = between.high;
  const bool negated = between.negated;
  const std::string_view form = negated ? "NOT BETWEEN" : "BETWEEN";

  if (const auto* i = std::get_if<__int128>(&v)) {
    const auto* lo = std::get_if<__int128>(&low);
    const auto* hi = std::get_if<__int128>(&high);
    if (lo != nullptr && hi != nullptr) return in_range(*i, *lo, *hi, negated);
  }
  if (std::holds_alternative<__int128>(v) || std::holds_alternative<double>(v)) {
    const auto lo = as_float(low);
    const auto hi = as_float(high);
    if (lo && hi) return in_float_range(*as_float(v), *lo, *hi, negated);
  }
  if (const auto* c = std::get_if<CharValue>(&v)) {
    const auto* lo = std::get_if<CharValue>(&low);
    const auto* hi = std::get_if<CharValue>(&high);
    if (lo != nullptr && hi != nullptr) return in_range(c->value, lo->value, hi->value, negated);
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    const auto* lo = std::get_if<std::string>(&low);
    const auto* hi = std::get_if<std::string>(&high);
    if (lo != nullptr && hi != nullptr) return in_range(*s, *lo, *hi, negated);
  }
  if (const auto* e = std::get_if<EnumeratedValue>(&v)) {
    const auto* lo = std::get_if<EnumeratedValue>(&low);
    const auto* hi = std::get_if<EnumeratedValue>(&high);
    if (lo != nullptr && hi != nullptr) {
      if (lo->type_name != e->type_name || hi->type_name != e->type_name) {
        return fail_with("Enum type mismatch in " + std::string(form) + " for field '" +
                         between.field + "': range types '" + type_name_text(lo->type_name) +
                         "' and '" + type_name_text(hi->type_name) +
                         "' don't match field enum type '" + type_name_text(e->type_name) + "'");
      }
      return in_range(e->value, lo->value, hi->value, negated);
    }
  }
  if (std::holds_alternative<Parameter>(low) && std::holds_alternative<Parameter>(high)) {
    auto lo = low.resolve(parameters);
    if (!lo) return tl::unexpected(std::move(lo.error()));
    auto hi = high.resolve(parameters);
    if (!hi) return tl::unexpected(std::move(hi.error()));
    // Resolved values are never parameters: this goes one level down at most.
    return evaluate_between(Between{between.field, negated, std::move(*lo), std::move(*hi)}, fields,
                            parameters);
  }
  return fail_with("Type mismatch in " + std::string(form) + " for field '" + between.field +
                   "': field type " + v.debug_string() + " doesn't match range types " +
                   low.debug_string() + " and " + high.debug_string());
}

DdsResult<bool> evaluate_comparison(const Comparison& comparison, const FieldAccess& fields,
                                    std::span<const std::string> parameters) {
  std::optional<SqlValue> left_holder;
  std::optional<SqlValue> right_holder;
  auto left = resolve_operand(comparison.left, parameters, left_holder);
  if (!left) return tl::unexpected(std::move(left.error()));
  auto right = resolve_operand(comparison.right, parameters, right_holder);
  if (!right) return tl::unexpected(std::move(right.error()));

  // Which operands are fields: the left text is always asked first, the right one only when
  // the answer can still matter.
  const auto* left_text = std::get_if<std::string>(*left);
  const auto* right_text = std::get_if<std::string>(*right);
  const bool left_is_field = left_text != nullptr && fields.has_field(*left_text);
  const bool right_is_field = right_text != nullptr && fields.has_field(*right_text);
  if (!left_is_field && !right_is_field) {
    return fail_with("Cannot compare parameters: left=" + (*left)->debug_string() + ", right=" +
                     (*right)->debug_string() + " - incompatible types or field not found");
  }
  std::optional<SqlValue> left_field;
  std::optional<SqlValue> right_field;
  if (left_is_field) {
    auto value = fields.value(*left_text);
    if (!value) return tl::unexpected(std::move(value.error()));
    left_field = std::move(*value);
  }
  if (right_is_field) {
    auto value = fields.value(*right_text);
    if (!value) return tl::unexpected(std::move(value.error()));
    right_field = std::move(*value);
  }
  return compare_values(comparison.op, left_field ? *left_field : **left,
                        right_field ? *right_field : **right);
}

}  // namespace

DdsResult<bool> compare_values(const ComparisonOperator& op, const SqlValue& left,
                               const SqlValue& right) {
  if (op.kind == Kind::Like) {
    const auto* text = std::get_if<std::string>(&left);
    if (text == nullptr || !std::holds_alternative<std::string>(right)) {
      return fail_with("LIKE operator requires string operands, got " + left.debug_string() +
                       " and " + right.debug_string());
    }
    return op.pattern.matches(*text);
  }
  if (const auto* a = std::get_if<__int128>(&left)) {
    if (const auto* b = std::get_if<__int128>(&right)) return apply(op.kind, *a, *b);
  }
  if (std::holds_alternative<double>(left) || std::holds_alternative<double>(right)) {
    const auto a = as_float(left);
    const auto b = as_float(right);
    if (a && b) return apply_float(op.kind, *a, *b);
  }
  if (const auto* a = std::get_if<CharValue>(&left)) {
    if (const auto* b = std::get_if<CharValue>(&right)) return apply(op.kind, a->value, b->value);
  }
  if (const auto* a = std::get_if<std::string>(&left)) {
    if (const auto* b = std::get_if<std::string>(&right)) return apply(op.kind, *a, *b);
  }
  if (const auto* a = std::get_if<EnumeratedValue>(&left)) {
    if (const auto* b = std::get_if<EnumeratedValue>(&right)) {
      if (a->type_name != b->type_name) {
        // Values of different enumerations are never equal, and have no order.
        if (op.kind == Kind::NotEqual) return true;
        return fail_with("Cannot compare enum types: '" + type_name_text(a->type_name) + "' and '" +
                         type_name_text(b->type_name) + "' are different enum types");
      }
      return apply(op.kind, a->value, b->value);
    }
  }
  return fail_with("Cannot compare " + left.debug_string() + " and " + right.debug_string() +
                   " with " + std::string(operator_word(op.kind)) +
                   " operator: incompatible types");
}

DdsResult<bool> evaluate_predicate(const Predicate& predicate, const FieldAccess& fields,
                                   std::span<const std::string> parameters) {
  if (const auto* comparison = std::get_if<Comparison>(&predicate.node)) {
    return evaluate_comparison(*comparison, fields, parameters);
  }
  return evaluate_between(std::get<Between>(predicate.node), fields, parameters);
}

DdsResult<bool> evaluate_condition(const SqlCondition& condition, const FieldAccess& fields,
                                   std::span<const std::string> parameters) {
  if (const auto* predicate = std::get_if<Predicate>(&condition.node)) {
    return evaluate_predicate(*predicate, fields, parameters);
  }
  if (const auto* group = std::get_if<SqlCondition::Parenthesized>(&condition.node)) {
    return evaluate_condition(*group->inner, fields, parameters);
  }
  if (const auto* negation = std::get_if<SqlCondition::Not>(&condition.node)) {
    auto inner = evaluate_condition(*negation->inner, fields, parameters);
    if (!inner) return inner;
    return !*inner;
  }
  // An AND/OR chain, walked along its left spine without recursing once per link; no link is
  // skipped, whatever the result so far.
  const LeftSpine spine = left_spine(condition);
  auto result = evaluate_condition(*spine.bottom, fields, parameters);
  if (!result) return result;
  bool value = *result;
  for (std::size_t i = spine.links.size(); i-- > 0;) {
    const SqlCondition::Logical& link = *spine.links[i];
    auto right = evaluate_condition(*link.right, fields, parameters);
    if (!right) return right;
    value = link.op == LogicalOperator::Or ? (value || *right) : (value && *right);
  }
  return value;
}

DdsResult<bool> evaluate_filter(const SqlExpression& expression, const FieldAccess& fields,
                                std::span<const std::string> parameters) {
  const SqlCondition* condition = expression.condition();
  if (condition == nullptr) return true;
  return evaluate_condition(*condition, fields, parameters);
}

}  // namespace zorvane::dcps::topic::sql
