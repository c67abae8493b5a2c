/*
 * Packs a writer's entity id into a heartbeat command and unpacks it again, and keeps a
 * process-wide map from participant guid to sending handler. The map is guarded by one mutex and
 * holds weak pointers, so being registered doesn't keep a handler alive.
 */
#include "rtps/logic/sending_handler.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace zorvane::rtps::logic {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<types::Guid, std::weak_ptr<SendingHandler>> handlers;
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: used from late threads
  return *instance;
}

}  // namespace

task::SendingCommand heartbeat_command(const types::EntityId& writer_id) {
  task::SendingCommand command;
  command.kind = kHeartbeatCommand;
  // Three key bytes, then the kind: the four bytes, in the order `parse_heartbeat_command` reads
  // them.
  command.payload.assign(writer_id.entity_key.begin(), writer_id.entity_key.end());
  command.payload.push_back(writer_id.entity_kind.value);
  return command;
}

std::optional<types::EntityId> parse_heartbeat_command(const task::SendingCommand& command) {
  // The size check also makes the fixed indexes below valid.
  if (command.kind != kHeartbeatCommand || command.payload.size() != 4) return std::nullopt;
  types::EntityId id;
  for (std::size_t i = 0; i < 3; ++i) id.entity_key[i] = command.payload[i];
  id.entity_kind.value = command.payload[3];
  return id;
}

types::Guid participant_guid(const types::GuidPrefix& prefix) {
  // The RTPS entity id of every participant is the same, so the prefix alone gives the full guid.
  return types::Guid{prefix, types::EntityId{{0x00, 0x00, 0x01}, types::EntityKind{0xc1}}};
}

void register_sending_handler(const types::Guid& participant,
                              std::weak_ptr<SendingHandler> handler) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering again for the same participant replaces the earlier handler.
  r.handlers.insert_or_assign(participant, std::move(handler));
}

void unregister_sending_handler(const types::Guid& participant) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.handlers.erase(participant);
}

std::shared_ptr<SendingHandler> lookup_sending_handler(const types::Guid& participant) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.handlers.find(participant);
  if (it == r.handlers.end()) return nullptr;
  // The strong pointer keeps the handler alive for the caller after the mutex is released. An
  // expired entry is dropped under the same lock, so a newer registration can't be erased by
  // mistake.
  auto handler = it->second.lock();
  if (!handler) r.handlers.erase(it);
  return handler;
}

}  // namespace zorvane::rtps::logic
