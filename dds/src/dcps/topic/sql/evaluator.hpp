#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dcps/topic/sql/ast.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"

namespace zorvane::dcps::topic::sql {

// How the evaluator reaches the fields of one sample: `value(path)` gives the field's value and
// `has_field(path)` tells whether the path names a field at all (for some sample types that
// depends on the type alone). Borrows the callables it is made from; valid for as long as they
// are, so it is made for a call and not kept.
class FieldAccess {
 public:
  using ValueFn = infrastructure::DdsResult<SqlValue> (*)(const void* context,
                                                          std::string_view path);
  using HasFieldFn = bool (*)(const void* context, std::string_view path);

  // Over two callables: `value` of `DdsResult<SqlValue>(std::string_view)` and `has_field` of
  // `bool(std::string_view)`.
  template <class Value, class HasField>
  FieldAccess(const Value& value, const HasField& has_field)
      : value_context_(&value),
        has_field_context_(&has_field),
        value_([](const void* c, std::string_view path) -> infrastructure::DdsResult<SqlValue> {
          return (*static_cast<const Value*>(c))(path);
        }),
        has_field_([](const void* c, std::string_view path) -> bool {
          return (*static_cast<const HasField*>(c))(path);
        }) {}
  // Over plain functions, each called with its own context.
  FieldAccess(const void* value_context, ValueFn value, const void* has_field_context,
              HasFieldFn has_field)
      : value_context_(value_context),
        has_field_context_(has_field_context),
        value_(value),
        has_field_(has_field) {}

  infrastructure::DdsResult<SqlValue> value(std::string_view path) const {
    return value_(value_context_, path);
  }
  bool has_field(std::string_view path) const { return has_field_(has_field_context_, path); }

 private:
  const void* value_context_;
  const void* has_field_context_;
  ValueFn value_;
  HasFieldFn has_field_;
};

// The field access of a sample whose type answers both questions itself: the static
// `Record::sql_field_value(AnyValueRef, path)` and `Record::sql_has_field(path)` of the builtin
// topic records. Borrows `sample`.
template <class Record>
FieldAccess record_field_access(const Record& sample) {
  return FieldAccess(
      &sample,
      [](const void* s, std::string_view path) {
        return Record::sql_field_value(infrastructure::AnyValueRef(*static_cast<const Record*>(s)),
                                       path);
      },
      nullptr, [](const void*, std::string_view path) { return Record::sql_has_field(path); });
}

// Whether one sample satisfies an expression, given the parameter texts (%n is text n, read
// anew at each call). An expression without a condition holds for every sample. Both sides of
// every AND and OR are evaluated (there is no short-circuit), left first, and the first error
// met is the result: an error never turns into an answer. A `String` operand is a field when
// the sample has a field of that name, the left one asked first; a comparison in which neither
// operand is a field fails. Nothing is kept between calls; any number of threads may evaluate
// one expression at once.
//
// Errors are `Error` with the texts "Cannot compare parameters: left=<value>, right=<value> -
// incompatible types or field not found", "Cannot compare <value> and <value> with <OPERATOR>
// operator: incompatible types", "Cannot compare enum types: '<type>' and '<type>' are
// different enum types", "LIKE operator requires string operands, got <value> and <value>",
// "[Enum ]Type mismatch in [NOT ]BETWEEN for field ...", or those of parameter resolution and of
// the field access, passed on unchanged.
infrastructure::DdsResult<bool> evaluate_filter(const SqlExpression& expression,
                                                const FieldAccess& fields,
                                                std::span<const std::string> parameters);
infrastructure::DdsResult<bool> evaluate_condition(const SqlCondition& condition,
                                                   const FieldAccess& fields,
                                                   std::span<const std::string> parameters);
infrastructure::DdsResult<bool> evaluate_predicate(const Predicate& predicate,
                                                   const FieldAccess& fields,
                                                   std::span<const std::string> parameters);

// One comparison of two resolved values. Numbers compare across integer and float (the integer
// taken as the nearest float); with a float, = and <> use an absolute tolerance of 2^-52 and a
// NaN makes every operator false. Characters by code point, texts bytewise, enumerated values
// by value text after their type names agree (<> of different types is true). LIKE matches the
// left text against the operator's pattern.
infrastructure::DdsResult<bool> compare_values(const ComparisonOperator& op, const SqlValue& left,
                                               const SqlValue& right);

}  // namespace zorvane::dcps::topic::sql
