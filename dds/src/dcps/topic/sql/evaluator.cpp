/*
 * Decides whether one sample meets a parsed filter condition. The evaluate functions make an
 * Evaluation for the call, whose condition() descends the tree to its predicates; a comparison
 * gets its parameters resolved and its fields read before compare_operands, while a range goes to
 * between. Steps pass up an Outcome, and a step that fails first stores its error in an optional
 * they share. At the end result_of joins the two into a DdsResult, so Failed must not be returned
 * without a stored error.
 */
#include "dcps/topic/sql/evaluator.hpp"

#include "dcps/topic/sql/evaluation_internal.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace zorvane::dcps::topic::sql {

namespace {

using infrastructure::CharValue;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::EnumeratedValue;
using infrastructure::fail_with;
using infrastructure::Parameter;
using OperatorKind = ComparisonOperator::Kind;
using Between = Predicate::Between;
using Comparison = Predicate::Comparison;

// Two floats closer than this are equal.
constexpr double kFloatTolerance = 2.220446049250313e-16;

std::string_view operator_word(OperatorKind kind) {
  switch (kind) {
    case OperatorKind::Equal:
      return "EQUAL";
    case OperatorKind::Greater:
      return "GREATER";
    case OperatorKind::GreaterEqual:
      return "GREATER EQUAL";
    case OperatorKind::Less:
      return "LESS";
    case OperatorKind::LessEqual:
      return "LESS EQUAL";
    case OperatorKind::NotEqual:
      return "NOT EQUAL";
    case OperatorKind::Like:
      break;
  }
  return "LIKE";
}

// Builds the operators from == and < alone: for 3 and 5, GreaterEqual is !(3 < 5), which is false.
// Such complements hold only for totally ordered types, so floats, where NaN breaks this, go to
// apply_float.
template <class T>
bool apply(OperatorKind kind, const T& a, const T& b) {
  switch (kind) {
    case OperatorKind::Equal:
      return a == b;
    case OperatorKind::Greater:
      return b < a;
    case OperatorKind::GreaterEqual:
      return !(a < b);
    case OperatorKind::Less:
      return a < b;
    case OperatorKind::LessEqual:
      return !(b < a);
    case OperatorKind::NotEqual:
      return !(a == b);
    case OperatorKind::Like:
      break;
  }
  return false;
}

// Equality has a tolerance but the orderings are exact. For 0.1 + 0.2 against 0.3 the difference
// is about 5.6e-17, so Equal holds and Greater holds as well.
bool apply_float(OperatorKind kind, double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  switch (kind) {
    case OperatorKind::Equal:
      return std::fabs(a - b) < kFloatTolerance;
    case OperatorKind::NotEqual:
      return std::fabs(a - b) >= kFloatTolerance;
    case OperatorKind::Greater:
      return a > b;
    case OperatorKind::GreaterEqual:
      return a >= b;
    case OperatorKind::Less:
      return a < b;
    case OperatorKind::LessEqual:
      return a <= b;
    case OperatorKind::Like:
      break;
  }
  return false;
}

// The value as a float when it is a number.
std::optional<double> as_float(const SqlValue& v) {
  // A double has 53 significant bits, so 9007199254740993 becomes 9007199254740992. Callers
  // therefore try integers against integers first.
  if (const auto* i = std::get_if<__int128>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

std::string type_name_text(const std::optional<std::string>& name) {
  return name ? *name : "unknown";
}

// Both bounds belong to the range, and the negated form is its complement: 5 in 1..5 is true,
// negated false. With reversed bounds such as 10..1 nothing is inside, and the negated form is
// true for every value.
template <class T>
bool in_range(const T& v, const T& low, const T& high, bool negated) {
  return negated ? (v < low || high < v) : (!(v < low) && !(high < v));
}

bool in_float_range(double v, double low, double high, bool negated) {
  // Spelled out: with a NaN anywhere both forms are false.
  return negated ? (v < low || v > high) : (low <= v && v <= high);
}

Outcome answer(bool value) { return value ? Outcome::True : Outcome::False; }

Outcome failed(std::optional<DdsError>& error, DdsError e) {
  error.emplace(std::move(e));
  return Outcome::Failed;
}

Outcome failed(std::optional<DdsError>& error, std::string text) {
  return failed(error, DdsError::error(std::move(text)));
}

// Tests a field against a range. The field is read first, so its error is reported before one from
// the bounds. A branch answers only when the value and both bounds have types it can compare;
// otherwise control falls on, at last to the type mismatch.
Outcome between(const Between& between, const FieldAccess& fields,
                std::span<const std::string> parameters, std::optional<DdsError>& error) {
  auto field = fields.value(between.field);
  if (!field) return failed(error, std::move(field.error()));
  const SqlValue& v = *field;
  const SqlValue& low = between.low;
  const SqlValue& high = between.high;
  const bool negated = between.negated;
  const std::string_view form = negated ? "NOT BETWEEN" : "BETWEEN";

  if (const auto* i = std::get_if<__int128>(&v)) {
    const auto* lo = std::get_if<__int128>(&low);
    const auto* hi = std::get_if<__int128>(&high);
    if (lo != nullptr && hi != nullptr) return answer(in_range(*i, *lo, *hi, negated));
  }
  // Integers come here too when a bound is not an integer: 5 between 1 and 5.5 becomes 1.0 <= 5.0
  // <= 5.5, which is true. A bound that is no number leaves as_float empty, and the range falls
  // through.
  if (std::holds_alternative<__int128>(v) || std::holds_alternative<double>(v)) {
    const auto lo = as_float(low);
    const auto hi = as_float(high);
    if (lo && hi) return answer(in_float_range(*as_float(v), *lo, *hi, negated));
  }
  if (const auto* c = std::get_if<CharValue>(&v)) {
    const auto* lo = std::get_if<CharValue>(&low);
    const auto* hi = std::get_if<CharValue>(&high);
    if (lo != nullptr && hi != nullptr) {
      return answer(in_range(c->value, lo->value, hi->value, negated));
    }
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    const auto* lo = std::get_if<std::string>(&low);
    const auto* hi = std::get_if<std::string>(&high);
    if (lo != nullptr && hi != nullptr) return answer(in_range(*s, *lo, *hi, negated));
  }
  if (const auto* e = std::get_if<EnumeratedValue>(&v)) {
    const auto* lo = std::get_if<EnumeratedValue>(&low);
    const auto* hi = std::get_if<EnumeratedValue>(&high);
    if (lo != nullptr && hi != nullptr) {
      // All three type names must agree before values are compared. Differing names fail for NOT
      // BETWEEN too, whereas compare_operands answers true to NotEqual on different types.
      if (lo->type_name != e->type_name || hi->type_name != e->type_name) {
        return failed(error, "Enum type mismatch in " + std::string(form) + " for field '" +
                                 between.field + "': range types '" +
                                 type_name_text(lo->type_name) + "' and '" +
                                 type_name_text(hi->type_name) + "' don't match field enum type '" +
                                 type_name_text(e->type_name) + "'");
      }
      return answer(in_range(e->value, lo->value, hi->value, negated));
    }
  }
  // An unresolved parameter matches no branch above. Both bounds are resolved here, the low one
  // first, and the range is tested again with their values, which reads the field a second time.
  if (std::holds_alternative<Parameter>(low) && std::holds_alternative<Parameter>(high)) {
    auto lo = low.resolve(parameters);
    if (!lo) return failed(error, std::move(lo.error()));
    auto hi = high.resolve(parameters);
    if (!hi) return failed(error, std::move(hi.error()));
    // Resolved values are never parameters: this goes one level down at most.
    return sql::between(Between{between.field, negated, std::move(*lo), std::move(*hi)}, fields,
                        parameters, error);
  }
  return failed(error, "Type mismatch in " + std::string(form) + " for field '" + between.field +
                           "': field type " + v.debug_string() + " doesn't match range types " +
                           low.debug_string() + " and " + high.debug_string());
}

// Needs a stored error when the outcome is Failed, as it is dereferenced without a check. The
// error is moved out, so a failure can be turned into a result only once.
DdsResult<bool> result_of(Outcome outcome, std::optional<DdsError>& error) {
  if (outcome == Outcome::Failed) return tl::unexpected(std::move(*error));
  return outcome == Outcome::True;
}

}  // namespace

Outcome compare_operands(const ComparisonOperator& op, const SqlValue& left, const SqlValue& right,
                         std::optional<DdsError>& error) {
  // LIKE is handled first because apply and apply_float answer false to it. Only the type of the
  // right operand is checked; the match uses the pattern held in op.
  if (op.kind == OperatorKind::Like) {
    const auto* text = std::get_if<std::string>(&left);
    if (text == nullptr || !std::holds_alternative<std::string>(right)) {
      return failed(error, "LIKE operator requires string operands, got " + left.debug_string() +
                               " and " + right.debug_string());
    }
    return answer(op.pattern.matches(*text));
  }
  if (const auto* a = std::get_if<__int128>(&left)) {
    if (const auto* b = std::get_if<__int128>(&right)) return answer(apply(op.kind, *a, *b));
  }
  // One double is enough for a float comparison: integer 3 against 3.0 becomes 3.0 against 3.0. If
  // the other side is not a number, the pair ends at the incompatible types error.
  if (std::holds_alternative<double>(left) || std::holds_alternative<double>(right)) {
    const auto a = as_float(left);
    const auto b = as_float(right);
    if (a && b) return answer(apply_float(op.kind, *a, *b));
  }
  // A character against a text matches neither this branch nor the next, so the pair fails instead
  // of being converted.
  if (const auto* a = std::get_if<CharValue>(&left)) {
    if (const auto* b = std::get_if<CharValue>(&right)) {
      return answer(apply(op.kind, a->value, b->value));
    }
  }
  if (const auto* a = std::get_if<std::string>(&left)) {
    if (const auto* b = std::get_if<std::string>(&right)) return answer(apply(op.kind, *a, *b));
  }
  if (const auto* a = std::get_if<EnumeratedValue>(&left)) {
    if (const auto* b = std::get_if<EnumeratedValue>(&right)) {
      if (a->type_name != b->type_name) {
        // Values of different enumerations are never equal, and have no order.
        if (op.kind == OperatorKind::NotEqual) return Outcome::True;
        return failed(error, "Cannot compare enum types: '" + type_name_text(a->type_name) +
                                 "' and '" + type_name_text(b->type_name) +
                                 "' are different enum types");
      }
      return answer(apply(op.kind, a->value, b->value));
    }
  }
  return failed(error, "Cannot compare " + left.debug_string() + " and " + right.debug_string() +
                           " with " + std::string(operator_word(op.kind)) +
                           " operator: incompatible types");
}

DdsResult<bool> Evaluation::result(Outcome outcome) { return result_of(outcome, error_); }

Outcome Evaluation::predicate(const Predicate& predicate) {
  if (const auto* comparison = std::get_if<Comparison>(&predicate.node)) {
    return this->comparison(*comparison);
  }
  return between(std::get<Between>(predicate.node), fields_, parameters_, error_);
}

Outcome Evaluation::comparison(const Comparison& comparison) {
  // Parameters are read anew at each evaluation, left first; other operands are used as
  // written. The values of parameters are held only where there are parameters: a value made
  // at every call, even unused, costs more than the rest of a simple comparison.
  const bool left_is_parameter = std::holds_alternative<Parameter>(comparison.left);
  const bool right_is_parameter = std::holds_alternative<Parameter>(comparison.right);
  if (!left_is_parameter && !right_is_parameter) {
    return decide(comparison.op, comparison.left, comparison.right);
  }
  // These locals own the resolved values, which decide takes by reference. A failing left
  // parameter returns before the right one is resolved.
  auto left = comparison.left.resolve(parameters_);
  if (!left) return fail(std::move(left.error()));
  auto right = comparison.right.resolve(parameters_);
  if (!right) return fail(std::move(right.error()));
  return decide(comparison.op, *left, *right);
}

Outcome Evaluation::decide(const ComparisonOperator& op, const SqlValue& left,
                           const SqlValue& right) {
  // Which operands are fields: the left text is always asked first.
  const auto* left_text = std::get_if<std::string>(&left);
  const auto* right_text = std::get_if<std::string>(&right);
  // The operands are already resolved, so a parameter that yields a text naming a field is read as
  // that field. In color = 'RED', with a field color and none called RED, the left is read from
  // the sample and the right stays plain text.
  const bool left_is_field = left_text != nullptr && fields_.has_field(*left_text);
  const bool right_is_field = right_text != nullptr && fields_.has_field(*right_text);
  return compare_fields(op, left, right, left_is_field ? left_text : nullptr,
                        right_is_field ? right_text : nullptr);
}

// Reached whenever no operand names a field, even if the values could be compared: 1 = 1 is an
// error here, not true.
Outcome Evaluation::no_field(const SqlValue& left, const SqlValue& right) {
  return fail(DdsError::error("Cannot compare parameters: left=" + left.debug_string() +
                              ", right=" + right.debug_string() +
                              " - incompatible types or field not found"));
}

// Recurses into groups, negations and the right sides of links. Every Failed must be returned
// before an outcome is used as a boolean, since testing it against True would read it as false.
Outcome Evaluation::condition(const SqlCondition& condition) {
  if (const auto* predicate = std::get_if<Predicate>(&condition.node)) {
    return this->predicate(*predicate);
  }
  if (const auto* group = std::get_if<SqlCondition::Parenthesized>(&condition.node)) {
    return this->condition(*group->inner);
  }
  if (const auto* negation = std::get_if<SqlCondition::Not>(&condition.node)) {
    const Outcome inner = this->condition(*negation->inner);
    // Negated below, a failure would come out as False and its error would be lost.
    if (inner == Outcome::Failed) return inner;
    return answer(inner == Outcome::False);
  }
  // An AND/OR chain; no link is skipped, whatever the result so far. Its left spine is walked
  // without recursing once per link.
  auto combine = [](LogicalOperator op, bool left, Outcome right) {
    return answer(op == LogicalOperator::Or ? (left || right == Outcome::True)
                                            : (left && right == Outcome::True));
  };
  const auto& top = std::get<SqlCondition::Logical>(condition.node);
  // With a single link there is no chain to walk, so both sides are evaluated directly and
  // left_spine is not called.
  if (!std::holds_alternative<SqlCondition::Logical>(top.left->node)) {
    const Outcome left = this->condition(*top.left);
    if (left == Outcome::Failed) return left;
    const Outcome right = this->condition(*top.right);
    if (right == Outcome::Failed) return right;
    return combine(top.op, left == Outcome::True, right);
  }
  const LeftSpine spine = left_spine(condition);
  Outcome value = this->condition(*spine.bottom);
  if (value == Outcome::Failed) return value;
  // Links are taken from the last to the first, which is innermost to outermost. For a AND b AND c
  // with only c false, value starts as a, true, stays true after b and becomes false after c.
  for (std::size_t i = spine.links.size(); i-- > 0;) {
    const SqlCondition::Logical& link = *spine.links[i];
    const Outcome right = this->condition(*link.right);
    if (right == Outcome::Failed) return right;
    value = combine(link.op, value == Outcome::True, right);
  }
  return value;
}

// Works without fields or parameters, so a text operand is plain text here and is not looked up as
// a field name.
DdsResult<bool> compare_values(const ComparisonOperator& op, const SqlValue& left,
                               const SqlValue& right) {
  std::optional<DdsError> error;
  return result_of(compare_operands(op, left, right, error), error);
}

DdsResult<bool> evaluate_predicate(const Predicate& predicate, const FieldAccess& fields,
                                   std::span<const std::string> parameters) {
  Evaluation evaluation(fields, parameters);
  return evaluation.result(evaluation.predicate(predicate));
}

DdsResult<bool> evaluate_condition(const SqlCondition& condition, const FieldAccess& fields,
                                   std::span<const std::string> parameters) {
  Evaluation evaluation(fields, parameters);
  return evaluation.result(evaluation.condition(condition));
}

DdsResult<bool> evaluate_filter(const SqlExpression& expression, const FieldAccess& fields,
                                std::span<const std::string> parameters) {
  const SqlCondition* condition = expression.condition();
  // Returns before any field or parameter is touched, so a bad parameter cannot make such a filter
  // fail.
  if (condition == nullptr) return true;
  return evaluate_condition(*condition, fields, parameters);
}

}  // namespace zorvane::dcps::topic::sql
