#pragma once

namespace zorvane::dcps::subscription {

// The entry of a node-based table found last, so that the next lookup of the same key needs no
// hash. Entries stay where they are until erased (the table forgets it then); a copy of the
// table starts without one, since the entry is the original's.
template <class Entry>
struct LastFound {
  Entry* entry = nullptr;
  LastFound() = default;
  LastFound(const LastFound& /*other*/) {}
  LastFound& operator=(const LastFound& /*other*/) {
    entry = nullptr;
    return *this;
  }
};

}  // namespace zorvane::dcps::subscription
