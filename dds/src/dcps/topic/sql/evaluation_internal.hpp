#pragma once

// The evaluation of conditions, shared by the plain evaluation and prepared filters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "dcps/topic/sql/ast.hpp"
#include "dcps/topic/sql/evaluator.hpp"
#include "infrastructure/error.hpp"

namespace zorvane::dcps::topic::sql {

// The result of one step of an evaluation. Steps answer this small value rather than a
// result that carries an error: the error of `Failed` is kept aside, in `error`, since it is
// met once per evaluation at most while answers are passed up at every step.
enum class Outcome : std::uint8_t { False, True, Failed };

// A comparison of a prepared filter with what is known of it before any sample: its operands
// (parameters already read), which of them are fields, and the error its parameters give.
struct PreparedComparison {
  const ComparisonOperator* op = nullptr;
  const SqlValue* left = nullptr;
  const SqlValue* right = nullptr;
  const std::string* left_field = nullptr;          // the field's name when the left operand is one
  const std::string* right_field = nullptr;         // the same for the right operand
  const infrastructure::DdsError* error = nullptr;  // when a parameter operand cannot be read
};

// The state of one evaluation: where field answers come from, the parameters, and for a
// prepared filter what it knows of each comparison, met in evaluation order.
// Compares two values as `compare_values` does; on failure the error is put in `error`.
Outcome compare_operands(const ComparisonOperator& op, const SqlValue& left, const SqlValue& right,
                         std::optional<infrastructure::DdsError>& error);

class Evaluation {
 public:
  Evaluation(const FieldAccess& fields, std::span<const std::string> parameters)
      : fields_(fields), parameters_(parameters) {}
  // The evaluation's answer: the outcome, or the error of a failure.
  infrastructure::DdsResult<bool> result(Outcome outcome);

  Outcome condition(const SqlCondition& condition);
  Outcome predicate(const Predicate& predicate);
  // A comparison of a prepared filter, whose operands are known. Always inlined, with what it
  // calls here, into the prepared filter's loop: it is the filter's hot path.
  [[gnu::always_inline]] Outcome prepared_comparison(const PreparedComparison& c) {
    if (c.error != nullptr) return fail(*c.error);
    return compare_fields(*c.op, *c.left, *c.right, c.left_field, c.right_field);
  }

 private:
  Outcome comparison(const Predicate::Comparison& comparison);
  // Asks which operands are fields, then compares.
  Outcome decide(const ComparisonOperator& op, const SqlValue& left, const SqlValue& right);
  // Compares, reading the operands that are fields (their names given; null for the others).
  [[gnu::always_inline]] Outcome compare_fields(const ComparisonOperator& op, const SqlValue& left,
                                                const SqlValue& right,
                                                const std::string* left_field,
                                                const std::string* right_field) {
    if (left_field != nullptr) {
      auto left_value = fields_.value(*left_field);
      if (!left_value) return fail(std::move(left_value.error()));
      if (right_field == nullptr) return compare_operands(op, *left_value, right, error_);
      auto right_value = fields_.value(*right_field);
      if (!right_value) return fail(std::move(right_value.error()));
      return compare_operands(op, *left_value, *right_value, error_);
    }
    if (right_field != nullptr) {
      auto right_value = fields_.value(*right_field);
      if (!right_value) return fail(std::move(right_value.error()));
      return compare_operands(op, left, *right_value, error_);
    }
    return no_field(left, right);
  }
  // The failure of a comparison in which neither operand is a field.
  Outcome no_field(const SqlValue& left, const SqlValue& right);
  Outcome fail(infrastructure::DdsError error) {
    error_.emplace(std::move(error));
    return Outcome::Failed;
  }

  const FieldAccess& fields_;
  std::span<const std::string> parameters_;
  std::optional<infrastructure::DdsError> error_;
};

}  // namespace zorvane::dcps::topic::sql
