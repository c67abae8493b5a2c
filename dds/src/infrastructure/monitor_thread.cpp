/*
 * Runs a monitor's loop on a thread of its own: each round asks the loop how long to wait, then
 * makes one pass unless stop was asked meanwhile.
 */
#include <string>
#include <utility>

#include "infrastructure/monitor_thread_internal.hpp"
#include "utils/threads/contained_loop.hpp"

namespace zorvane::infrastructure::monitor_detail {

namespace {
constexpr std::chrono::milliseconds kPauseAfterFailure(100);
}  // namespace

std::unique_ptr<utils::threads::InternalThread> start_monitor_thread(
    std::shared_ptr<MonitorLoop> loop, std::string_view thread_name, std::string_view log_target,
    std::string_view fatal_text) {
  using utils::threads::PassResult;
  // The closure owns the loop state and its own copies of the texts, because the string views may
  // dangle once this function has returned.
  auto body = [loop = std::move(loop), failure_text = std::string(thread_name) + " pass failed",
               target = std::string(log_target)](const utils::threads::StopToken& stop) {
    utils::threads::run_passes(stop, {target, failure_text, kPauseAfterFailure}, [&] {
      // The wait is computed afresh each round from the current entries; a stop during it ends the
      // loop without another pass.
      if (stop.wait_for_stop(loop->choose_wait())) return PassResult::kDone;
      loop->pass();
      return PassResult::kGoOn;
    });
  };
  return std::make_unique<utils::threads::InternalThread>(
      utils::threads::ThreadAttributes{.name = std::string(thread_name),
                                       .log_target = std::string(log_target),
                                       .start_failure = std::string(fatal_text),
                                       .monitor_prefix = std::nullopt,
                                       .wake = {}},
      std::move(body));
}

}  // namespace zorvane::infrastructure::monitor_detail
