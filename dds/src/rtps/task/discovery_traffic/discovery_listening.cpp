/*
 * Starts up to two discovery threads, one for each listener supplied. Each start builds a task
 * context from the shared setup, moves the task and its listener into the thread's body, and gives
 * the thread handle a wake function working through that thread's own waker cell. Both threads
 * share the same handlers object.
 */
#include "rtps/task/discovery_traffic/discovery_listening.hpp"

#include <string>
#include <utility>

#include "rtps/task/discovery_traffic/discovery_listening_tasks.hpp"

namespace zorvane::rtps::task::discovery_traffic {

namespace {

struct ListeningThreadKind {
  std::string_view name;
  std::string_view log_target;
  std::string_view start_failure;
};

constexpr ListeningThreadKind kMulticastThread{
    kMulticastListeningThreadName, kMulticastListeningTarget,
    "Failed to create discovery multicast listening thread"};
constexpr ListeningThreadKind kUnicastThread{kUnicastListeningThreadName, kUnicastListeningTarget,
                                             "Failed to create discovery unicast listening thread"};

// The body owns the task and the listener; the loop's result is dropped, since a failed poll
// only ends the thread.
template <class Task>
std::unique_ptr<utils::threads::InternalThread> start_listening_thread(
    const ListeningThreadKind& kind, Task task, transport::TransportListener listener) {
  // Read before the task is moved into the body below, as is the waker cell. The wake function
  // keeps its own share of the cell, so it does not depend on the task still being alive.
  const types::GuidPrefix prefix = task.context.guid_prefix;
  auto wake = [cell = task.context.waker_cell] { (void)cell->wake(); };
  // Mutable because running the body moves the listener out of the closure into the loop, which
  // leaves nothing for a second run.
  auto body = [task = std::move(task),
               listener = std::move(listener)](const utils::threads::StopToken& stop) mutable {
    (void)task.run(std::move(listener), &stop);
  };
  // The names in the kind are views, so they are copied into strings that the thread's attributes
  // own.
  return std::make_unique<utils::threads::InternalThread>(
      utils::threads::ThreadAttributes{.name = std::string(kind.name),
                                       .log_target = std::string(kind.log_target),
                                       .start_failure = std::string(kind.start_failure),
                                       .monitor_prefix = prefix,
                                       .wake = std::move(wake)},
      std::move(body));
}

DiscoveryTaskContext context_of(const DiscoveryListeningSetup& setup,
                                std::shared_ptr<utils::threads::WakerCell> waker) {
  return {setup.handlers, std::move(waker), setup.guid_prefix, setup.domain_id};
}

}  // namespace

DiscoveryListeningThreads start_discovery_listening(
    const DiscoveryListeningSetup& setup, std::optional<transport::TransportListener> multicast,
    std::optional<transport::TransportListener> unicast) {
  DiscoveryListeningThreads threads;
  if (multicast) {
    // Each thread gets its own cell, since the loop publishes its wake-up event there; with a
    // shared cell the two loops would meet in one event.
    threads.multicast = start_listening_thread(
        kMulticastThread, DiscoveryMulticastListeningTask{context_of(setup, setup.multicast_waker)},
        std::move(*multicast));
  }
  if (unicast) {
    threads.unicast = start_listening_thread(
        kUnicastThread, DiscoveryUnicastListeningTask{context_of(setup, setup.unicast_waker)},
        std::move(*unicast));
  }
  return threads;
}

}  // namespace zorvane::rtps::task::discovery_traffic
