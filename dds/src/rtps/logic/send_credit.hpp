#pragma once

// The per-destination send credit of fragmented traffic: how many bytes of DATA_FRAG one send
// pass may put on the wire towards one remote participant and, for reliable traffic, how many
// all passes together may send to it within the backstop window. Non-fragmented DATA, GAP and
// HEARTBEAT are never charged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/mutexed.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}

namespace zorvane::rtps::logic {

// The unit the credit is decided on: one DATA_FRAG submessage carrying `fragment_count`
// consecutive fragments from `first_fragment` (1-based). On input `marker` is 1 on the batch
// that holds the sample's last fragment; on output it marks the batch that carries the
// piggy-backed HEARTBEAT.
struct FragmentBatch {
  std::uint32_t first_fragment = 1;
  std::uint32_t fragment_count = 0;
  std::uint8_t marker = 0;
  friend bool operator==(const FragmentBatch&, const FragmentBatch&) = default;
};

// What every send pass of a participant's user writers (and its sending task) has sent to each
// reliable destination in the current window. An ACKNACK or NACK_FRAG from a destination
// removes its entry, so feedback reopens its credit at once. Thread-safe.
class SharedSendCredit {
 public:
  struct CreditWindow {
    std::uint64_t bytes = 0;
    std::chrono::nanoseconds window_start{};  // monotonic
  };

  // The entry of `destination`, if any.
  std::optional<CreditWindow> find(const types::GuidPrefix& destination) const;
  // Runs `act` under the map's lock on the entry of `destination` (none when absent); what
  // `act` leaves is stored, and an entry it clears is removed.
  void update(const types::GuidPrefix& destination,
              const std::function<void(std::optional<CreditWindow>&)>& act);
  void remove(const types::GuidPrefix& destination);

 private:
  using Windows = std::unordered_map<types::GuidPrefix, CreditWindow>;
  // One lock for the whole map: each operation touches one entry and holds it briefly.
  mutable common::Mutexed<Windows> windows_;
};

// The credit of one send pass; used by one thread only.
class SendCreditTracker {
 public:
  static constexpr std::uint64_t kDefaultBudget = 131072;
  static constexpr std::chrono::milliseconds kDefaultBackstop{250};

  // Reads ZORVANE_SEND_CREDIT_BACKSTOP_MS on every call. `shared` is given for user writers.
  SendCreditTracker(std::optional<std::uint64_t> configured_budget,
                    std::shared_ptr<SharedSendCredit> shared);

  struct Credit {
    std::uint64_t credit = 0;
    bool nothing_sent_yet = true;
  };
  Credit available(const entities::participant::RtpsParticipant& participant,
                   const types::GuidPrefix& destination, bool use_shared);
  void consume(const types::GuidPrefix& destination, std::uint64_t bytes, bool use_shared);

  std::chrono::nanoseconds backstop() const { return backstop_; }

 private:
  struct LocalCredit {
    std::uint64_t budget = 0;
    std::uint64_t sent = 0;
  };
  std::optional<std::uint64_t> configured_budget_;
  std::chrono::nanoseconds backstop_;
  std::unordered_map<types::GuidPrefix, LocalCredit> local_;
  std::shared_ptr<SharedSendCredit> shared_;
};

struct FragmentSelection {
  std::vector<FragmentBatch> batches;
  std::uint64_t total_bytes = 0;
};

// The batches, from the front, that the credit lets go: each costs (its payload rounded up to
// 4, plus 112) per destination, plus 32 per destination once for a HEARTBEAT; the first batch
// always goes when nothing was sent to the destination yet; the first refusal ends the
// selection.
FragmentSelection select_fragment_batches(const std::vector<FragmentBatch>& batches,
                                          std::uint32_t fragment_size, std::uint64_t sample_size,
                                          std::uint64_t destinations, std::uint64_t credit,
                                          bool nothing_sent_yet, bool with_heartbeat);

}  // namespace zorvane::rtps::logic
