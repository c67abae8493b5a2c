/*
 * Instantiates the generic endpoint type support for publication records and supplies the names it
 * is given through a traits specialization.
 */
#include "builtin/topic/publication_type_support.hpp"

#include "builtin/topic/endpoint_type_support_internal.hpp"

namespace zorvane::builtin::topic {

// Must precede the instantiations below, since a specialization may not follow a use that would
// instantiate it implicitly.
template <>
struct EndpointTraits<PublicationBuiltinTopicData> {
  static constexpr std::string_view kTypeName = "PublicationBuiltinTopicData";
  // The two literals join into one string.
  static constexpr std::string_view kTypePath =
      "zorvane::common::builtin::topic::publication_builtin_topic_data::"
      "PublicationBuiltinTopicData";
  static constexpr std::string_view kLogTarget =
      "zorvane::common::builtin::topic::publication_builtin_topic_data";
};

template class DescribedTypeSupport<PublicationBuiltinTopicData>;
template class EndpointTypeSupport<PublicationBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
