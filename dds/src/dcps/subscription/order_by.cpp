// The ORDER BY order of a read's candidates: values read once per candidate, then a merge sort
// of their indices.

#include "dcps/subscription/order_by.hpp"

#include <algorithm>
#include <numeric>

namespace zorvane::dcps::subscription {

void OrderByKeys::reserve(std::size_t candidates) {
  values_.reserve(candidates * items_.size());
  sequence_numbers_.reserve(candidates);
}

void OrderByKeys::add(const topic::sql::FieldAccess* fields,
                      types::SequenceNumber sequence_number) {
  for (const std::string& item : items_) {
    if (fields == nullptr) {
      values_.emplace_back();
      continue;
    }
    auto value = fields->value(item);
    if (value) {
      values_.emplace_back(std::move(*value));
    } else {
      values_.emplace_back();
    }
  }
  sequence_numbers_.push_back(sequence_number);
}

bool OrderByKeys::order_by_less(std::size_t a, std::size_t b) const {
  const std::size_t width = items_.size();
  const auto* left = values_.data() + a * width;
  const auto* right = values_.data() + b * width;
  for (std::size_t i = 0; i < width; ++i) {
    if (!left[i] || !right[i]) continue;
    const auto order = left[i]->cmp(*right[i]);
    if (order != std::weak_ordering::equivalent) return order == std::weak_ordering::less;
  }
  return sequence_numbers_[a] < sequence_numbers_[b];
}

std::vector<std::size_t> OrderByKeys::order() const {
  // Bottom-up merge sort: each pass writes every index once, from two runs read front to back,
  // so what it yields is a permutation whatever `order_by_less` answers. `std::sort` and
  // `std::stable_sort` promise nothing for a relation that is no strict weak order.
  const std::size_t n = size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (n < 2) return order;
  std::vector<std::size_t> merged(n);
  for (std::size_t run = 1; run < n; run *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * run) {
      const std::size_t mid = std::min(lo + run, n);
      const std::size_t hi = std::min(mid + run, n);
      std::size_t i = lo;
      std::size_t j = mid;
      std::size_t k = lo;
      // Runs already in order, as candidates collected in arrival order often are, are copied.
      if (mid < hi && !order_by_less(order[mid], order[mid - 1])) {
        std::copy(order.begin() + static_cast<std::ptrdiff_t>(lo),
                  order.begin() + static_cast<std::ptrdiff_t>(hi),
                  merged.begin() + static_cast<std::ptrdiff_t>(lo));
        continue;
      }
      // The right run's candidate goes first only when it is less: equals keep their order.
      while (i < mid && j < hi)
        merged[k++] = order_by_less(order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) merged[k++] = order[i++];
      while (j < hi) merged[k++] = order[j++];
    }
    order.swap(merged);
  }
  return order;
}

}  // namespace zorvane::dcps::subscription
