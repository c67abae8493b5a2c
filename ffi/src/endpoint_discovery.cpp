// The endpoint-discovery callback: a C function called on the discovery thread with a copy of
// each remote writer's or reader's record, or the GUID of one that is gone.

#include <array>
#include <memory>
#include <type_traits>
#include <variant>

#include "builtin_records.hpp"
#include "cells.hpp"
#include "common/log.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "entry.hpp"
#include "rtps/entities/participant/endpoint_discovery.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
namespace participant_rtps = zorvane::rtps::entities::participant;

namespace {

constexpr std::string_view kDiscoveryTarget = "zorvane::ffi::endpoint_discovery";

// The records live in cells of their own kinds, so that the accessors check them as any
// record; they are freed when the C function returns.
template <class CellType, class Handle, class Record>
void call_with_endpoint_record(ZorvaneEndpointDiscoveryCallback callback, void* user_data,
                               bool is_publication, const Record& record) {
  auto* cell = new CellType(record);
  const auto guid = record.endpoint_guid.to_c_guid();
  auto* handle = reinterpret_cast<const Handle*>(cell);
  struct Release {
    CellType* cell;
    ~Release() { free_cell(cell); }
  } release{cell};
  if (is_publication) {
    callback(user_data, 1, 1, reinterpret_cast<const ZorvanePublicationBuiltinTopicData*>(handle),
             nullptr, guid.data());
  } else {
    callback(user_data, 0, 1, nullptr,
             reinterpret_cast<const ZorvaneSubscriptionBuiltinTopicData*>(handle), guid.data());
  }
}

void dispatch_endpoint_event(ZorvaneEndpointDiscoveryCallback callback, void* user_data,
                             const participant_rtps::DiscoveredEndpointEvent& event) {
  std::visit(
      [&](const auto& happened) {
        using Event = std::decay_t<decltype(happened)>;
        if constexpr (std::is_same_v<Event, participant_rtps::WriterDiscovered>) {
          call_with_endpoint_record<PublicationDataCell, ZorvanePublicationBuiltinTopicData>(
              callback, user_data, true, happened.data);
        } else if constexpr (std::is_same_v<Event, participant_rtps::ReaderDiscovered>) {
          call_with_endpoint_record<SubscriptionDataCell, ZorvaneSubscriptionBuiltinTopicData>(
              callback, user_data, false, happened.data);
        } else {
          const bool is_publication = std::is_same_v<Event, participant_rtps::WriterRemoved>;
          const auto guid = happened.guid.to_c_guid();
          callback(user_data, is_publication ? 1 : 0, 0, nullptr, nullptr, guid.data());
        }
      },
      event);
}

}  // namespace

extern "C" {

// A NULL callback unregisters: nothing is called for later events.
std::int32_t zorvane_participant_set_endpoint_discovery_callback(
    ZorvaneDomainParticipant* participant, ZorvaneEndpointDiscoveryCallback callback,
    void* user_data) {
  return on_cell<ParticipantCell>(
      participant, "participant", {}, [&](const std::shared_ptr<DomainParticipant>& p) {
        std::shared_ptr<const participant_rtps::EndpointDiscoveryCallback> installed;
        if (callback != nullptr) {
          installed = std::make_shared<const participant_rtps::EndpointDiscoveryCallback>(
              [callback, user_data](const participant_rtps::DiscoveredEndpointEvent& event) {
                // Nothing may leave into the discovery thread: a copy that cannot be made
                // skips this one call.
                try {
                  dispatch_endpoint_event(callback, user_data, event);
                } catch (const std::exception& failure) {
                  ZORVANE_LOG_WARN(kDiscoveryTarget, "Endpoint discovery callback skipped: {}",
                                   failure.what());
                }
              });
        }
        return to_return_code(p->set_endpoint_discovery_callback(std::move(installed)));
      });
}

}  // extern "C"
