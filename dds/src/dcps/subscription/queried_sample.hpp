#pragma once

#include <memory>

#include "dcps/subscription/sample_info.hpp"
#include "dcps/topic/sql/evaluator.hpp"
#include "infrastructure/error.hpp"

namespace zorvane::dcps::subscription {

class QueryCondition;
enum class SampleType : std::uint8_t;

// One received sample decoded as its reader's sample type, once, for every query condition
// that looks at it, each query reading the fields with that type's field access: the C API's
// samples through their field descriptors, dynamic data through its type support, the builtin
// records through their own field tables. A sample of a dynamic type support is dynamic data,
// whatever the reader hands out. Immutable.
class QueriedSample {
 public:
  virtual ~QueriedSample() = default;

  // NoData for an entry without data; the decoding's error.
  static infrastructure::DdsResult<std::unique_ptr<const QueriedSample>> decode(
      const Sample& sample, SampleType type);

  // The sample's fields as its type reads them; borrows the sample.
  virtual topic::sql::FieldAccess fields() const = 0;
  infrastructure::DdsResult<bool> satisfies(const QueryCondition& query) const;
};

}  // namespace zorvane::dcps::subscription
