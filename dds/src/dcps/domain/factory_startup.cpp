// The factory's start-up: logging, then the QoS profile files into the provider and the XML
// type registry.

#include <algorithm>
#include <cctype>

#include "common/env.hpp"
#include "common/log.hpp"
#include "dcps/domain/domain_participant_factory.hpp"

namespace zorvane::dcps::domain {

namespace {

constexpr std::string_view kFactoryTarget = "zorvane::dcps::domain::domain_participant_factory";

// The part of the file name after its last dot is "xml", in any letter case.
bool has_xml_extension(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  const auto extension = name.substr(dot + 1);
  return extension.size() == 3 &&
         std::equal(extension.begin(), extension.end(), "xml", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

const std::shared_ptr<DomainParticipantFactory>& DomainParticipantFactory::get_instance() {
  // Never destroyed: participants still running at exit are not shut down by the factory.
  static const auto* instance = [] {
    common::init_logging();
    return new std::shared_ptr<DomainParticipantFactory>(create(common::qos_profile_paths()));
  }();
  return *instance;
}

std::shared_ptr<DomainParticipantFactory> DomainParticipantFactory::create(
    const std::vector<std::string>& profile_paths) {
  std::shared_ptr<DomainParticipantFactory> factory(new DomainParticipantFactory());
  factory->load_profile_files(profile_paths);
  return factory;
}

void DomainParticipantFactory::load_profile_files(const std::vector<std::string>& paths) {
  {
    auto provider = qos_provider_.lock();
    for (const std::string& path : paths) {
      if (auto loaded = provider->load_file(path); !loaded) {
        // Files after the first that fails are not read, nor are XML types.
        ZORVANE_LOG_WARN(kFactoryTarget, "Failed to load QoS profile file '{}': {}", path,
                         loaded.error().to_string());
        return;
      }
    }
  }
  auto registry = xml_type_registry_.lock();
  for (const std::string& path : paths) {
    if (!has_xml_extension(path)) continue;
    if (auto loaded = registry->load_file(path); !loaded) {
      ZORVANE_LOG_WARN(kFactoryTarget, "Failed to load XML types from '{}': {}", path,
                       loaded.error().to_string());
      return;
    }
  }
}

}  // namespace zorvane::dcps::domain
