#include "dcps/topic/sql/ast.hpp"

namespace zorvane::dcps::topic::sql {

SqlCondition::Logical::~Logical() {
  SqlConditionPtr next = std::move(left);
  // Only a link that nobody else shares is taken apart; a shared one is freed later, by its
  // last owner, the same way.
  while (next != nullptr && next.use_count() == 1) {
    const auto* chained = std::get_if<Logical>(&next->node);
    if (chained == nullptr) break;
    // Nodes are made non-const by `make_condition`; this one is about to be freed.
    SqlConditionPtr below = std::move(const_cast<Logical*>(chained)->left);
    next = std::move(below);
  }
}

SqlConditionPtr make_condition(SqlCondition condition) {
  return std::make_shared<SqlCondition>(std::move(condition));
}

LeftSpine left_spine(const SqlCondition& condition) {
  LeftSpine spine;
  const SqlCondition* at = &condition;
  while (const auto* link = std::get_if<SqlCondition::Logical>(&at->node)) {
    spine.links.emplace_back(link);
    at = link->left.get();
  }
  spine.bottom = at;
  return spine;
}

}  // namespace zorvane::dcps::topic::sql
