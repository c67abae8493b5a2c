// The ORDER BY order of candidates: by the items, then by sequence number, and a permutation
// whatever the values.

#include "dcps/subscription/order_by.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::dcps::subscription {
namespace {

using infrastructure::SqlValue;

// One candidate: its fields by name (absent: it has no such field), or no data at all.
struct Candidate {
  std::optional<std::map<std::string, SqlValue>> fields;
  std::int64_t sn;
};

SqlValue integer(std::int64_t value) { return SqlValue(static_cast<__int128>(value)); }

Candidate with(std::map<std::string, SqlValue> fields, std::int64_t sn) {
  return {std::move(fields), sn};
}
Candidate without_data(std::int64_t sn) { return {std::nullopt, sn}; }

// Borrows `items`, as the keys do.
OrderByKeys keys_of(const std::vector<std::string>& items, const std::vector<Candidate>& all) {
  OrderByKeys keys(items);
  keys.reserve(all.size());
  for (const Candidate& c : all) {
    const auto sn = types::SequenceNumber::from_value(c.sn);
    if (!c.fields) {
      keys.add(nullptr, sn);
      continue;
    }
    const auto value = [&](std::string_view name) -> infrastructure::DdsResult<SqlValue> {
      const auto found = c.fields->find(std::string(name));
      if (found == c.fields->end()) return infrastructure::fail_with("Field not found");
      return found->second;
    };
    const auto has = [&](std::string_view name) { return c.fields->contains(std::string(name)); };
    const topic::sql::FieldAccess access(value, has);
    keys.add(&access, sn);
  }
  return keys;
}

bool is_permutation_of_all(const std::vector<std::size_t>& order, std::size_t n) {
  std::vector<std::size_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> all(n);
  std::iota(all.begin(), all.end(), std::size_t{0});
  return sorted == all;
}

TEST(OrderBy, OrdersByTheItemsThenBySequenceNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct Row {
    const char* name;
    std::vector<std::string> items;
    std::vector<Candidate> candidates;
    std::vector<std::size_t> expected;
  } rows[] = {
      {"one item",
       {"x"},
       {with({{"x", integer(3)}}, 1), with({{"x", integer(1)}}, 2), with({{"x", integer(2)}}, 3)},
       {1, 2, 0}},
      {"equal first item: the second decides",
       {"y", "z"},
       {with({{"y", integer(1)}, {"z", integer(9)}}, 1),
        with({{"y", integer(1)}, {"z", integer(2)}}, 2),
        with({{"y", integer(0)}, {"z", integer(5)}}, 3)},
       {2, 1, 0}},
      {"all equal: the sequence number, whatever the order added",
       {"y"},
       {with({{"y", integer(1)}}, 7), with({{"y", integer(1)}}, 3), with({{"y", integer(1)}}, 5)},
       {1, 2, 0}},
      {"a missing field falls to the next",
       {"nope", "y"},
       {with({{"y", integer(2)}}, 1), with({{"y", integer(1)}}, 2)},
       {1, 0}},
      {"missing in one of two: the next field decides that pair",
       {"x", "y"},
       {with({{"y", integer(1)}}, 1), with({{"x", integer(5)}, {"y", integer(0)}}, 2)},
       {1, 0}},
      {"every field missing: the sequence number",
       {"nope"},
       {with({{"y", integer(1)}}, 9), with({{"y", integer(0)}}, 4)},
       {1, 0}},
      {"without data (a dispose): by sequence number against every other",
       {"x"},
       {without_data(5), with({{"x", integer(1)}}, 1), with({{"x", integer(9)}}, 3)},
       {1, 2, 0}},
      // Integers sort before floats and texts whatever their values.
      {"across kinds by kind",
       {"v"},
       {with({{"v", std::string("a")}}, 1), with({{"v", 2.5}}, 2), with({{"v", integer(7)}}, 3)},
       {2, 1, 0}},
      // A NaN is equal to every float: the pair falls to the sequence number.
      {"a NaN against a float", {"f"}, {with({{"f", 2.0}}, 2), with({{"f", nan}}, 1)}, {1, 0}},
      {"equal sequence numbers of two writers keep the order added",
       {"y"},
       {with({{"y", integer(1)}}, 4), with({{"y", integer(1)}}, 4), with({{"y", integer(0)}}, 4)},
       {2, 0, 1}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(keys_of(row.items, row.candidates).order(), row.expected) << row.name;
  }
}

// Consistent values in many runs: the same as a stable sort, and stable among equals.
TEST(OrderBy, MatchesAStableSortWhereTheOrderIsConsistent) {
  for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 64u, 1000u}) {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < n; ++i) {
      // Few distinct values, many ties, sequence numbers out of order.
      const auto y = static_cast<__int128>((i * 7919) % 5);
      candidates.push_back(with({{"y", y}}, static_cast<std::int64_t>((i * 31) % 11)));
    }
    const std::vector<std::string> items{"y"};
    const OrderByKeys keys = keys_of(items, candidates);
    std::vector<std::size_t> expected(n);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::size_t a, std::size_t b) { return keys.order_by_less(a, b); });
    EXPECT_EQ(keys.order(), expected) << n << " candidates";
  }
}

// NaN floats, samples lacking the field and samples without data make the relation
// inconsistent: every candidate still comes back once (run under ASan in the sanitizer build).
TEST(OrderBy, InconsistentValuesStillGiveEveryCandidateOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const std::size_t n : {2u, 5u, 33u, 1000u, 4099u}) {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < n; ++i) {
      const auto sn = static_cast<std::int64_t>((i * 37) % 13);
      switch (i % 5) {
        case 0:
          candidates.push_back(with({{"f", nan}}, sn));
          break;
        case 1:
          candidates.push_back(with({{"f", static_cast<double>(n - i)}}, sn));
          break;
        case 2:
          candidates.push_back(with({{"g", integer(1)}}, sn));
          break;
        case 3:
          candidates.push_back(without_data(sn));
          break;
        default:
          candidates.push_back(with({{"f", static_cast<double>(i % 3)}, {"g", integer(-1)}}, sn));
      }
    }
    const std::vector<std::string> items{"f", "g"};
    const auto order = keys_of(items, candidates).order();
    EXPECT_EQ(order.size(), n);
    EXPECT_TRUE(is_permutation_of_all(order, n)) << n << " candidates";
  }
}

}  // namespace
}  // namespace zorvane::dcps::subscription
