#pragma once

#include <cstdint>
#include <span>

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::xtypes {
class DynamicData;
class DynamicTypeSupport;
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::publication {

// What a writer checks of a sample before anything of it is recorded or sent, so that a reader
// never receives bytes it would decode as another type.

// BadParameter, naming both type names, when the dynamic sample is not of the writer's type:
// the same type object (also built twice) is the same type, compared by its complete type
// identifier where both have one, else by name. A sample without a type is refused too.
// `dynamic` is `support` when it is a run-time defined type's (the caller casts it once), else
// null.
infrastructure::DdsResult<void> check_sample_type(const xtypes::TypeSupport& support,
                                                  const xtypes::DynamicTypeSupport* dynamic,
                                                  const xtypes::DynamicData& sample);

// BadParameter, naming the header's representation identifier, when a serialized sample's
// encapsulation header is not one the QoS's data representations allow (XCDR1: the plain and
// parameter-list CDR ids, XCDR2: the plain, delimited and parameter-list CDR2 ids, XML: its own;
// an empty list means XCDR1), or when the payload is too short to hold a header. An empty
// payload passes: it is written as it is.
infrastructure::DdsResult<void> check_encapsulation(const infrastructure::qos::DataWriterQos& qos,
                                                    std::span<const std::uint8_t> payload);

}  // namespace zorvane::dcps::publication
