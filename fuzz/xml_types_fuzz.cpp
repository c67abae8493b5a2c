// Feeds arbitrary text to the XML type registry's text load. It must never crash, hang or
// fail other than with an "XML types" text; a text the parser refuses fails the load with the
// parser's message; every name a load registered has its type object and a type support
// attempt; loading the text again never forgets a registered name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/xml/xml_type_parser.hpp"
#include "config/xml/xml_type_registry.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace {

using zorvane::config::xml::XmlTypeRegistry;

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zorvane::config::xml::scan_xml_type_includes(text);
  const auto parsed = zorvane::config::xml::parse_xml_types(text);

  XmlTypeRegistry registry;
  const auto loaded = registry.load_str(text);
  if (!parsed) {
    check(!loaded && loaded.error().message() == parsed.error());
    check(registry.type_count() == 0);
    return 0;
  }
  if (!loaded) check(loaded.error().message().starts_with("XML types"));
  check(registry.type_count() <= parsed->size());
  for (const auto& name : registry.names()) {
    check(registry.get_type_object(name).has_value());
    (void)registry.get_type_support(name);
  }
  const auto before = registry.names();
  const auto again = registry.load_str(text);
  if (!again) check(again.error().message().starts_with("XML types"));
  check(registry.names().size() >= before.size());
  for (std::size_t i = 0; i < before.size(); ++i) check(registry.names()[i] == before[i]);
  return 0;
}
