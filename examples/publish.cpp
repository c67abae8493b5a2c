#include "publish.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "endpoint_qos.hpp"
#include "infrastructure/status_kind.hpp"
#include "infrastructure/wait_set.hpp"
#include "msg_type.hpp"
#include "options.hpp"
#include "print_line.hpp"
#include "session.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace example {

namespace infra = zorvane::infrastructure;
namespace qos = zorvane::infrastructure::qos;
using zorvane::dcps::publication::DataWriter;

namespace {

constexpr std::int32_t kKeys = 10;
// A reader that just matched this writer may not have matched it back yet: its side learns of
// the writer from an announcement of its own.
constexpr auto kSettle = std::chrono::milliseconds(500);
// A best-effort writer gets no acknowledgements; its last samples are given this long before
// the writer's leaving is announced.
constexpr auto kBestEffortLinger = std::chrono::milliseconds(300);

// Waits until the writer's PUBLICATION_MATCHED status changed (its first reader matched) or
// `seconds` passed; false on the time-out.
bool wait_for_reader(const DataWriter& writer, std::int32_t seconds) {
  auto condition = writer.get_statuscondition();
  if (!condition || !condition->set_enabled_statuses(infra::StatusKind::PUBLICATION_MATCHED)) {
    return false;
  }
  infra::WaitSet waitset;
  if (!waitset.attach_condition(*condition)) return false;
  return waitset.wait({seconds, 0}).has_value();
}

}  // namespace

int run_publisher(const Options& options) {
  auto session = open_session(options);
  if (!session) return report_failure("participant", session.error());
  auto publisher =
      session->participant->create_publisher(std::nullopt, nullptr, infra::STATUS_MASK_NONE);
  if (!publisher) return report_failure("publisher", publisher.error());
  auto writer_qos = endpoint_qos<qos::DataWriterQos>(options);
  // A write waits this long at most for room in the history.
  writer_qos.reliability.max_blocking_time = {5, 0};
  auto writer = (*publisher)
                    ->create_datawriter_with_type(session->topic, session->type_support, writer_qos,
                                                  nullptr, infra::STATUS_MASK_NONE);
  if (!writer) return report_failure("writer", writer.error());

  if (wait_for_reader(**writer, options.seconds)) {
    std::this_thread::sleep_for(kSettle);
  } else {
    std::fprintf(stderr, "zorvane_example: no reader matched within %d s; writing anyway\n",
                 options.seconds);
  }
  int status = 0;
  for (std::int32_t n = 1; n <= options.count; ++n) {
    const Msg msg{(n - 1) % kKeys + 1, "msg-" + std::to_string(n)};
    auto sample = to_dynamic(*session->type_support, msg);
    if (!sample) return report_failure("sample " + std::to_string(n), sample.error());
    if (auto written = (*writer)->write(*sample, zorvane::types::HANDLE_NIL); !written) {
      status = report_failure("write " + std::to_string(n), written.error());
      break;
    }
    print_line(msg_line("sent", msg));
  }
  if (options.best_effort) {
    std::this_thread::sleep_for(kBestEffortLinger);
  } else if (auto acked = (*writer)->wait_for_acknowledgments({options.seconds, 0}); !acked) {
    status = report_failure("acknowledgements", acked.error());
  }
  if (auto closed = close_session(*session); !closed) {
    return report_failure("close", closed.error());
  }
  return status;
}

}  // namespace example
