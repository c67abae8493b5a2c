// Loading QoS files into the provider.

#include "config/json/qos_provider.hpp"

#include "common/log.hpp"
#include "common/text_parse.hpp"
#include "config/json/qos_path.hpp"
#include "config/xml/text_file.hpp"
#include "config/xml/xml_qos.hpp"

namespace zorvane::config::json {

using infrastructure::DdsResult;
using infrastructure::fail_with;

namespace {

constexpr std::string_view kTarget = "zorvane::config::json::qos_provider";

enum class Reader { Json, Xml };

// The extension of the file name decides; else the first character after white space.
Reader reader_for(const std::string& path, std::string_view text) {
  // Cut to the file name first, so that a dot in a directory, as in "conf.xml/qos", is not taken
  // for an extension.
  const auto slash = path.rfind('/');
  const std::string_view name =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".json" is judged by its content. So
  // is a name with another extension, such as "qos.txt".
  if (dot != std::string_view::npos && dot != 0) {
    const std::string extension = common::ascii_lower(name.substr(dot + 1));
    if (extension == "json") return Reader::Json;
    if (extension == "xml") return Reader::Xml;
  }
  const std::string_view content = common::trim_whitespace(text);
  // The emptiness test guards front(), which is undefined on an empty view. Blank text therefore
  // goes to the JSON reader.
  return !content.empty() && content.front() == '<' ? Reader::Xml : Reader::Json;
}

}  // namespace

// The text is read in full before the format is chosen, since reader_for may need to look at its
// content.
DdsResult<void> QosProvider::load_file(const std::string& path) {
  auto text = xml::read_text_file(path, kMaxQosFileSize);
  if (!text) return fail_with("Failed to read QoS file: " + text.error());
  if (reader_for(path, *text) == Reader::Xml) return load_xml(*text);
  return load_json(*text);
}

// Parses the whole document before touching document_, which is what keeps a refused file from
// leaving part of itself behind.
DdsResult<void> QosProvider::load_json(std::string_view text) {
  auto document = types::read_qos_document(text);
  if (!document) {
    const auto& refusal = document.error();
    // The error returned below is the same for every refusal, so the log line is where the cause
    // of each attempt can be found.
    ZORVANE_LOG_WARN(kTarget, "QoS JSON refused as a root: {}; as one library: {}",
                     refusal.as_root.text(),
                     refusal.as_library ? refusal.as_library->text() : "not tried");
    return fail_with("Failed to parse QoS JSON: expected QosLibrary or { libraries: {...} }");
  }
  for (auto& [key, library] : document->libraries) {
    // Filed under the JSON key, whereas add_library files under the library's own name field. A
    // library already there is replaced whole; its profiles are not merged with the new ones.
    document_.libraries.insert_or_assign(key, std::move(library));
  }
  for (auto& [key, library] : document->domain_libraries) {
    add_domain_library(key, std::move(library));
  }
  for (auto& [key, library] : document->participant_libraries) {
    add_participant_library(key, std::move(library));
  }
  return {};
}

// Stores each kind before reading the next, so the order decides what survives a failure: an error
// in the domain libraries leaves the new QoS libraries in place, while an error in the shared
// parse adds nothing.
DdsResult<void> QosProvider::load_xml(std::string_view text) {
  // One parse for the three readers.
  auto configuration = xml::xml_parse_configuration(text, "QoS");
  if (!configuration) return fail_with(std::move(configuration.error()));
  auto qos = xml::xml_load_qos_libraries(*configuration);
  if (!qos) return fail_with(std::move(qos.error()));
  for (types::QosLibrary& library : *qos) add_library(std::move(library));
  auto domains = xml::xml_load_domain_libraries(*configuration);
  if (!domains) return fail_with(std::move(domains.error()));
  for (types::DomainLibrary& library : *domains) {
    // Copied out before the call, because the order in which arguments are evaluated is not fixed
    // and the library could be moved from before its name was read.
    std::string name = library.name;
    add_domain_library(std::move(name), std::move(library));
  }
  auto participants = xml::xml_load_participant_libraries(*configuration);
  if (!participants) return fail_with(std::move(participants.error()));
  for (types::ParticipantLibrary& library : *participants) {
    std::string name = library.name;
    add_participant_library(std::move(name), std::move(library));
  }
  return {};
}

void QosProvider::add_library(types::QosLibrary library) {
  // A separate copy serves as the key, so the stored library keeps its own name when the key is
  // moved into the map.
  std::string name = library.name;
  document_.libraries.insert_or_assign(std::move(name), std::move(library));
}

void QosProvider::add_domain_library(std::string key, types::DomainLibrary library) {
  document_.domain_libraries.insert_or_assign(std::move(key), std::move(library));
}

void QosProvider::add_participant_library(std::string key, types::ParticipantLibrary library) {
  document_.participant_libraries.insert_or_assign(std::move(key), std::move(library));
}

// The result points into document_, so it must not be used after a load or add that replaces its
// participant library. The path needs exactly two parts, and the first participant with a matching
// name wins.
const types::ParticipantDecl* QosProvider::find_participant(std::string_view path) const {
  const auto parts = split_scoped_pair(path);
  if (!parts) return nullptr;
  const auto library = document_.participant_libraries.find(std::string(parts->first));
  if (library == document_.participant_libraries.end()) return nullptr;
  for (const types::ParticipantDecl& participant : library->second.domain_participants) {
    if (participant.name == parts->second) return &participant;
  }
  return nullptr;
}

}  // namespace zorvane::config::json
