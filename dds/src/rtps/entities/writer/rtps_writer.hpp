#pragma once

namespace zorvane::rtps::entities::writer {

// The interface through which a participant's RTPS writers are reached. Polymorphic, so that
// the protocol logic can recover the concrete writer it was given (stateful or stateless).
// The writers' own operations are declared with the writers.
class RtpsWriter {
 public:
  virtual ~RtpsWriter() = default;
};

}  // namespace zorvane::rtps::entities::writer
