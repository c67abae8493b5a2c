// Loading XML type files with their includes: paths made canonical, only regular files of a
// bounded size read, include chains bounded and free of cycles, each file read once per load.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/utf.hpp"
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

// Closes the descriptor on every way out.
struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The whole file as UTF-8 text. Its kind and size are checked on the open descriptor before
// anything is read: a FIFO or a device would block or never end, and the open itself does not
// wait for a FIFO's writer.
DdsResult<std::string> read_types_file(const std::string& path) {
  FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return fail_with(read_error(std::strerror(errno)));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return fail_with(read_error(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return fail_with(read_error("not a regular file: " + path));
  const std::string too_large =
      read_error("larger than " + std::to_string(kMaxXmlTypesFileSize) + " bytes: " + path);
  if (static_cast<std::uint64_t>(info.st_size) > kMaxXmlTypesFileSize) return fail_with(too_large);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  // A file that grows while it is read is read up to one byte past the bound.
  while (true) {
    if (have == text.size()) {
      if (text.size() > kMaxXmlTypesFileSize) return fail_with(too_large);
      text.resize(std::min(kMaxXmlTypesFileSize + 1, text.size() + 4096));
    }
    const ssize_t got = ::read(file.fd, text.data() + have, text.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail_with(read_error(std::strerror(errno)));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  text.resize(have);
  if (text.size() > kMaxXmlTypesFileSize) return fail_with(too_large);
  if (!common::is_valid_utf8(text))
    return fail_with(read_error("stream did not contain valid UTF-8"));
  return text;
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
