// The type supports of the publication and subscription records: their names, and the
// instantiations that their headers declare.
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/subscription_type_support.hpp"

#include "builtin/topic/endpoint_type_support_internal.hpp"

namespace zorvane::builtin::topic {

// The specialization has to stand above the `EndpointTypeSupport` instantiation below, which
// compiles member bodies that read these constants; the primary template is declared without a
// definition.
template <>
struct EndpointTraits<PublicationBuiltinTopicData> {
  static constexpr std::string_view kTypeName = "PublicationBuiltinTopicData";
  static constexpr std::string_view kTypePath =
      "zorvane::common::builtin::topic::publication_builtin_topic_data::"
      "PublicationBuiltinTopicData";
  // The module part of `kTypePath`, without the type name at its end; `instance_handle` logs its
  // key failures under it.
  static constexpr std::string_view kLogTarget =
      "zorvane::common::builtin::topic::publication_builtin_topic_data";
};

// Instantiating the derived support does not instantiate all members of its base, so the base gets
// a line of its own.
template class DescribedTypeSupport<PublicationBuiltinTopicData>;
template class EndpointTypeSupport<PublicationBuiltinTopicData>;

template <>
struct EndpointTraits<SubscriptionBuiltinTopicData> {
  static constexpr std::string_view kTypeName = "SubscriptionBuiltinTopicData";
  static constexpr std::string_view kTypePath =
      "zorvane::common::builtin::topic::subscription_builtin_topic_data::"
      "SubscriptionBuiltinTopicData";
  static constexpr std::string_view kLogTarget =
      "zorvane::common::builtin::topic::subscription_builtin_topic_data";
};

// As above, the traits come first and the base is named separately.
template class DescribedTypeSupport<SubscriptionBuiltinTopicData>;
template class EndpointTypeSupport<SubscriptionBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
