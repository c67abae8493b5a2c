#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dcps/subscription/sample_info.hpp"
#include "dcps/topic/sql/evaluator.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/sql_value.hpp"

namespace zorvane::dcps::subscription {

class QueryCondition;
enum class SampleType : std::uint8_t;

// One received sample decoded as its reader's sample type, once, for everything that looks at
// it: the key step, the content filter and the query conditions, each query or filter reading
// the fields with that type's field access: the C API's samples through their field
// descriptors, dynamic data through its type support, the builtin records through their own
// field tables. A sample of a dynamic type support is dynamic data, whatever the reader hands
// out. Immutable; any number of threads may evaluate one.
class QueriedSample {
 public:
  virtual ~QueriedSample() = default;

  // NoData for an entry without data; the decoding's error.
  static infrastructure::DdsResult<std::unique_ptr<const QueriedSample>> decode(
      const Sample& sample, SampleType type);
  // A payload as received, decoded with `support`; the decoding's error.
  static infrastructure::DdsResult<std::shared_ptr<const QueriedSample>> decode_payload(
      std::span<const std::uint8_t> payload,
      const std::shared_ptr<const xtypes::TypeSupport>& support, SampleType type);

  // The sample's fields as its type reads them; borrows the sample.
  virtual topic::sql::FieldAccess fields() const = 0;
  infrastructure::DdsResult<bool> satisfies(const QueryCondition& query) const;
  // The filter with these parameters on the sample; the evaluation's error.
  infrastructure::DdsResult<bool> satisfies(const topic::sql::SqlExpression& filter,
                                            std::span<const std::string> parameters) const;
  // The decoded value, for the type support's operations on samples.
  virtual infrastructure::AnyValueRef value() const = 0;
};

}  // namespace zorvane::dcps::subscription
