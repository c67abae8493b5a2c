// The participant factory and participants of the C API.

#include <cstring>
#include <optional>

#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "deletion.hpp"
#include "entry.hpp"
#include "infrastructure/status_kind.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::infrastructure::STATUS_MASK_ALL;
using zorvane::infrastructure::qos::DomainParticipantQos;

namespace {

// The process-wide instance is fetched on each call; the C factory handle holds no reference to
// it.
DomainParticipantFactory& factory() { return *DomainParticipantFactory::get_instance(); }

// Moves the shared reference into a new cell, which then co-owns the participant. Callers come
// here only once they have a participant and have checked `participant_out`, because the pointer
// is written without a test.
std::int32_t store_participant(std::shared_ptr<DomainParticipant> participant,
                               ZorvaneDomainParticipant** participant_out) {
  *participant_out = make_handle<ZorvaneDomainParticipant, ParticipantCell>(std::move(participant));
  return ZorvaneOk;
}

// The body of a participant operation.
template <class Body>
std::int32_t on_participant(ZorvaneDomainParticipant* participant,
                            std::initializer_list<Required> outputs, Body&& body) {
  // The body gets a plain reference, enough for operations on a live participant. Deletion needs
  // the shared pointer itself and goes through delete_handle instead.
  return on_cell<ParticipantCell>(
      participant, "participant", outputs,
      [&](const std::shared_ptr<DomainParticipant>& p) -> std::int32_t { return body(*p); });
}

}  // namespace

