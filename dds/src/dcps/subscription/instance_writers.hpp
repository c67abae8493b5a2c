#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "types/guid.hpp"

namespace zorvane::dcps::subscription {

// One writer of an instance, with the ownership strength of its first change there.
struct InstanceWriter {
  types::Guid guid;
  std::int32_t strength = 0;

  friend bool operator==(const InstanceWriter&, const InstanceWriter&) = default;
};

// The writers seen for one instance, strongest first and, at equal strength, the lower GUID
// first; the first one owns the instance under exclusive ownership. At most one entry per
// GUID. A handful of writers per instance is the rule, so a sorted vector serves.
class InstanceWriters {
 public:
  bool empty() const { return writers_.empty(); }
  // Inline: every add asks whether its writer is known.
  bool contains(const types::Guid& writer) const {
    for (const InstanceWriter& w : writers_) {
      if (w.guid == writer) return true;
    }
    return false;
  }
  // The owner; none when the set is empty.
  std::optional<types::Guid> owner() const;
  // Whether `writer` would own the instance once its change of `strength` is recorded: a
  // writer already in the set keeps the strength it was recorded with.
  bool would_own(const types::Guid& writer, std::int32_t strength) const;
  // Records `writer`; one already present keeps its strength.
  void insert(const InstanceWriter& writer);
  // Answers whether `writer` was there.
  bool erase(const types::Guid& writer);
  const std::vector<InstanceWriter>& entries() const { return writers_; }

 private:
  std::vector<InstanceWriter> writers_;
};

}  // namespace zorvane::dcps::subscription
