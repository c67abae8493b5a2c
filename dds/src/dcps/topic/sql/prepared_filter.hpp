#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/topic/sql/ast.hpp"
#include "dcps/topic/sql/evaluator.hpp"
#include "infrastructure/error.hpp"

namespace zorvane::dcps::topic::sql {

// An expression made ready for the samples of one type and one parameter list: what a reader's
// content filter or a query condition holds between changes of its expression or parameters.
// The parameters are read here, once; and whether each operand names a field is asked here,
// once, which needs a sample type whose field names depend on the type alone (dynamic data
// through its type support, the builtin topic records; not the C API's samples, which carry
// their own field list). Evaluating it gives what evaluating the expression with the same
// parameters and field access gives, errors included. Immutable; shares the expression's tree.
class PreparedFilter {
 public:
  PreparedFilter(SqlExpression expression, std::vector<std::string> parameters,
                 const std::function<bool(std::string_view)>& has_field);

  const SqlExpression& expression() const;
  std::span<const std::string> parameters() const;

  // The filter as a program of steps over a stack of answers; shared by copies.
  struct Program;

 private:
  friend infrastructure::DdsResult<bool> evaluate_filter(const PreparedFilter& filter,
                                                         const FieldAccess& fields);

  std::shared_ptr<const Program> program_;
};

// `fields.has_field` is not asked: the prepared filter knows the answers.
infrastructure::DdsResult<bool> evaluate_filter(const PreparedFilter& filter,
                                                const FieldAccess& fields);

}  // namespace zorvane::dcps::topic::sql