extern "C" {

// Each call allocates a cell of its own, so two calls give two different handles to the same
// factory, and each needs its own finalize.
std::int32_t zorvane_domain_participant_factory_get_instance(
    ZorvaneDomainParticipantFactory** factory_out) {
  return entry([&] {
    if (auto code = check_required({{factory_out, "factory_out"}})) return code;
    *factory_out = make_handle<ZorvaneDomainParticipantFactory, FactoryCell>(std::uint8_t{1});
    return std::int32_t{ZorvaneOk};
  });
}

// Frees the handle's cell only; the factory instance and its participants are not touched. A
// second finalize soon afterwards finds the wiped tag and gets ZorvaneBadParameter.
std::int32_t zorvane_domain_participant_factory_finalize(
    ZorvaneDomainParticipantFactory* factory_token) {
  return entry([&] {
    // Tested before `open`, which answers null both for a null handle and for one of the wrong
    // kind; the order keeps the two codes apart.
    if (factory_token == nullptr) return std::int32_t{ZorvaneNullPointer};
    auto* cell = open<FactoryCell>(factory_token);
    if (cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    free_cell(cell);
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_domain_participant_factory_lookup_participant(
    ZorvaneDomainParticipantFactory*, std::int32_t domain_id,
    ZorvaneDomainParticipant** participant_out) {
  return entry([&] {
    if (auto code = check_required({{participant_out, "participant_out"}})) return code;
    auto found = factory().lookup_participant(domain_id);
    // Finding no participant is a success: the caller must test the returned pointer, not just the
    // code.
    if (!found) {
      *participant_out = nullptr;
      return std::int32_t{ZorvaneOk};
    }
    // A hit is wrapped in a new cell, so the caller holds a further handle to a participant that
    // may already have others.
    return store_participant(std::move(found), participant_out);
  });
}

std::int32_t zorvane_domain_participant_factory_set_qos(ZorvaneDomainParticipantFactory*,
                                                        int autoenable) {
  return entry([&] {
    // Any non-zero value counts as true. The factory handle is not read here; the setting goes to
    // the shared instance.
    factory().set_qos(autoenable != 0);
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_domain_participant_factory_get_qos(ZorvaneDomainParticipantFactory*,
                                                        std::uint8_t* autoenable_out) {
  return entry([&] {
    if (auto code = check_required({{autoenable_out, "autoenable_out"}})) return code;
    *autoenable_out = factory().get_qos() ? 1 : 0;
    return std::int32_t{ZorvaneOk};
  });
}

// A null `qos` is a valid request and passes an empty optional to the factory, in place of a
// record.
std::int32_t zorvane_domain_participant_factory_set_default_participant_qos(
    ZorvaneDomainParticipantFactory*, const ZorvaneDomainParticipantQos* qos) {
  return entry([&] {
    const auto* cell = open<ParticipantQosCell>(qos);
    // `open` gives null for a null handle too, so only a non-null handle that fails to open is an
    // error. Without the first test, a null `qos` would be refused.
    if (qos != nullptr && cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    // The record is copied out of the cell, so the caller still owns the QoS object and may change
    // or destroy it after the call.
    factory().set_default_participant_qos(cell ? std::optional(cell->value) : std::nullopt);
    return std::int32_t{ZorvaneOk};
  });
}

// Hands out a new QoS object that the caller owns and releases with
// zorvane_participant_qos_destroy. Editing it does not change the factory's default until it is
// passed to the setter.
std::int32_t zorvane_domain_participant_factory_get_default_participant_qos(
    ZorvaneDomainParticipantFactory*, ZorvaneDomainParticipantQos** qos_out) {
  return entry([&] {
    if (auto code = check_required({{qos_out, "qos_out"}})) return code;
    *qos_out = make_handle<ZorvaneDomainParticipantQos, ParticipantQosCell>(
        factory().get_default_participant_qos());
    return std::int32_t{ZorvaneOk};
  });
}

std::int32_t zorvane_create_participant(ZorvaneDomainParticipantFactory*, std::int32_t domain_id,
                                        const ZorvaneDomainParticipantQos* qos,
                                        ZorvaneDomainParticipant** participant_out) {
  return entry([&] {
    if (auto code = check_required({{participant_out, "participant_out"}})) return code;
    const auto* cell = open<ParticipantQosCell>(qos);
    // Null means that no QoS was given and is passed on as an empty optional; a handle of another
    // kind, or a deleted one, is refused before anything is created.
    if (qos != nullptr && cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    auto created = factory().create_participant(
        domain_id, cell ? std::optional(cell->value) : std::nullopt, nullptr, STATUS_MASK_ALL);
    // On failure `*participant_out` keeps whatever the caller had in it, unlike a lookup without a
    // match, which sets it to null.
    if (!created) return error_to_return_code(created.error());
    return store_participant(std::move(*created), participant_out);
  });
}

// The factory resolves the profile's participant QoS, then creates as without a profile.
std::int32_t zorvane_create_participant_with_profile(ZorvaneDomainParticipantFactory*,
                                                     std::int32_t domain_id, const char* qos_path,
                                                     ZorvaneDomainParticipant** participant_out) {
  return entry([&] {
    if (auto code =
            check_required({{qos_path, "qos_path"}, {participant_out, "participant_out"}})) {
      return code;
    }
    // The checks run from cheap to costly: pointers, then the path's text, then the profile, and
    // only then the creation. A failure at one step leaves nothing from the later ones to undo.
    const auto path = text_in(qos_path);
    if (!path) return std::int32_t{ZorvaneBadParameter};
    auto qos = factory().get_participant_qos_from_profile(*path);
    if (!qos) return error_to_return_code(qos.error());
    // The resolved QoS is moved in, so `qos` must not be read after this call.
    auto created =
        factory().create_participant(domain_id, std::move(*qos), nullptr, STATUS_MASK_ALL);
    if (!created) return error_to_return_code(created.error());
    return store_participant(std::move(*created), participant_out);
  });
}

// The factory takes the shared pointer to find the participant it should delete, so the lambda
// receives that rather than the plain reference on_participant gives.
std::int32_t zorvane_delete_participant(ZorvaneDomainParticipant* participant) {
  return delete_handle<ParticipantCell>(participant,
                                        [](const std::shared_ptr<DomainParticipant>& deleting) {
                                          return factory().delete_participant(deleting);
                                        });
}

std::int32_t zorvane_participant_assert_liveliness(ZorvaneDomainParticipant* participant) {
  return on_participant(participant, {},
                        [](DomainParticipant& p) { return to_return_code(p.assert_liveliness()); });
}

std::int32_t zorvane_participant_get_domain_id(ZorvaneDomainParticipant* participant,
                                               std::int32_t* domain_id_out) {
  return on_participant(participant, {{domain_id_out, "domain_id_out"}}, [&](DomainParticipant& p) {
    auto id = p.get_domain_id();
    // The output is written only when the value exists; the same result then supplies the return
    // code, so value and code cannot disagree.
    if (id) *domain_id_out = *id;
    return to_return_code(id);
  });
}

std::int32_t zorvane_participant_set_qos(ZorvaneDomainParticipant* participant,
                                         const ZorvaneDomainParticipantQos* qos) {
  // `qos` is listed as required, so null is not a way to ask for the defaults here, as it is in
  // zorvane_create_participant.
  return on_participant(participant, {{qos, "qos"}}, [&](DomainParticipant& p) {
    const auto* cell = open<ParticipantQosCell>(qos);
    if (cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    return to_return_code(p.set_qos(cell->value));
  });
}

std::int32_t zorvane_participant_get_qos(ZorvaneDomainParticipant* participant,
                                         ZorvaneDomainParticipantQos** qos_out) {
  return on_participant(participant, {{qos_out, "qos_out"}}, [&](DomainParticipant& p) {
    auto qos = p.get_qos();
    // The new cell holds its own copy of the record. Changes to it reach the participant only
    // through zorvane_participant_set_qos.
    if (qos) *qos_out = make_handle<ZorvaneDomainParticipantQos, ParticipantQosCell>(*qos);
    return to_return_code(qos);
  });
}

std::int32_t zorvane_participant_delete_contained_entities(ZorvaneDomainParticipant* participant) {
  return on_participant(participant, {}, [](DomainParticipant& p) {
    return to_return_code(p.delete_contained_entities());
  });
}

std::int32_t zorvane_participant_get_current_time(ZorvaneDomainParticipant* participant,
                                                  std::int32_t* sec_out,
                                                  std::uint32_t* nanosec_out) {
  return on_participant(participant, {{sec_out, "sec_out"}, {nanosec_out, "nanosec_out"}},
                        [&](DomainParticipant& p) {
                          auto now = p.get_current_time();
                          // Both parts are written together or not at all, so a failed call never
                          // leaves seconds from one reading beside nanoseconds from another.
                          if (now) {
                            *sec_out = now->sec;
                            *nanosec_out = now->nanosec;
                          }
                          return to_return_code(now);
                        });
}

std::int32_t zorvane_participant_contains_entity(ZorvaneDomainParticipant* participant,
                                                 const std::uint8_t* handle,
                                                 std::uint8_t* result_out) {
  return on_participant(participant, {{handle, "handle"}, {result_out, "result_out"}},
                        [&](DomainParticipant& p) {
                          zorvane::types::InstanceHandle wanted{.is_defined = true};
                          // The length is fixed by the size of the handle value and the C
                          // signature carries none, so `handle` must point to at least that many
                          // readable bytes.
                          std::memcpy(wanted.value.data(), handle, wanted.value.size());
                          auto contained = p.contains_entity(wanted);
                          // Two levels: whether the question could be answered, then the answer
                          // itself. An entity that is not contained gives 0 in `*result_out` with
                          // ZorvaneOk.
                          if (contained) *result_out = *contained ? 1 : 0;
                          return to_return_code(contained);
                        });
}

}  // extern "C"
