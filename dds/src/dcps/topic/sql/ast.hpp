#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/small_vector.hpp"
#include "dcps/topic/sql/like_pattern.hpp"
#include "infrastructure/sql_value.hpp"

namespace zorvane::dcps::topic::sql {

// The syntax tree of a filter or query expression. Every node is immutable once built: children
// are shared, so a copy of a tree costs little and may be handed to other threads.

enum class LogicalOperator : std::uint8_t { And, Or };

// A comparison's operator. `Like` carries its pattern, made from the right operand at parse time.
struct ComparisonOperator {
  enum class Kind : std::uint8_t { Equal, Greater, GreaterEqual, Less, LessEqual, NotEqual, Like };
  Kind kind = Kind::Equal;
  LikePattern pattern;
};

// A leaf of the condition tree. A `String` operand is a field when the sample has a field of
// that name and a text otherwise: the tree does not tell words from quoted texts.
struct Predicate {
  struct Comparison {
    SqlValue left;
    ComparisonOperator op;
    SqlValue right;
  };
  // `field` BETWEEN `low` AND `high`, or NOT BETWEEN when `negated`.
  struct Between {
    std::string field;
    bool negated = false;
    SqlValue low;
    SqlValue high;
  };
  std::variant<Comparison, Between> node;
};

struct SqlCondition;
using SqlConditionPtr = std::shared_ptr<const SqlCondition>;

// A node of the condition tree. Chains of AND and OR nest to the left without bound (a long
// OR list is one left spine); every other kind of nesting is bounded by the parser.
struct SqlCondition {
  struct Logical {
    SqlConditionPtr left;
    LogicalOperator op = LogicalOperator::And;
    SqlConditionPtr right;

    Logical(SqlConditionPtr l, LogicalOperator o, SqlConditionPtr r)
        : left(std::move(l)), op(o), right(std::move(r)) {}
    Logical(const Logical&) = default;
    Logical(Logical&&) = default;
    Logical& operator=(const Logical&) = default;
    Logical& operator=(Logical&&) = default;
    // Takes a left spine apart link by link, so that a long chain is not freed by one recursion
    // per link.
    ~Logical();
  };
  struct Not {
    SqlConditionPtr inner;
  };
  // Written in parentheses; means the same as `inner`.
  struct Parenthesized {
    SqlConditionPtr inner;
  };
  std::variant<Predicate, Logical, Not, Parenthesized> node;
};

// A shared node holding `condition`; the only way nodes are made, so that a chain can be taken
// apart when it is freed.
SqlConditionPtr make_condition(SqlCondition condition);

// The AND/OR chain that starts at a condition, for walks that must not recurse once per link:
// `links` are the `Logical` nodes of its left spine, top first, and `bottom` the first left
// operand that is no `Logical`. In evaluation order the chain is `bottom`, then the right
// operands of `links` from the last to the first.
struct LeftSpine {
  common::SmallVector<const SqlCondition::Logical*, 8> links;
  const SqlCondition* bottom = nullptr;
};
LeftSpine left_spine(const SqlCondition& condition);

// One entry of a SELECT list: `name`, `name alias` or `name AS alias`.
struct SubjectFieldSpec {
  enum class Kind : std::uint8_t { Field, FieldAlias, FieldAsAlias };
  Kind kind = Kind::Field;
  std::string name;
  std::string alias;  // empty for `Field`
};

enum class NaturalJoin : std::uint8_t { Natural, NaturalInner, InnerNatural };

// The FROM part: a topic, or a topic joined with the rest.
struct Selection {
  std::string topic;
  std::optional<NaturalJoin> join;         // absent for a lone topic
  std::shared_ptr<const Selection> right;  // set exactly when `join` is
};

// A parsed expression: the filter form of content filters, the SELECT form, or the query form
// of query conditions.
struct SqlExpression {
  struct FilterExpression {
    SqlCondition condition;
  };
  struct TopicExpression {
    std::optional<std::vector<SubjectFieldSpec>> aggregation;  // absent for "*"
    Selection selection;
    std::optional<SqlCondition> where_clause;
  };
  struct QueryExpression {
    std::optional<SqlCondition> condition;
    std::optional<std::vector<std::string>> order_by;  // never empty when present
  };
  std::variant<FilterExpression, TopicExpression, QueryExpression> form;

  // The condition that decides which samples pass (the WHERE part); null when there is none,
  // and then every sample passes.
  const SqlCondition* condition() const {
    if (const auto* filter = std::get_if<FilterExpression>(&form)) return &filter->condition;
    if (const auto* topic = std::get_if<TopicExpression>(&form)) {
      return topic->where_clause ? &*topic->where_clause : nullptr;
    }
    const auto& query = std::get<QueryExpression>(form);
    return query.condition ? &*query.condition : nullptr;
  }
};

}  // namespace zorvane::dcps::topic::sql
