#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/topic/sql/ast.hpp"
#include "dcps/topic/sql/evaluator.hpp"

namespace zorvane::dcps::subscription {

// A read condition with a query in the SQL filter language: true while the reader holds a
// sample that passes the three masks and satisfies the query with the current parameters. The
// expression is parsed once and fixed; the parameters ("%0", "%1", ...) can be replaced, and
// copies share them as they share the trigger. Made by `DataReader::create_querycondition`.
// Thread-safe: an evaluation works on the parameter list it found, so a replacement affects
// only later evaluations.
class QueryCondition final : public AnyReadCondition {
 public:
  // Parses `expression` in the query form and checks that every parameter it names is in
  // `parameters`: Error with the parser's text, or "Parameter %<i> not found: only <n>
  // parameters provided". Evaluates nothing: the condition starts false.
  static infrastructure::DdsResult<QueryCondition> create(StateList sample_states,
                                                          StateList view_states,
                                                          StateList instance_states,
                                                          std::string expression,
                                                          std::vector<std::string> parameters,
                                                          std::weak_ptr<DataReader> reader);

  const std::string& query_expression() const { return query_->text; }
  const topic::sql::SqlExpression& parsed_expression() const { return query_->expression; }

  infrastructure::DdsResult<std::vector<std::string>> get_query_parameters() const;
  // Checks the new list as `create` does; a refused list leaves the stored one. The trigger is
  // not recomputed: the next arrival or read or take uses the new list.
  infrastructure::DdsResult<void> set_query_parameters(std::vector<std::string> parameters);

  // Whether the sample that `fields` reads satisfies the query with the parameters as they are
  // now; an expression without a condition (an ORDER BY alone) holds for every sample. The
  // evaluation's error is answered as it is.
  infrastructure::DdsResult<bool> evaluate_sample(const topic::sql::FieldAccess& fields) const;

  // "QueryCondition { view_status_mask: [..], instance_state_mask: [..], sample_state_mask:
  // [..], query_expression: \"id > %0\", query_parameters: [\"5\"], datareader: Some((Weak)),
  // waitset_callback: None }"; "<locked>" for the parameters while another thread replaces them.
  std::string debug_string() const override;

 private:
  struct Query {
    std::string text;
    topic::sql::SqlExpression expression;
  };
  using Parameters = std::shared_ptr<const std::vector<std::string>>;

  QueryCondition(StateList sample_states, StateList view_states, StateList instance_states,
                 std::shared_ptr<const Query> query, std::vector<std::string> parameters,
                 std::weak_ptr<DataReader> reader);
  Parameters parameters() const;

  std::shared_ptr<const Query> query_;
  std::shared_ptr<common::Mutexed<Parameters>> parameters_;
};

}  // namespace zorvane::dcps::subscription
