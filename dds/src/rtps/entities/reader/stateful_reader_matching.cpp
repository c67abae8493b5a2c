// Matching: the proxy of a newly matched writer is bound to the reader before it is listed.

#include <utility>

#include "rtps/entities/reader/stateful_reader.hpp"

namespace zorvane::rtps::entities::reader {

bool StatefulReader::matched_writer_add(WriterProxy proxy) {
  proxy.set_held_limit(held_limit_);
  // Lost samples are the reader's to report, whoever built the proxy.
  proxy.adopt_status_listener(status_listener());
  return MatchingReader::matched_writer_add(std::move(proxy));
}

}  // namespace zorvane::rtps::entities::reader
