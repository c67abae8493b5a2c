#pragma once

// What the benchmarks of the reading side share: a network namespace of the program's own for
// its participants, and changes fed to a data reader as the receive road feeds them.

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "dcps/subscription/data_reader.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"

namespace zorvane::bench {

// Enters a network namespace with loopback multicast, so that nothing is sent beyond it; false
// (and a line on stderr naming `program`) without root.
inline bool enter_private_network(const char* program) {
  if (unshare(CLONE_NEWNET) == 0 &&
      std::system("ip link set lo up && ip link set lo multicast on && "
                  "ip route add 224.0.0.0/4 dev lo") == 0) {
    return true;
  }
  std::fprintf(stderr, "%s: needs root for a network namespace of its own\n", program);
  return false;
}

// An alive change of one writer numbered `sn`, stamped 100 s at its source; its instance
// handle only when given, as a key hash gives it.
inline rtps::entities::history::CacheChange alive_change(
    std::int64_t sn, serialize::SharedBytes payload,
    std::optional<types::InstanceHandle> handle = std::nullopt) {
  types::Guid writer;
  writer.prefix[0] = 0x42;
  writer.entity_id = types::EntityId{{0, 0, 1}, {0x02}};
  rtps::entities::history::CacheChange c;
  c.writer_guid = writer;
  c.sequence_number = types::SequenceNumber::from_value(sn);
  c.data_payload.value = std::move(payload);
  if (handle) c.instance_handle = *handle;
  c.source_timestamp = types::RtpsTime{100, 0};
  return c;
}

// Hands the change to the reader's RTPS reader cache, then announces each change the history
// kept to the reader's events, as the RTPS reader does; answers how many it kept.
inline std::size_t feed(dcps::subscription::DataReader& to,
                        rtps::entities::history::CacheChange change) {
  auto kept =
      to.get_rtps_reader().value()->reader_cache()->lock()->add_change(std::move(change), true);
  if (!kept) return 0;
  for (const auto& accepted : *kept) to.events()->on_change(accepted, false);
  return kept->size();
}

}  // namespace zorvane::bench
