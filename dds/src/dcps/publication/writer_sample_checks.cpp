// The checks of a written sample against the writer: its type, its encapsulation.

#include "dcps/publication/writer_sample_checks_internal.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

#include "serialize/cdr/representation_id.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_identifier.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace cdr = serialize::cdr;
namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;

namespace {

// The XML representation's encapsulation identifier.
constexpr std::uint16_t kXml = 0x0004;

tl::unexpected<DdsError> bad_parameter(std::string text) {
  return tl::unexpected(DdsError::with_text(DdsError::Kind::BadParameter, std::move(text)));
}

// Compares identifier ranges, which relies on the numbering of the encapsulations. Both byte
// orders of a representation are accepted.
bool allows(qos::DataRepresentationId representation, std::uint16_t id) {
  switch (representation) {
    case qos::DataRepresentationId::XcdrDataRepresentation:
      return id <= cdr::kPlCdrLe;
    case qos::DataRepresentationId::Xcdr2DataRepresentation:
      return id >= cdr::kCdr2Be && id <= cdr::kPlCdr2Le;
    case qos::DataRepresentationId::XmlDataRepresentation:
      return id == kXml;
  }
  // Reached only by a value outside the enumeration, which allows nothing.
  return false;
}

// The table is indexed by the identifier itself, so its order must not change. Index 5 has no
// name, and identifiers past the end get an empty one too; the error text then shows the number
// alone.
std::string_view id_name(std::uint16_t id) {
  static constexpr std::string_view kNames[] = {
      "CDR_BE",  "CDR_LE",  "PL_CDR_BE", "PL_CDR_LE", "XML",        "",
      "CDR2_BE", "CDR2_LE", "D_CDR2_BE", "D_CDR2_LE", "PL_CDR2_BE", "PL_CDR2_LE"};
  return id < std::size(kNames) ? kNames[id] : std::string_view();
}

std::string representation_list(const std::vector<qos::DataRepresentationId>& list) {
  std::string out;
  for (const auto id : list) {
    if (!out.empty()) out += ", ";
    out += qos::debug_string(id);
  }
  return out;
}

}  // namespace

// Compares in order of cost and certainty: the same type object, then complete type identifiers,
// then bare names. Names decide only when the writer's support has no identifier or one side's is
// not a complete one.
DdsResult<void> check_sample_type(const xtypes::TypeSupport& support,
                                  const xtypes::DynamicTypeSupport* dynamic,
                                  const xtypes::DynamicData& sample) {
  const auto& type = sample.dynamic_type();
  if (!type) {
    return bad_parameter(fmt::format(
        "DataWriter of type \"{}\" cannot write a sample without a type", support.type_name()));
  }
  // The writer's own type, as a sample made from its support has it: nothing to compare.
  if (dynamic != nullptr && dynamic->dynamic_type() == type) return {};
  using Kind = xtypes::TypeIdentifier::Kind;
  const std::optional<xtypes::TypeIdentifier> own = support.type_identifier();
  const xtypes::TypeIdentifier& theirs = type->type_identifier();
  // The complete identifier hashes the whole type object, name and structure: equal objects
  // built twice agree, and a type of the same name but other members does not.
  const bool same =
      own && own->kind() == Kind::CompleteTypeId && theirs.kind() == Kind::CompleteTypeId
          ? *own == theirs
          : support.type_name() == type->type_name();
  if (same) return {};
  // Equal names can fail only through differing complete identifiers, so this text says that
  // another type bears the name; otherwise the reader would see the same name twice without a
  // reason.
  if (support.type_name() == type->type_name()) {
    return bad_parameter(
        fmt::format("DataWriter of type \"{}\" cannot write a sample of another type named \"{}\"",
                    support.type_name(), type->type_name()));
  }
  return bad_parameter(fmt::format("DataWriter of type \"{}\" cannot write a sample of type \"{}\"",
                                   support.type_name(), type->type_name()));
}

// Looks only at the identifier in the header, not at the body. With the payload starting 00 07 and
// an empty QoS list, the identifier is 7, which lies outside the XCDR1 range, and the text names
// 0x0007 (CDR2_LE) against [XcdrDataRepresentation].
DdsResult<void> check_encapsulation(const qos::DataWriterQos& qos,
                                    std::span<const std::uint8_t> payload) {
  // An empty payload has no header to judge and is accepted.
  if (payload.empty()) return {};
  // Must come before the identifier is read, since a one-byte payload has no second byte.
  if (payload.size() < cdr::kEncapsulationHeaderSize) {
    return bad_parameter(fmt::format(
        "Serialized sample of {} bytes is shorter than its encapsulation header", payload.size()));
  }
  // The identifier is big-endian whatever the body's order.
  const auto id = static_cast<std::uint16_t>((payload[0] << 8) | payload[1]);
  const auto& configured = qos.data_representation.value;
  // An empty list stands for XCDR1 alone, the same default the error text below spells out.
  if (configured.empty()) {
    if (allows(qos::DataRepresentationId::XcdrDataRepresentation, id)) return {};
  } else {
    // One matching entry is enough, whatever its place in the list.
    for (const auto representation : configured) {
      if (allows(representation, id)) return {};
    }
  }
  const std::string_view name = id_name(id);
  return bad_parameter(fmt::format(
      "Encapsulation 0x{:04x}{} is not allowed by the writer's data representation [{}]", id,
      name.empty() ? std::string() : fmt::format(" ({})", name),
      configured.empty() ? std::string("XcdrDataRepresentation")
                         : representation_list(configured)));
}

}  // namespace zorvane::dcps::publication
