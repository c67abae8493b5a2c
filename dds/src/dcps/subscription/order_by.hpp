#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dcps/topic/sql/evaluator.hpp"
#include "infrastructure/sql_value.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::dcps::subscription {

// The order a query's ORDER BY items give the candidates of a read or take. Each candidate's
// field values are read once, when it is added; the sort then compares the values it keeps.
//
// Candidate a goes before b when the first item that both have and whose values differ by
// `SqlValue::cmp` says so (every item ascending); when no item decides, the smaller sequence
// number goes first. An item a candidate lacks (no such field, a field without an SQL value, a
// candidate without data) decides nothing for the pairs it is in. Such gaps, and NaN floats
// (equal to every float), make this no strict weak order: `order` still answers every
// candidate exactly once, in an order left open among the candidates concerned.
//
// Usage:
//   OrderByKeys keys(*query.order_by);
//   for (const auto& c : candidates) keys.add(c.decoded ? &fields_of(c) : nullptr, c.sn);
//   for (std::size_t i : keys.order()) { /* candidates[i] */ }
class OrderByKeys {
 public:
  // Borrows `items`, which must outlive the keys.
  explicit OrderByKeys(std::span<const std::string> items) : items_(items) {}

  void reserve(std::size_t candidates);
  // Appends the next candidate: the value of each item as `fields` reads it (none for every
  // item when `fields` is null), and its sequence number.
  void add(const topic::sql::FieldAccess* fields, types::SequenceNumber sequence_number);
  std::size_t size() const { return sequence_numbers_.size(); }

  // Whether candidate `a` goes before candidate `b` (indices in the order added).
  bool order_by_less(std::size_t a, std::size_t b) const;
  // The indices of the candidates in order. Stable: candidates of which neither goes before the
  // other keep the order in which they were added.
  std::vector<std::size_t> order() const;

 private:
  std::span<const std::string> items_;
  // `items_.size()` values per candidate, candidate after candidate.
  std::vector<std::optional<infrastructure::SqlValue>> values_;
  std::vector<types::SequenceNumber> sequence_numbers_;
};

}  // namespace zorvane::dcps::subscription
