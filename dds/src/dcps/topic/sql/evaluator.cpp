#include "dcps/topic/sql/evaluator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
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
  if (const auto* i = std::get_if<__int128>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  return std::nullopt;
}

std::string type_name_text(const std::optional<std::string>& name) {
  return name ? *name : "unknown";
}

template <class T>
bool in_range(const T& v, const T& low, const T& high, bool negated) {
  return negated ? (v < low || high < v) : (!(v < low) && !(high < v));
}

bool in_float_range(double v, double low, double high, bool negated) {
  // Spelled out: with a NaN anywhere both forms are false.
  return negated ? (v < low || v > high) : (low <= v && v <= high);
}

// The result of one step of an evaluation. Steps answer this small value rather than a
// result that carries an error: the error of `Failed` is kept aside, in `error`, since it is
// met once per evaluation at most while answers are passed up at every step.
enum class Outcome : std::uint8_t { False, True, Failed };

Outcome answer(bool value) { return value ? Outcome::True : Outcome::False; }

Outcome failed(std::optional<DdsError>& error, DdsError e) {
  error.emplace(std::move(e));
  return Outcome::Failed;
}

Outcome failed(std::optional<DdsError>& error, std::string text) {
  return failed(error, DdsError::error(std::move(text)));
}

Outcome compare(const ComparisonOperator& op, const SqlValue& left, const SqlValue& right,
                std::optional<DdsError>& error) {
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
  if (std::holds_alternative<double>(left) || std::holds_alternative<double>(right)) {
    const auto a = as_float(left);
    const auto b = as_float(right);
    if (a && b) return answer(apply_float(op.kind, *a, *b));
  }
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

DdsResult<bool> result_of(Outcome outcome, std::optional<DdsError>& error) {
  if (outcome == Outcome::Failed) return tl::unexpected(std::move(*error));
  return outcome == Outcome::True;
}

// A comparison of a prepared filter with what is known of it before any sample: its operands
// (parameters already read), which of them are fields, and the error its parameters give.
struct PreparedComparison {
  const ComparisonOperator* op = nullptr;
  const SqlValue* left = nullptr;
  const SqlValue* right = nullptr;
  const std::string* left_field = nullptr;   // the field's name when the left operand is one
  const std::string* right_field = nullptr;  // the same for the right operand
  const DdsError* error = nullptr;           // when a parameter operand cannot be read
};

}  // namespace

// The predicates in evaluation order, each NOT, AND and OR after its operands.
struct PreparedFilter::Program {
  struct Step {
    enum class Kind : std::uint8_t { Comparison, Between, Not, And, Or };
    Kind kind = Kind::Comparison;
    std::size_t index = 0;  // into `comparisons` or `betweens`
  };

  SqlExpression expression;
  std::vector<std::string> parameters;
  std::vector<Step> steps;
  std::vector<PreparedComparison> comparisons;
  std::vector<const Predicate*> betweens;
  // Read once; a deque, so that the comparisons' pointers stay valid while it grows.
  std::deque<DdsResult<SqlValue>> parameter_values;
  std::size_t stack_depth = 0;
};

namespace {

// The state of one evaluation: where field answers come from, the parameters, and for a
// prepared filter what it knows of each comparison, met in evaluation order.
class Evaluation {
 public:
  Evaluation(const FieldAccess& fields, std::span<const std::string> parameters)
      : fields_(fields), parameters_(parameters) {}
  DdsResult<bool> result(Outcome outcome) { return result_of(outcome, error_); }

  Outcome condition(const SqlCondition& condition);
  // A comparison of a prepared filter, whose operands are known.
  Outcome prepared_comparison(const PreparedComparison& comparison);
  Outcome predicate(const Predicate& predicate) {
    if (const auto* comparison = std::get_if<Comparison>(&predicate.node)) {
      return this->comparison(*comparison);
    }
    return between(std::get<Between>(predicate.node), fields_, parameters_, error_);
  }

