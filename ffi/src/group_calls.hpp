#pragma once

// The calls publishers and subscribers share: one body each, for the C functions of both
// families. `Group` is the publisher or subscriber class, `GroupQosRecord` its QoS record
// (a `GroupQos` under its own name).

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "entry.hpp"

namespace zorvane::ffi {

// Creates a group with the QoS object (NULL: the participant's default group QoS) through
// `create` (participant, optional QoS record) and stores its new handle.
template <class CellType, class Handle, class GroupQosRecord, class Create>
std::int32_t create_group(ZorvaneDomainParticipant* participant, const ZorvaneGroupQos* qos,
                          Handle** out, std::string_view out_name, Create&& create) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{participant, "participant"}, {out, out_name}})) return code;
    auto* cell = open<ParticipantCell>(participant);
    const auto* qos_cell = open<GroupQosCell>(qos);
    if (cell == nullptr || (qos != nullptr && qos_cell == nullptr)) return ZorvaneBadParameter;
    std::optional<GroupQosRecord> record;
    if (qos_cell) record = GroupQosRecord{qos_cell->value};
    auto created = create(*cell->value, std::move(record));
    if (!created) return error_to_return_code(created.error());
    *out = make_handle<Handle, CellType>(std::move(*created));
    return ZorvaneOk;
  });
}

// The same with the group QoS of a profile, through `create` (participant, path).
template <class CellType, class Handle, class Create>
std::int32_t create_group_with_profile(ZorvaneDomainParticipant* participant, const char* qos_path,
                                       Handle** out, std::string_view out_name, Create&& create) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required(
            {{participant, "participant"}, {qos_path, "qos_path"}, {out, out_name}})) {
      return code;
    }
    const auto path = text_in(qos_path);
    auto* cell = open<ParticipantCell>(participant);
    if (!path || cell == nullptr) return ZorvaneBadParameter;
    auto created = create(*cell->value, *path);
    if (!created) return error_to_return_code(created.error());
    *out = make_handle<Handle, CellType>(std::move(*created));
    return ZorvaneOk;
  });
}

template <class CellType, class Handle, class GroupQosRecord>
std::int32_t group_set_qos(Handle* group, std::string_view name, const ZorvaneGroupQos* qos) {
  return on_cell<CellType>(group, name, {{qos, "qos"}}, [&](const auto& entity) -> std::int32_t {
    const auto* qos_cell = open<GroupQosCell>(qos);
    if (qos_cell == nullptr) return ZorvaneBadParameter;
    return to_return_code(entity->set_qos(GroupQosRecord{qos_cell->value}));
  });
}

template <class CellType, class Handle>
std::int32_t group_get_qos(Handle* group, std::string_view name, ZorvaneGroupQos** qos_out) {
  return on_cell<CellType>(group, name, {{qos_out, "qos_out"}}, [&](const auto& entity) {
    auto qos = entity->get_qos();
    if (qos) {
      *qos_out = make_handle<ZorvaneGroupQos, GroupQosCell>(
          static_cast<const infrastructure::qos::GroupQos&>(*qos));
    }
    return to_return_code(qos);
  });
}

// Writes the 16 bytes of the group's GUID.
template <class CellType, class Handle>
std::int32_t group_get_instance_handle(Handle* group, std::string_view name,
                                       std::uint8_t* handle_out) {
  return on_cell<CellType>(group, name, {{handle_out, "handle_out"}}, [&](const auto& entity) {
    auto handle = entity->get_instance_handle();
    if (handle) std::memcpy(handle_out, handle->value.data(), handle->value.size());
    return to_return_code(handle);
  });
}

template <class CellType, class Handle>
std::int32_t group_delete_contained_entities(Handle* group, std::string_view name) {
  return on_cell<CellType>(group, name, {}, [](const auto& entity) {
    return to_return_code(entity->delete_contained_entities());
  });
}

}  // namespace zorvane::ffi
