#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "serialize/cdr/extensibility_kind.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

// The encoding a writer's own serializations use (dynamic samples, key-only payloads): the
// first representation of the QoS that is not XML, an empty list meaning XCDR1; Error "No
// supported DataRepresentationId found in QoS policy" when there is none.
infrastructure::DdsResult<xtypes::RepresentationRequest> writer_representation(
    const infrastructure::qos::DataWriterQos& qos, serialize::cdr::ExtensibilityKind extensibility);

}  // namespace zorvane::dcps::publication