 private:
  Outcome comparison(const Comparison& comparison);
  // Asks which operands are fields, then compares.
  Outcome decide(const ComparisonOperator& op, const SqlValue& left, const SqlValue& right);
  // Compares, reading the operands that are fields (their names given; null for the others).
  // Inlined: it is most of a prepared comparison, the filter's hot path.
  [[gnu::always_inline]] inline Outcome compare_fields(const ComparisonOperator& op,
                                                       const SqlValue& left, const SqlValue& right,
                                                       const std::string* left_field,
                                                       const std::string* right_field);

  const FieldAccess& fields_;
  std::span<const std::string> parameters_;
  std::optional<DdsError> error_;
};

Outcome Evaluation::prepared_comparison(const PreparedComparison& c) {
  if (c.error != nullptr) return failed(error_, *c.error);
  return compare_fields(*c.op, *c.left, *c.right, c.left_field, c.right_field);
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
  auto left = comparison.left.resolve(parameters_);
  if (!left) return failed(error_, std::move(left.error()));
  auto right = comparison.right.resolve(parameters_);
  if (!right) return failed(error_, std::move(right.error()));
  return decide(comparison.op, *left, *right);
}

Outcome Evaluation::decide(const ComparisonOperator& op, const SqlValue& left,
                           const SqlValue& right) {
  // Which operands are fields: the left text is always asked first.
  const auto* left_text = std::get_if<std::string>(&left);
  const auto* right_text = std::get_if<std::string>(&right);
  const bool left_is_field = left_text != nullptr && fields_.has_field(*left_text);
  const bool right_is_field = right_text != nullptr && fields_.has_field(*right_text);
  return compare_fields(op, left, right, left_is_field ? left_text : nullptr,
                        right_is_field ? right_text : nullptr);
}

Outcome Evaluation::compare_fields(const ComparisonOperator& op, const SqlValue& left,
                                   const SqlValue& right, const std::string* left_field,
                                   const std::string* right_field) {
  if (left_field != nullptr) {
    auto left_value = fields_.value(*left_field);
    if (!left_value) return failed(error_, std::move(left_value.error()));
    if (right_field == nullptr) return compare(op, *left_value, right, error_);
    auto right_value = fields_.value(*right_field);
    if (!right_value) return failed(error_, std::move(right_value.error()));
    return compare(op, *left_value, *right_value, error_);
  }
  if (right_field != nullptr) {
    auto right_value = fields_.value(*right_field);
    if (!right_value) return failed(error_, std::move(right_value.error()));
    return compare(op, left, *right_value, error_);
  }
  return failed(error_, "Cannot compare parameters: left=" + left.debug_string() + ", right=" +
                            right.debug_string() + " - incompatible types or field not found");
}

Outcome Evaluation::condition(const SqlCondition& condition) {
  if (const auto* predicate = std::get_if<Predicate>(&condition.node)) {
    return this->predicate(*predicate);
  }
  if (const auto* group = std::get_if<SqlCondition::Parenthesized>(&condition.node)) {
    return this->condition(*group->inner);
  }
  if (const auto* negation = std::get_if<SqlCondition::Not>(&condition.node)) {
    const Outcome inner = this->condition(*negation->inner);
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
  for (std::size_t i = spine.links.size(); i-- > 0;) {
    const SqlCondition::Logical& link = *spine.links[i];
    const Outcome right = this->condition(*link.right);
    if (right == Outcome::Failed) return right;
    value = combine(link.op, value == Outcome::True, right);
  }
  return value;
}

// Builds the program of a prepared filter, walking the conditions in the order `Evaluation`
// meets them.
struct Preparation {
  using Program = PreparedFilter::Program;
  using Step = Program::Step;

  Program& program;
  const std::function<bool(std::string_view)>& has_field;
  std::size_t depth = 0;

  // The operand's value, with the parameter read; `error` is set when it cannot be.
  const SqlValue* operand(const SqlValue& written, const DdsError*& error) {
    if (!std::holds_alternative<Parameter>(written)) return &written;
    program.parameter_values.push_back(written.resolve(program.parameters));
    const DdsResult<SqlValue>& value = program.parameter_values.back();
    if (!value) {
      if (error == nullptr) error = &value.error();  // the left one is met first
      return &written;
    }
    return &*value;
  }

  const std::string* field_name(const SqlValue* value) {
    const auto* text = std::get_if<std::string>(value);
    return text != nullptr && has_field(*text) ? text : nullptr;
  }

  void push(Step::Kind kind, std::size_t index = 0) {
    program.steps.push_back(Step{kind, index});
    if (kind == Step::Kind::Comparison || kind == Step::Kind::Between) {
      program.stack_depth = std::max(program.stack_depth, ++depth);
    } else if (kind != Step::Kind::Not) {
      --depth;
    }
  }

  void walk(const SqlCondition& condition) {
    if (const auto* predicate = std::get_if<Predicate>(&condition.node)) {
      if (const auto* comparison = std::get_if<Comparison>(&predicate->node)) {
        PreparedComparison prepared;
        prepared.op = &comparison->op;
        prepared.left = operand(comparison->left, prepared.error);
        prepared.right = operand(comparison->right, prepared.error);
        prepared.left_field = field_name(prepared.left);
        prepared.right_field = field_name(prepared.right);
        program.comparisons.push_back(prepared);
        return push(Step::Kind::Comparison, program.comparisons.size() - 1);
      }
      program.betweens.push_back(predicate);
      return push(Step::Kind::Between, program.betweens.size() - 1);
    }
    if (const auto* group = std::get_if<SqlCondition::Parenthesized>(&condition.node)) {
      return walk(*group->inner);
    }
    if (const auto* negation = std::get_if<SqlCondition::Not>(&condition.node)) {
      walk(*negation->inner);
      return push(Step::Kind::Not);
    }
    const LeftSpine spine = left_spine(condition);
    walk(*spine.bottom);
    for (std::size_t i = spine.links.size(); i-- > 0;) {
      walk(*spine.links[i]->right);
      push(spine.links[i]->op == LogicalOperator::Or ? Step::Kind::Or : Step::Kind::And);
    }
  }
};

}  // namespace

DdsResult<bool> compare_values(const ComparisonOperator& op, const SqlValue& left,
                               const SqlValue& right) {
  std::optional<DdsError> error;
  return result_of(compare(op, left, right, error), error);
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
  if (condition == nullptr) return true;
  return evaluate_condition(*condition, fields, parameters);
}

PreparedFilter::PreparedFilter(SqlExpression expression, std::vector<std::string> parameters,
                               const std::function<bool(std::string_view)>& has_field) {
  auto program = std::make_shared<Program>();
  program->expression = std::move(expression);
  program->parameters = std::move(parameters);
  if (const SqlCondition* condition = program->expression.condition()) {
    Preparation{*program, has_field}.walk(*condition);
  }
  program_ = std::move(program);
}

const SqlExpression& PreparedFilter::expression() const { return program_->expression; }

std::span<const std::string> PreparedFilter::parameters() const { return program_->parameters; }

DdsResult<bool> evaluate_filter(const PreparedFilter& filter, const FieldAccess& fields) {
  const PreparedFilter::Program& program = *filter.program_;
  if (program.steps.empty()) return true;
  using Kind = PreparedFilter::Program::Step::Kind;
  Evaluation evaluation(fields, program.parameters);
  // The answers so far; a long chain needs two places, each nesting level at most two more.
  std::array<std::uint8_t, 32> near;
  std::vector<std::uint8_t> far;
  std::uint8_t* stack = near.data();
  if (program.stack_depth > near.size()) {
    far.resize(program.stack_depth);
    stack = far.data();
  }
  std::size_t top = 0;
  for (const PreparedFilter::Program::Step& step : program.steps) {
    switch (step.kind) {
      case Kind::Comparison:
      case Kind::Between: {
        const Outcome outcome =
            step.kind == Kind::Comparison
                ? evaluation.prepared_comparison(program.comparisons[step.index])
                : evaluation.predicate(*program.betweens[step.index]);
        if (outcome == Outcome::Failed) return evaluation.result(outcome);
        stack[top++] = outcome == Outcome::True ? 1 : 0;
        break;
      }
      case Kind::Not:
        stack[top - 1] ^= 1;
        break;
      case Kind::And:
        --top;
        stack[top - 1] &= stack[top];
        break;
      case Kind::Or:
        --top;
        stack[top - 1] |= stack[top];
        break;
    }
  }
  return stack[0] != 0;
}

}  // namespace zorvane::dcps::topic::sql
