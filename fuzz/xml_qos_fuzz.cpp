// Feeds arbitrary text to the XML QoS readers: the QoS, domain and participant library
// readers must each end in records or an error, within the document limits, without crashing
// or hanging. All three read every input, as the provider's file loader does.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/xml/xml_qos.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zorvane::config::xml::xml_load_qos_libraries(text);
  (void)zorvane::config::xml::xml_load_domain_libraries(text);
  (void)zorvane::config::xml::xml_load_participant_libraries(text);
  return 0;
}
