#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::entities::writer {

inline constexpr std::string_view kStatefulWriterLogTarget =
    "zorvane::rtps::entities::writer::stateful_writer";
inline constexpr std::string_view kStatefulWriterComponent = "stateful_writer";

// The heartbeat count after `count`, wrapping to 0 after 0xffffffff.
constexpr std::uint32_t next_heartbeat_count(std::uint32_t count) { return count + 1; }

// Every reliable proxy of `readers` acknowledged `sn`; best-effort ones do not count.
bool acked_by_all(const std::vector<ReaderProxy>& readers, types::SequenceNumber sn);
// The highest change in `cache` is acknowledged by every reliable reader of `readers`; true
// for an empty cache. Locks the two one after the other, never both at once.
bool all_changes_acked(const SharedWriterCache& cache, const MatchedReaders& readers);

}  // namespace zorvane::rtps::entities::writer
