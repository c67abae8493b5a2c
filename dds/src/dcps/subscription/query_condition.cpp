// Query conditions: the expression parsed and its parameters checked at creation, the
// replaceable parameter list, and the query on one sample.

#include "dcps/subscription/query_condition.hpp"

#include <fmt/format.h>

#include "common/debug_format.hpp"
#include "dcps/topic/sql/parser.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsResult;
using infrastructure::fail_with;

namespace {

// Every parameter the expression names must be in a list of `count`.
DdsResult<void> check_parameters(const topic::sql::SqlExpression& expression, std::size_t count) {
  // An expression that only orders has no condition and so names no parameter: a list of any
  // length passes, even an empty one.
  const topic::sql::SqlCondition* condition = expression.condition();
  if (condition == nullptr) return {};
  // Parameters count from 0, so with a count of 2 the expression may name %0 and %1, but not %2.
  if (auto checked = topic::sql::check_expression_parameters(*condition, count); !checked) {
    return fail_with(std::move(checked.error()));
  }
  return {};
}

std::string quoted_list(const std::vector<std::string>& texts) {
  std::string list("[");
  for (const std::string& text : texts) {
    // A size above 1 means an entry already follows the bracket, so the separator goes between
    // entries only: two texts a and b give ["a", "b"], an empty list gives [].
    if (list.size() > 1) list += ", ";
    list += common::quoted_literal(text);
  }
  return list + "]";
}

}  // namespace

// Checks nothing itself: `create` has matched the parameters to the query before it calls this.
// The list sits behind a shared mutex, so a replacement made through one copy of the condition is
// seen by all.
QueryCondition::QueryCondition(StateList sample_states, StateList view_states,
                               StateList instance_states, std::shared_ptr<const Query> query,
                               std::vector<std::string> parameters,
                               std::weak_ptr<DataReader> reader)
    : AnyReadCondition(std::move(sample_states), std::move(view_states), std::move(instance_states),
                       std::move(reader)),
      query_(std::move(query)),
      parameters_(std::make_shared<common::Mutexed<Parameters>>(
          std::make_shared<const std::vector<std::string>>(std::move(parameters)))) {}

DdsResult<QueryCondition> QueryCondition::create(StateList sample_states, StateList view_states,
                                                 StateList instance_states, std::string expression,
                                                 std::vector<std::string> parameters,
                                                 std::weak_ptr<DataReader> reader) {
  auto parsed = topic::sql::parse_sql_expression(expression, true);
  if (!parsed) return fail_with(std::move(parsed.error()));
  // Checked before the list is moved into the condition below, while its size can still be read.
  if (auto checked = check_parameters(*parsed, parameters.size()); !checked) {
    return tl::unexpected(checked.error());
  }
  // Text and parsed form are kept together and are const from here on, so copies can share and
  // read them without a lock.
  auto query = std::make_shared<const Query>(
      Query{.text = std::move(expression), .expression = std::move(*parsed)});
  return QueryCondition(std::move(sample_states), std::move(view_states),
                        std::move(instance_states), std::move(query), std::move(parameters),
                        std::move(reader));
}

// The lock lasts only while the shared pointer is copied; the list behind it is const and is read
// without it.
QueryCondition::Parameters QueryCondition::parameters() const { return *parameters_->lock(); }

DdsResult<std::vector<std::string>> QueryCondition::get_query_parameters() const {
  return *parameters();
}

DdsResult<void> QueryCondition::set_query_parameters(std::vector<std::string> parameters) {
  // The query never changes, so the check needs no lock, and a refusal returns before the stored
  // list is touched.
  if (auto checked = check_parameters(query_->expression, parameters.size()); !checked) {
    return checked;
  }
  // Built before the lock is taken, which leaves only a pointer swap to do under it.
  auto replacement = std::make_shared<const std::vector<std::string>>(std::move(parameters));
  // The old list goes once the lock is released, or with the last evaluation still using it.
  std::swap(*parameters_->lock(), replacement);
  return {};
}

DdsResult<bool> QueryCondition::evaluate_sample(const topic::sql::FieldAccess& fields) const {
  const topic::sql::SqlCondition* condition = query_->expression.condition();
  if (condition == nullptr) return true;
  // This reference keeps the list alive for the whole evaluation, even if another thread replaces
  // it meanwhile.
  const Parameters current = parameters();
  return topic::sql::evaluate_condition(*condition, fields, *current);
}

std::string QueryCondition::debug_string() const {
  // Trying rather than waiting means that printing a condition never blocks on its parameters.
  // When the lock is obtained, it is held until the text is complete.
  const auto held = parameters_->try_lock();
  const std::string list = held ? quoted_list(***held) : std::string("<locked>");
  return fmt::format("QueryCondition {{ {}, query_expression: {}, query_parameters: {}, {} }}",
                     masks_text(), common::quoted_literal(query_->text), list, links_text());
}

}  // namespace zorvane::dcps::subscription
