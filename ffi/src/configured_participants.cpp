// Configured participants of the C API: a participant made with everything its declaration
// declares, its declared writers and readers handed out as ordinary handles, its destruction,
// and the dynamic type supports of the factory's XML types.

#include <memory>
#include <string_view>

#include "common/log.hpp"
#include "dcps/domain/configured_participant.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dynamic_cells.hpp"
#include "endpoint_records.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::ConfiguredParticipant;
using zorvane::dcps::domain::DomainParticipantFactory;

namespace {

using ConfiguredParticipantCell = Cell<HandleKind::ConfiguredParticipant, ConfiguredParticipant>;

constexpr std::string_view kLogTarget = "zorvane::ffi::configured";

// The body of a getter: `find` (configured participant, name) gives the one declared entity of
// that key or name with an application handle of its own, which a new handle of `CellType`
// takes. None, or an ambiguous name, is 200 and leaves the last error as it was.
template <class CellType, class Handle, class Find>
std::int32_t get_declared(const ZorvaneConfiguredParticipant* configured, const char* name,
                          Handle** out, Find&& find) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{configured, "configured"}, {name, "name"}, {out, "out"}})) {
      return code;
    }
    const auto text = text_in(name);
    auto* cell = open<ConfiguredParticipantCell>(configured);
    if (!text || cell == nullptr) return ZorvaneBadParameter;
    auto entity = find(cell->value, *text);
    if (!entity) return ZorvaneNotFound;
    using Record = typename decltype(CellType::value)::element_type;
    *out = make_handle<Handle, CellType>(std::make_shared<Record>(std::move(entity)));
    return ZorvaneOk;
  });
}

}  // namespace

extern "C" {

std::int32_t zorvane_get_dynamic_type_support(const char* type_name,
                                              ZorvaneDynamicTypeSupport** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{type_name, "type_name"}, {out, "out"}})) return code;
    const auto text = text_in(type_name);
    if (!text) return ZorvaneBadParameter;
    auto support = DomainParticipantFactory::get_instance()->get_dynamic_type_support(*text);
    if (support) {
      *out = make_handle<ZorvaneDynamicTypeSupport, DynamicTypeSupportCell>(std::move(*support));
    }
    return to_return_code(support);
  });
}

std::int32_t zorvane_create_participant_from_config(ZorvaneDomainParticipantFactory* /*factory*/,
                                                    const char* path,
                                                    ZorvaneConfiguredParticipant** out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{path, "path"}, {out, "out"}})) return code;
    const auto text = text_in(path);
    if (!text) return ZorvaneBadParameter;
    auto configured =
        DomainParticipantFactory::get_instance()->create_participant_from_config(*text);
    if (!configured) return error_to_return_code(configured.error());
    *out = make_handle<ZorvaneConfiguredParticipant, ConfiguredParticipantCell>(
        std::move(*configured));
    return ZorvaneOk;
  });
}

std::int32_t zorvane_configured_participant_get_datawriter(
    const ZorvaneConfiguredParticipant* configured, const char* name, ZorvaneDataWriter** out) {
  return get_declared<DataWriterCell>(
      configured, name, out, [](const ConfiguredParticipant& participant, std::string_view text) {
        return participant.only_datawriter(text);
      });
}

std::int32_t zorvane_configured_participant_get_datareader(
    const ZorvaneConfiguredParticipant* configured, const char* name, ZorvaneDataReader** out) {
  return get_declared<DataReaderCell>(
      configured, name, out, [](const ConfiguredParticipant& participant, std::string_view text) {
        return participant.only_datareader(text);
      });
}

void zorvane_configured_participant_destroy(ZorvaneConfiguredParticipant* configured) {
  (void)entry([&]() -> std::int32_t {
    auto* cell = open<ConfiguredParticipantCell>(configured);
    if (cell == nullptr) return ZorvaneOk;
    // The participant outlives the record's handles: the factory retains it until deleted.
    const auto participant = cell->value.participant();
    free_cell(cell);
    if (!participant) return ZorvaneOk;
    if (auto emptied = participant->delete_contained_entities(); !emptied) {
      ZORVANE_LOG_WARN(kLogTarget, "configured participant: deleting its entities failed: {}",
                       emptied.error().to_string());
    }
    if (auto deleted = DomainParticipantFactory::get_instance()->delete_participant(participant);
        !deleted) {
      ZORVANE_LOG_WARN(kLogTarget, "configured participant: deleting it failed: {}",
                       deleted.error().to_string());
    }
    return ZorvaneOk;
  });
}

}  // extern "C"
