#pragma once

#include <memory>
#include <optional>
#include <span>

#include "dcps/topic/sql/prepared_filter.hpp"
#include "dcps/topic/zorvane_data.hpp"
#include "infrastructure/error.hpp"

namespace zorvane::xtypes {
class DynamicType;
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::topic {

struct ContentFilterSnapshot;

// A content filter made ready for the samples of one type support: its parameters read and its
// field names looked up once (a prepared filter) instead of at every sample. When the support's
// samples are laid out field after field - the C API's samples with their field descriptors,
// dynamic types that are flat structures of integers, booleans and strings - it also reads the
// filter's fields straight out of a received payload, so that a sample need not be decoded to
// be let through. Immutable.
class ContentFilterPlan {
 public:
  // None for a support whose field names the support alone does not tell (the builtin
  // records, a raw support without field descriptors).
  static std::optional<ContentFilterPlan> make(const ContentFilterSnapshot& snapshot,
                                               std::shared_ptr<const xtypes::TypeSupport> support);

  const std::shared_ptr<const xtypes::TypeSupport>& support() const { return support_; }
  // The support decodes to dynamic data, whatever the reader's sample type; otherwise its
  // samples are the C API's.
  bool dynamic() const { return dynamic_; }
  const sql::PreparedFilter& filter() const { return filter_; }
  bool reads_payloads() const { return layout_ != nullptr; }
  // The filter on the fields read out of `payload` (its encapsulation header included); the
  // evaluation's error, a field the bytes do not hold among them. Only with `reads_payloads`.
  // Whenever decoding the payload with the support succeeds, the decoded sample answers the
  // same for true; a payload that does not decode may answer true here.
  infrastructure::DdsResult<bool> evaluate_payload(std::span<const std::uint8_t> payload) const;

 private:
  ContentFilterPlan(std::shared_ptr<const xtypes::TypeSupport> support, bool dynamic,
                    sql::PreparedFilter filter, FieldDescriptors layout,
                    serialize::cdr::ExtensibilityKind extensibility);

  std::shared_ptr<const xtypes::TypeSupport> support_;
  bool dynamic_;
  sql::PreparedFilter filter_;
  FieldDescriptors layout_;  // null: samples are decoded
  serialize::cdr::ExtensibilityKind extensibility_;
};

// The members of `type` as field descriptors, in the order of its body: for a final or
// appendable structure whose members are all plain (not optional, each name once) integers,
// octets, booleans or strings, laid out as a C API sample of those fields would be. Null for
// any other type.
FieldDescriptors flat_field_layout(const xtypes::DynamicType& type);

}  // namespace zorvane::dcps::topic
