/*
 * Maps configured kinds to runtime ones. Except for history, each to_runtime overload lists its
 * runtime values in the order of the configured kinds and lets at_position index that list, so the
 * order within each array is the mapping itself.
 */
#include "config/types/policy_kinds.hpp"

#include <cstddef>

namespace zorvane::config::types {

namespace rt = infrastructure::qos;

namespace {

// Member i of a configuration kind is runtime value i; the runtime numbering may differ.
template <class Runtime, std::size_t N, class Kind>
Runtime at_position(Kind kind, const std::array<Runtime, N>& runtime) {
  // Ties the table's length to the number of spellings, so a spelling added without a runtime
  // value stops the build. It cannot see order: two swapped entries would compile and map wrongly.
  static_assert(KindSpellings<Kind>::value.size() == N);
  // The index is not range-checked, so kind has to be one of the enumeration's own members,
  // numbered from zero without gaps.
  return runtime[static_cast<std::size_t>(kind)];
}

}  // namespace

// A fixed table does not fit here because keep_last carries a number: KeepLast with depth 10
// becomes keep_last(10), and any other kind becomes keep_all() with the depth ignored.
rt::HistoryQosPolicyKind to_runtime(HistoryQosPolicyKind kind, std::int32_t depth) {
  return kind == HistoryQosPolicyKind::KeepLast ? rt::HistoryQosPolicyKind::keep_last(depth)
                                                : rt::HistoryQosPolicyKind::keep_all();
}

rt::OwnershipQosPolicyKind to_runtime(OwnershipQosPolicyKind kind) {
  return at_position(
      kind, std::array{rt::OwnershipQosPolicyKind::Shared, rt::OwnershipQosPolicyKind::Exclusive});
}

rt::PresentationQosAccessScopeKind to_runtime(PresentationQosAccessScopeKind kind) {
  return at_position(kind, std::array{rt::PresentationQosAccessScopeKind::Instance,
                                      rt::PresentationQosAccessScopeKind::Topic,
                                      rt::PresentationQosAccessScopeKind::Group});
}

rt::ReliabilityQosPolicyKind to_runtime(ReliabilityQosPolicyKind kind) {
  return at_position(kind, std::array{rt::ReliabilityQosPolicyKind::BestEffort,
                                      rt::ReliabilityQosPolicyKind::Reliable});
}

rt::LivelinessQosPolicyKind to_runtime(LivelinessQosPolicyKind kind) {
  return at_position(kind, std::array{rt::LivelinessQosPolicyKind::Automatic,
                                      rt::LivelinessQosPolicyKind::ManualByParticipant,
                                      rt::LivelinessQosPolicyKind::ManualByTopic});
}

rt::DurabilityQosPolicyKind to_runtime(DurabilityQosPolicyKind kind) {
  return at_position(
      kind,
      std::array{rt::DurabilityQosPolicyKind::Volatile, rt::DurabilityQosPolicyKind::TransientLocal,
                 rt::DurabilityQosPolicyKind::Transient, rt::DurabilityQosPolicyKind::Persistent});
}

// Reception time is at position 0 and source time at 1. The lifespan reference below has them the
// other way round, so the two lists must not be reordered to match.
rt::DestinationOrderQosPolicyKind to_runtime(DestinationOrderQosPolicyKind kind) {
  return at_position(kind, std::array{rt::DestinationOrderQosPolicyKind::ByReceptionTimestamp,
                                      rt::DestinationOrderQosPolicyKind::BySourceTimestamp});
}

rt::LifespanReferenceQosPolicyKind to_runtime(LifespanReferenceQosPolicyKind kind) {
  return at_position(kind, std::array{rt::LifespanReferenceQosPolicyKind::BySourceTimestamp,
                                      rt::LifespanReferenceQosPolicyKind::ByReceptionTimestamp});
}

// The second XCDR id sits at position 2, after the XML one, and not beside the first.
rt::DataRepresentationId to_runtime(DataRepresentationId id) {
  return at_position(id, std::array{rt::DataRepresentationId::XcdrDataRepresentation,
                                    rt::DataRepresentationId::XmlDataRepresentation,
                                    rt::DataRepresentationId::Xcdr2DataRepresentation});
}

rt::TypeConsistencyKind to_runtime(TypeConsistencyKind kind) {
  return at_position(kind, std::array{rt::TypeConsistencyKind::DisallowTypeCoercion,
                                      rt::TypeConsistencyKind::AllowTypeCoercion});
}

}  // namespace zorvane::config::types
