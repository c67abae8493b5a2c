/*
 * Names the type support of publication records and declares its templates as instantiated
 * elsewhere.
 */
#pragma once

#include "builtin/topic/endpoint_type_support.hpp"

namespace zorvane::builtin::topic {

struct PublicationBuiltinTopicData;

// Type name "PublicationBuiltinTopicData".
using PublicationBuiltinTopicDataTypeSupport = EndpointTypeSupport<PublicationBuiltinTopicData>;
// Needs its matching definition in publication_type_support.cpp.
extern template class DescribedTypeSupport<PublicationBuiltinTopicData>;
extern template class EndpointTypeSupport<PublicationBuiltinTopicData>;

}  // namespace zorvane::builtin::topic
