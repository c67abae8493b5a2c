// Loading XML type files with their includes: paths made canonical, only regular files of a
// bounded size read, include chains bounded and free of cycles, each file read once per load.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "config/xml/text_file.hpp"
#include "config/xml/xml_document.hpp"
#include "config/xml/xml_type_parser.hpp"
#include "config/xml/xml_type_registry.hpp"

namespace zorvane::config::xml {

using infrastructure::DdsResult;
using infrastructure::fail_with;

namespace {

std::string read_error(std::string_view cause) {
  return "Failed to read XML types file: " + std::string(cause);
}

// The whole file as UTF-8 text, bounded and checked as every configuration file is.
DdsResult<std::string> read_types_file(const std::string& path) {
  auto text = read_text_file(path, kMaxXmlTypesFileSize);
  if (!text) return fail_with(read_error(text.error()));
  return std::move(*text);
}

std::string joined(const std::vector<std::string>& paths, std::size_t from,
                   const std::string& last) {
  std::string out;
  for (std::size_t i = from; i < paths.size(); ++i) out += paths[i] + " -> ";
  return out + last;
}

}  // namespace

DdsResult<void> XmlTypeRegistry::load_types_file(const std::string& path) {
  XmlVisitedFiles visited;
  return load_file(path, visited);
}

DdsResult<void> XmlTypeRegistry::load_file(const std::string& path, XmlVisitedFiles& visited) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return fail_with("Failed to resolve XML types file " + path + ": " + std::strerror(errno));
  }
  const std::string canonical(resolved);
  std::free(resolved);
  const auto& chain = visited.chain;
  if (const auto on_chain = std::find(chain.begin(), chain.end(), canonical);
      on_chain != chain.end()) {
    return fail_with("XML types: include cycle: " +
                     joined(chain, static_cast<std::size_t>(on_chain - chain.begin()), canonical));
  }
  // Reached again off the chain (a diamond): read once.
  if (!visited.read.insert(canonical).second) return {};
  if (chain.size() > kMaxXmlIncludeDepth) {
    return fail_with("XML types: include depth exceeds " + std::to_string(kMaxXmlIncludeDepth) +
                     " at " + canonical);
  }
  auto text = read_types_file(canonical);
  if (!text) return tl::unexpected(std::move(text.error()));
  auto document = XmlDocument::parse(*text);
  if (!document) return fail_with(xml_types_parse_error(document.error()));
  auto includes = scan_xml_type_includes(*document);
  if (!includes) return fail_with(std::move(includes.error()));
  const std::string directory = canonical.substr(0, canonical.rfind('/') + 1);
  visited.chain.push_back(canonical);
  for (const std::string& include : *includes) {
    const std::string target = include.starts_with('/') ? include : directory + include;
    if (auto loaded = load_file(target, visited); !loaded) {
      visited.chain.pop_back();
      return loaded;
    }
  }
  visited.chain.pop_back();
  return load_document(*document);
}

}  // namespace zorvane::config::xml
