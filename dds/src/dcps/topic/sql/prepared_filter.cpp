/*
 * Flattens the condition tree of a filter expression into a postfix program and runs that program
 * against a sample. Construction walks the tree once, reading the parameters and asking which
 * operands name fields, and appends steps that index into the lists of comparisons and betweens.
 * Evaluation plays the steps in order over a stack of 0/1 answers and stops at the first failure.
 * The lists hold pointers into the expression and parameter values of the same program, so it is
 * filled in place on the heap and shared as const afterwards.
 */
#include "dcps/topic/sql/prepared_filter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "dcps/topic/sql/evaluation_internal.hpp"

namespace zorvane::dcps::topic::sql {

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
  std::deque<infrastructure::DdsResult<SqlValue>> parameter_values;
  // Most answers held at once, found by `push`; evaluation sizes its stack from it.
  std::size_t stack_depth = 0;
};

namespace {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::Parameter;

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
    // A failed read does not end the preparation: the comparison carries the error, and the
    // written operand keeps the returned pointer non-null.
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

  // Tracks the height the stack will have at evaluation: `a AND b` goes 1, 2, then back to 1, so
  // `stack_depth` becomes 2. NOT replaces the top answer and leaves the height alone.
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
      if (const auto* comparison = std::get_if<Predicate::Comparison>(&predicate->node)) {
        PreparedComparison prepared;
        prepared.op = &comparison->op;
        prepared.left = operand(comparison->left, prepared.error);
        prepared.right = operand(comparison->right, prepared.error);
        // The resolved operand is tested, so a parameter whose text names a field counts as that
        // field.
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
    // The last link is the one nearest the bottom, hence the backward loop: `a AND b OR c` becomes
    // a, b, AND, c, OR. A long left chain costs turns of this loop, not nested calls of `walk`.
    const LeftSpine spine = left_spine(condition);
    walk(*spine.bottom);
    for (std::size_t i = spine.links.size(); i-- > 0;) {
      walk(*spine.links[i]->right);
      push(spine.links[i]->op == LogicalOperator::Or ? Step::Kind::Or : Step::Kind::And);
    }
  }
};

}  // namespace

PreparedFilter::PreparedFilter(SqlExpression expression, std::vector<std::string> parameters,
                               const std::function<bool(std::string_view)>& has_field) {
  auto program = std::make_shared<Program>();
  program->expression = std::move(expression);
  program->parameters = std::move(parameters);
  // The expression and parameters are already in their final place here, because the walk stores
  // pointers into them. Without a condition no steps are added.
  if (const SqlCondition* condition = program->expression.condition()) {
    Preparation{*program, has_field}.walk(*condition);
  }
  program_ = std::move(program);
}

const SqlExpression& PreparedFilter::expression() const { return program_->expression; }

std::span<const std::string> PreparedFilter::parameters() const { return program_->parameters; }

DdsResult<bool> evaluate_filter(const PreparedFilter& filter, const FieldAccess& fields) {
  const PreparedFilter::Program& program = *filter.program_;
  // A filter without a condition accepts the sample.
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
        // There is no short circuit: in `a OR b` a failure of `b` fails the filter even when `a`
        // is true.
        const Outcome outcome =
            step.kind == Kind::Comparison
                ? evaluation.prepared_comparison(program.comparisons[step.index])
                : evaluation.predicate(*program.betweens[step.index]);
        if (outcome == Outcome::Failed) return evaluation.result(outcome);
        stack[top++] = outcome == Outcome::True ? 1 : 0;
        break;
      }
      case Kind::Not:
        // Flips the answer, which works because places hold exactly 0 or 1.
        stack[top - 1] ^= 1;
        break;
      case Kind::And:
        // Pops the right answer and folds it into the left one below: 1, 0 becomes 0.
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
