#include "config/xml/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/utf.hpp"

namespace zorvane::config::xml {

namespace {
// Closes the descriptor on every way out.
struct ClosingDescriptor {
  int fd;
  ~ClosingDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

tl::expected<std::string, std::string> read_text_file(const std::string& path,
                                                      std::size_t max_size) {
  // Non-blocking, so that opening a FIFO does not wait for its writer.
  ClosingDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return tl::unexpected(std::string(std::strerror(errno)));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return tl::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return tl::unexpected("not a regular file: " + path);
  const std::string too_large = "larger than " + std::to_string(max_size) + " bytes: " + path;
  if (static_cast<std::uint64_t>(info.st_size) > max_size) return tl::unexpected(too_large);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  // A file that grows while it is read is read up to one byte past the bound.
  while (true) {
    if (have == text.size()) {
      if (text.size() > max_size) return tl::unexpected(too_large);
      text.resize(std::min(max_size + 1, text.size() + 4096));
    }
    const ssize_t got = ::read(file.fd, text.data() + have, text.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(std::string(std::strerror(errno)));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  text.resize(have);
  if (text.size() > max_size) return tl::unexpected(too_large);
  if (!common::is_valid_utf8(text)) {
    return tl::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return text;
}

}  // namespace zorvane::config::xml
