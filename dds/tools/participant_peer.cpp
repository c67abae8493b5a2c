// One participant made through the participant factory, as a process, for the participant
// demonstration with other products (scripts/interop_participant.sh). Prints one line per
// event, flushed at once:
//   created <own prefix> enabled 0|1
//   enabled <epoch ms>                              (with --enable-after-ms, once enabled)
//   discovered <prefix> key <word> <word> <word>    (each remote participant, once; hex words)
//   type <topic> refused <error>                    (the first refused query, with --type-topic)
//   type <topic> complete <type name>               (once its type object is known)
//   retained <prefix>                               (every handle released, found again)
//   deleted threads <n>                             (threads left besides the main one)
//   deleted again <error>
//   bye
//
//   participant_peer [--domain N] [--seconds N] [--enable-after-ms E] [--type-topic TOPIC]
//
// With --enable-after-ms the factory makes the participant disabled and it is enabled E ms
// later; otherwise the factory enables it at once. With --type-topic the participant asks for
// the type object that remote endpoints of that topic advertised, every 50 ms until it has it.
// After --seconds (10) every handle is released, the participant is found again by its domain
// and deleted.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "xtypes/minimal_form.hpp"
#include "xtypes/type_object.hpp"

namespace {

using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::domain::DomainParticipantFactory;
using zorvane::infrastructure::DdsError;

struct Options {
  std::int32_t domain = 0;
  long seconds = 10;
  std::optional<long> enable_after_ms;
  std::optional<std::string> type_topic;
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int usage() {
  std::fputs(
      "usage: participant_peer [--domain N] [--seconds N] [--enable-after-ms E] "
      "[--type-topic TOPIC]\n",
      stderr);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--domain") {
      options.domain = std::atoi(value);
    } else if (name == "--seconds") {
      options.seconds = std::atol(value);
    } else if (name == "--enable-after-ms") {
      options.enable_after_ms = std::atol(value);
    } else if (name == "--type-topic") {
      options.type_topic = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) return std::nullopt;
  return options;
}

std::string prefix_hex(const zorvane::types::Guid& guid) {
  std::string text;
  for (auto byte : guid.prefix) text += fmt::format("{:02x}", byte);
  return text;
}

std::string error_text(const DdsError& error) {
  return error.kind() == DdsError::Kind::Error ? error.to_string()
                                               : std::string(kind_name(error.kind()));
}

long epoch_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::size_t other_threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count - 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) return usage();
  const auto& factory = DomainParticipantFactory::get_instance();
  if (options->enable_after_ms) factory->set_qos(false);
  auto created = factory->create_participant(options->domain, std::nullopt, nullptr,
                                             zorvane::infrastructure::STATUS_MASK_ALL);
  if (!created) {
    std::fprintf(stderr, "participant_peer: %s\n", created.error().to_string().c_str());
    return 1;
  }
  auto participant = *created;
  say(fmt::format("created {} enabled {}", prefix_hex(participant->guid()),
                  participant->is_enabled() ? 1 : 0));

  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(options->seconds);
  std::set<zorvane::types::InstanceHandle> seen;
  bool type_refused = false;
  bool type_known = false;
  while (std::chrono::steady_clock::now() < end) {
    if (!participant->is_enabled() &&
        std::chrono::steady_clock::now() - start >=
            std::chrono::milliseconds(options->enable_after_ms.value_or(0))) {
      if (auto enabled = participant->enable(); !enabled) {
        std::fprintf(stderr, "participant_peer: enable: %s\n", enabled.error().to_string().c_str());
        return 1;
      }
      say(fmt::format("enabled {}", epoch_ms()));
    }
    for (const auto& handle : participant->get_discovered_participants().value_or(
             std::vector<zorvane::types::InstanceHandle>{})) {
      if (!seen.insert(handle).second) continue;
      const auto data = participant->get_discovered_participant_data(handle);
      if (!data) continue;
      say(fmt::format("discovered {} key {:08x} {:08x} {:08x}",
                      prefix_hex(zorvane::types::Guid::from_instance_handle(handle)),
                      data->key.value[0], data->key.value[1], data->key.value[2]));
    }
    if (options->type_topic && !type_known) {
      const auto object = participant->get_discovered_type_object(*options->type_topic);
      if (object) {
        const auto* complete = std::get_if<zorvane::xtypes::CompleteTypeObject>(&object->value);
        say(fmt::format("type {} {} {}", *options->type_topic, complete ? "complete" : "minimal",
                        complete ? zorvane::xtypes::type_name(*complete) : ""));
        type_known = true;
      } else if (!type_refused && object.error().kind() != DdsError::Kind::Error) {
        say(fmt::format("type {} refused {}", *options->type_topic, error_text(object.error())));
        type_refused = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Every handle released: the factory keeps the participant running and finds it again.
  const auto guid = participant->guid();
  participant->release_handle();
  participant.reset();
  auto found = factory->lookup_participant(options->domain);
  if (!found || found->guid() != guid) {
    std::fputs("participant_peer: the released participant was not retained\n", stderr);
    return 1;
  }
  say("retained " + prefix_hex(found->guid()));
  if (auto deleted = factory->delete_participant(found); !deleted) {
    std::fprintf(stderr, "participant_peer: delete: %s\n", deleted.error().to_string().c_str());
    return 1;
  }
  say(fmt::format("deleted threads {}", other_threads()));
  const auto again = factory->delete_participant(found);
  say("deleted again " + (again ? std::string("ok") : error_text(again.error())));
  found->release_handle();
  say("bye");
  return 0;
}
