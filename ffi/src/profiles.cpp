// QoS profile files loaded at run time, and the environment overrides the library reads.

#include <string>
#include <vector>

#include "common/env.hpp"
#include "common/text_parse.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipantFactory;

namespace {

// The text after the last dot of the file name is "xml" in any case.
bool names_xml_file(const std::string& path) {
  // The directory is cut off first so that a dot in it is not taken for an extension:
  // "conf.xml/base" leaves "base", which has no dot and gives false, while "conf/QOS.XML" leaves
  // "QOS.XML" and gives true.
  const auto slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const auto dot = name.rfind('.');
  return dot != std::string::npos && zorvane::common::ascii_lower(name.substr(dot + 1)) == "xml";
}

}  // namespace

extern "C" {

std::int32_t zorvane_load_profiles(const char* const* paths, std::size_t count) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{paths, "paths"}})) return code;
    // The entries are all checked and copied before the first file is loaded, so a null or bad
    // entry anywhere in the list leaves the loaded profiles unchanged.
    std::vector<std::string> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      if (paths[i] == nullptr) return null_argument("entry");
      const auto text = text_in(paths[i]);
      if (!text) return ZorvaneBadParameter;
      files.emplace_back(*text);
    }
    DomainParticipantFactory& factory = *DomainParticipantFactory::get_instance();
    {
      // The files before a failing one stay loaded; no XML types are read after it.
      auto provider = factory.qos_provider().lock();
      for (const std::string& file : files) {
        if (auto loaded = provider->load_file(file); !loaded) return to_return_code(loaded);
      }
    }
    // Taken after the block above has released the provider's lock, so this function does not hold
    // both at once. Keep it that way to avoid adding a lock order between the two.
    auto registry = factory.xml_type_registry().lock();
    for (const std::string& file : files) {
      // Other files have already gone through the profile provider and are passed over here
      // without an error.
      if (!names_xml_file(file)) continue;
      // By this point the profiles of the whole list are loaded, and they stay loaded if the types
      // of one file fail.
      if (auto loaded = registry->load_types_file(file); !loaded) return to_return_code(loaded);
    }
    return ZorvaneOk;
  });
}

std::int32_t zorvane_env_set_qos_profile(const char* path) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{path, "path"}})) return code;
    const auto text = text_in(path);
    if (!text) return ZorvaneBadParameter;
    zorvane::common::set_env_qos_profile(*text);
    return ZorvaneOk;
  });
}

std::int32_t zorvane_env_set_default_qos_profile(const char* profile) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{profile, "profile"}})) return code;
    const auto text = text_in(profile);
    if (!text) return ZorvaneBadParameter;
    zorvane::common::set_env_default_qos_profile(*text);
    return ZorvaneOk;
  });
}

std::int32_t zorvane_env_set_multicast_ttl(std::uint8_t ttl) {
  return entry([&]() -> std::int32_t {
    zorvane::common::set_env_multicast_ttl(ttl);
    return ZorvaneOk;
  });
}

// Having no override is a success: `*has_value_out` is 0 and `*ttl_out` keeps its old content, so
// a caller must read the flag before the value.
std::int32_t zorvane_env_get_multicast_ttl(std::uint8_t* ttl_out, std::uint8_t* has_value_out) {
  return entry([&]() -> std::int32_t {
    if (auto code = check_required({{ttl_out, "ttl_out"}, {has_value_out, "has_value_out"}})) {
      return code;
    }
    const auto ttl = zorvane::common::env_multicast_ttl();
    if (ttl) *ttl_out = *ttl;
    *has_value_out = ttl ? 1 : 0;
    return ZorvaneOk;
  });
}

}  // extern "C"
