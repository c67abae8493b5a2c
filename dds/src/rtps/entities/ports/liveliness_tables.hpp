#pragma once

#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::ports {

// The writer-liveliness logic's table of writers registered with it, keyed by writer GUID, as
// the liveliness-lost notification marks it. Implemented by the logic; thread-safe.
class RegisteredWriterTable {
 public:
  virtual ~RegisteredWriterTable() = default;
  // Sets the lost mark of the writer's entry; false when the table has no entry for it.
  virtual bool mark_lost(const types::Guid& writer) = 0;
};

// The logic's table of monitored writers per remote participant prefix.
class ParticipantWriterTable {
 public:
  virtual ~ParticipantWriterTable() = default;
  // Marks the entry of `writer` under its participant `prefix` as not alive (nothing without
  // one).
  virtual void mark_not_alive(const types::GuidPrefix& prefix, const types::Guid& writer) = 0;
};

}  // namespace zorvane::rtps::entities::ports
