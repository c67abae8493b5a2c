/*
 * Maps a transport name to its TransportKind by comparing an ASCII-lowered copy with the four
 * accepted words.
 */
#include "common/transport_kind.hpp"

#include "common/text_parse.hpp"

namespace zorvane::common {

tl::expected<TransportKind, std::string> parse_transport_type(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "udp") return TransportKind::Udp;
  if (lowered == "tcp") return TransportKind::Tcp;
  if (lowered == "hybrid") return TransportKind::Hybrid;
  if (lowered == "shm") return TransportKind::Shm;
  // Quotes the caller's text, not the lowered copy, so "Foo" is reported as "Foo".
  return tl::unexpected("Invalid transport type: " + std::string(text) +
                        ". Valid options are 'udp', 'tcp', 'hybrid', or 'shm'");
}

}  // namespace zorvane::common
