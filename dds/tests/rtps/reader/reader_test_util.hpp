#pragma once

// Shared pieces of the reader tests: changes of a numbered writer, writer proxies, a reader
// wired to a fake data reader history, and an ACKNACK sender that records its requests.

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/ports/acknack_sender.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/history/history_fakes.hpp"
#include "rtps/messages/submessages/gap.hpp"
#include "rtps/messages/submessages/heartbeat.hpp"

namespace zorvane::rtps::entities::reader::test_support {

// Status bits as the rigs record them.
inline constexpr std::uint32_t kMatched =
    infrastructure::StatusKind::SUBSCRIPTION_MATCHED.to_bits();
inline constexpr std::uint32_t kDataAvailable =
    infrastructure::StatusKind::DATA_AVAILABLE.to_bits();

inline types::Guid writer_guid(std::uint8_t n) {
  types::Guid guid;
  guid.prefix[0] = n;
  guid.entity_id = {{0, 0, n}, {0x02}};
  return guid;
}

inline types::Guid reader_guid() {
  types::Guid guid;
  guid.prefix[0] = 0x77;
  guid.entity_id = {{0, 0, 1}, {0x07}};
  return guid;
}

inline types::SequenceNumber sn(std::int64_t value) {
  return types::SequenceNumber::from_value(value);
}

// A change of writer `w` with a one-byte payload naming its instance.
inline history::CacheChange change(std::int64_t number, std::uint8_t w = 1,
                                   std::optional<std::int64_t> coherent_set = std::nullopt) {
  history::CacheChange c;
  c.writer_guid = writer_guid(w);
  c.sequence_number = sn(number);
  if (coherent_set) c.presentation_info.coherent_set = sn(*coherent_set);
  c.data_mut().assign({1, static_cast<std::uint8_t>(number)});
  return c;
}

// The alive change without payload that closes a coherent set.
inline history::CacheChange end_marker(std::int64_t number, std::uint8_t w = 1) {
  history::CacheChange c = change(number, w);
  c.data_mut().clear();
  return c;
}

inline std::vector<std::int64_t> numbers(const auto& items) {
  std::vector<std::int64_t> out;
  for (const auto& item : items) {
    if constexpr (requires { item->sequence_number; }) {
      out.push_back(item->sequence_number.value());
    } else if constexpr (requires { item.sequence_number; }) {
      out.push_back(item.sequence_number.value());
    } else if constexpr (requires { item.first; }) {
      out.push_back(item.first.value());
    } else {
      out.push_back(item.value());
    }
  }
  return out;
}

inline WriterProxy make_proxy(std::uint8_t w = 1, endpoint::StatusListenerCell cell = nullptr) {
  return WriterProxy(writer_guid(w), {}, {}, {}, std::move(cell));
}

inline messages::submessages::Heartbeat heartbeat(std::int64_t first, std::int64_t last,
                                                  std::uint32_t count = 1, std::uint8_t w = 1) {
  messages::submessages::Heartbeat hb;
  hb.writer_id = writer_guid(w).entity_id;
  hb.first_sn = sn(first);
  hb.last_sn = sn(last);
  hb.count = count;
  return hb;
}

// GAP of [start, base - 1] plus the listed numbers (offsets from base).
inline messages::submessages::Gap gap(std::int64_t start, std::int64_t base,
                                      std::vector<std::uint32_t> members = {}) {
  messages::submessages::Gap g;
  g.gap_start = sn(start);
  g.gap_list.bitmap_base = sn(base);
  for (std::uint32_t bit : members) {
    g.gap_list.bitmap[bit / 32] |= 1u << (31 - bit % 32);
    g.gap_list.num_bits = std::max(g.gap_list.num_bits, bit + 1);
  }
  return g;
}

class FakeAcknackSender : public ports::AcknackSender {
 public:
  void send_acknack(ports::AcknackRequest request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  std::vector<ports::AcknackRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<ports::AcknackRequest> requests_;
};

// What the status listener was told, in order.
struct StatusCall {
  std::uint32_t kind;
  endpoint::StatusSnapshot status;
};

// A user reader (reliable, or best effort for the stateless one) whose cache hands changes to
// a fake data reader history.
template <class Reader>
struct BasicReaderRig {
  static constexpr bool kStateful = std::is_same_v<Reader, StatefulReader>;

  explicit BasicReaderRig(infrastructure::qos::DataReaderQos qos = {}, bool coherent = false) {
    auto fake = std::make_unique<history::test_support::FakeDataReaderHistory>();
    fake->coherent_access = coherent;
    history_fake = fake.get();
    history = std::make_shared<history::DataReaderHistoryCell>(std::move(fake));
    auto status_cb = std::make_shared<const endpoint::StatusCallback>(
        [this](std::uint32_t kind, endpoint::StatusSnapshot status) {
          {
            std::lock_guard lock(mutex);
            statuses.push_back({kind, std::move(status)});
          }
          if (on_status) on_status(kind);
        });
    auto change_cb =
        std::make_shared<const endpoint::ChangeCallback>([this](history::SharedCacheChange c) {
          std::lock_guard lock(mutex);
          notified.push_back(c->sequence_number.value());
        });
    reader = std::make_shared<Reader>(ReaderAttributes{
        .guid = reader_guid(),
        .topic_kind = types::TopicKind::WithKey,
        .reliability_level =
            kStateful ? endpoint::ReliabilityKind::Reliable : endpoint::ReliabilityKind::BestEffort,
        .change_listener = change_cb,
        .status_listener = status_cb,
        .qos = std::move(qos),
    });
    (void)reader->set_datareader_cache(history);
  }

  // Matches writer `w` the way discovery does: a proxy reports through the reader's cell.
  bool match(std::uint8_t w) {
    if constexpr (kStateful) {
      return reader->matched_writer_add(make_proxy(w, reader->status_listener()));
    } else {
      return reader->matched_writer_add(MatchedWriterInfo(writer_guid(w), {}));
    }
  }

  std::vector<std::int64_t> delivered() {
    auto locked = history->lock();
    return numbers(history_fake->added_sns());
  }
  // What the data reader's history holds, its one holder.
  std::vector<std::int64_t> stored() {
    auto locked = history->lock();
    return numbers(history_fake->stored);
  }

  std::size_t count_of(std::uint32_t kind) {
    std::lock_guard lock(mutex);
    std::size_t n = 0;
    for (const auto& call : statuses) n += call.kind == kind ? 1 : 0;
    return n;
  }

  template <class Status>
  Status last_status(std::uint32_t kind) {
    std::lock_guard lock(mutex);
    for (auto it = statuses.rbegin(); it != statuses.rend(); ++it) {
      if (it->kind == kind) return std::any_cast<Status>(*it->status);
    }
    return {};
  }

  history::test_support::FakeDataReaderHistory* history_fake;
  std::shared_ptr<history::DataReaderHistoryCell> history;
  std::shared_ptr<Reader> reader;
  // Called from inside the status listener, after the call was recorded.
  std::function<void(std::uint32_t)> on_status;
  std::mutex mutex;
  std::vector<StatusCall> statuses;
  std::vector<std::int64_t> notified;
};

using ReaderRig = BasicReaderRig<StatefulReader>;
using StatelessRig = BasicReaderRig<StatelessReader>;

}  // namespace zorvane::rtps::entities::reader::test_support
