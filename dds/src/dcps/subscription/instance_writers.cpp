/*
 * Keeps one instance's writers ranked at insertion, so the owner is read from the front and
 * erasing it promotes the next writer without a new sort.
 */
#include "dcps/subscription/instance_writers.hpp"

#include <algorithm>

namespace zorvane::dcps::subscription {

namespace {

bool ranks_before(const InstanceWriter& a, const InstanceWriter& b) {
  if (a.strength != b.strength) return a.strength > b.strength;
  return a.guid < b.guid;
}

}  // namespace

std::optional<types::Guid> InstanceWriters::owner() const {
  if (writers_.empty()) return std::nullopt;
  return writers_.front().guid;
}

bool InstanceWriters::would_own(const types::Guid& writer, std::int32_t strength) const {
  if (contains(writer)) return writers_.front().guid == writer;
  // A newcomer must outrank the front: against a front of strength 5, strength 6 wins, 5 wins only
  // with the lower GUID, and 4 loses.
  return writers_.empty() || ranks_before({writer, strength}, writers_.front());
}

void InstanceWriters::insert(const InstanceWriter& writer) {
  if (contains(writer.guid)) return;
  writers_.insert(std::upper_bound(writers_.begin(), writers_.end(), writer, ranks_before), writer);
}

bool InstanceWriters::erase(const types::Guid& writer) {
  return std::erase_if(writers_, [&](const InstanceWriter& w) { return w.guid == writer; }) > 0;
}

}  // namespace zorvane::dcps::subscription
