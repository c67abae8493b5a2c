#pragma once

// Reading a configuration file whole, for the readers of QoS and XML type files.

#include <cstddef>
#include <string>

#include <tl/expected.hpp>

namespace zorvane::config::xml {

// The whole file as UTF-8 text, when it is a regular file of at most `max_size` bytes. The
// kind and size are checked on the open descriptor before anything is read: a FIFO or a
// device would block or never end. A failure is its cause: the system's description, "not a
// regular file: <path>", "larger than <max> bytes: <path>" or "stream did not contain valid
// UTF-8".
tl::expected<std::string, std::string> read_text_file(const std::string& path,
                                                      std::size_t max_size);

}  // namespace zorvane::config::xml
