/*
 * Keeps fragmented sends within what a destination can take in. `available` yields the credit and
 * the first-send flag that `select_fragment_batches` works with, and `consume` books bytes as
 * sent. `available` must come first for a destination, since it creates the local entry that
 * `consume` adds to. Local counts belong to one tracker, while the windows in `SharedSendCredit`
 * add up over all trackers given the same object and lapse after the backstop.
 */
#include "rtps/logic/send_credit.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/clock.hpp"
#include "common/env.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"

namespace zorvane::rtps::logic {

namespace {

constexpr std::uint64_t kCreditBytesMax = std::numeric_limits<std::uint64_t>::max();
// Fixed allowances: the size of a built message is never measured.
constexpr std::uint64_t kDataFragAllowance = 112;
constexpr std::uint64_t kHeartbeatAllowance = 32;

// Saturates at the maximum, because a wrapped sum would look small and let too much through.
std::uint64_t credit_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kCreditBytesMax : sum;
}

std::uint64_t credit_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kCreditBytesMax : product;
}

// Two thirds of what the receiver takes in at once leaves room for other traffic to it.
std::uint64_t pass_budget(std::uint64_t raw) { return credit_mul(raw, 2) / 3; }

// `consume` reads the clock before it takes the map's lock, so another thread may already have
// stored a later start; that counts as zero elapsed, not as a negative time.
std::chrono::nanoseconds window_elapsed(std::chrono::nanoseconds start,
                                        std::chrono::nanoseconds now) {
  return now > start ? now - start : std::chrono::nanoseconds{0};
}

}  // namespace

std::optional<SharedSendCredit::CreditWindow> SharedSendCredit::find(
    const types::GuidPrefix& destination) const {
  auto windows = windows_.lock();
  auto found = windows->find(destination);
  if (found == windows->end()) return std::nullopt;
  return found->second;
}

// Reading, changing and storing happen under one lock, so bytes added by two threads at once are
// both counted. `act` edits a copy, which leaves the map untouched if it throws.
void SharedSendCredit::update(const types::GuidPrefix& destination,
                              const std::function<void(std::optional<CreditWindow>&)>& act) {
  auto windows = windows_.lock();
  auto found = windows->find(destination);
  std::optional<CreditWindow> entry;
  if (found != windows->end()) entry = found->second;
  act(entry);
  if (entry) {
    (*windows)[destination] = *entry;
  } else if (found != windows->end()) {
    windows->erase(found);
  }
}

void SharedSendCredit::remove(const types::GuidPrefix& destination) {
  windows_.lock()->erase(destination);
}

SendCreditTracker::SendCreditTracker(std::optional<std::uint64_t> configured_budget,
                                     std::shared_ptr<SharedSendCredit> shared)
    : configured_budget_(configured_budget),
      backstop_(kDefaultBackstop),
      shared_(std::move(shared)) {
  if (auto ms = common::env_send_credit_backstop_ms()) {
    backstop_ = std::chrono::milliseconds(*ms);
  }
}

SendCreditTracker::Credit SendCreditTracker::available(
    const entities::participant::RtpsParticipant& participant, const types::GuidPrefix& destination,
    bool use_shared) {
  // The budget is fixed on the first call for a destination; a size announced later doesn't change
  // it in this tracker.
  auto entry = local_.find(destination);
  if (entry == local_.end()) {
    std::uint64_t raw = kDefaultBudget;
    // An announced size outranks the configured one. With neither, the budget is 131072 * 2 / 3 =
    // 87381 bytes.
    if (auto announced = participant.remote_participants().receive_buffer_size(destination)) {
      raw = *announced;
    } else if (configured_budget_) {
      raw = *configured_budget_;
    }
    entry = local_.emplace(destination, LocalCredit{.budget = pass_budget(raw), .sent = 0}).first;
  }
  const LocalCredit& credit = entry->second;
  std::uint64_t used = credit.sent;
  if (use_shared && shared_) {
    // The shared window replaces the local count here and isn't added to it, since `consume` books
    // shared bytes in both. A missing or lapsed window leaves the full budget.
    used = 0;
    if (auto window = shared_->find(destination)) {
      const auto elapsed = window_elapsed(window->window_start, common::clock().monotonic());
      if (elapsed < backstop_) used = window->bytes;
    }
  }
  // An oversized first batch can push `used` past the budget, so the unsigned subtraction is
  // guarded. The flag looks at the local count even in shared mode, so a new pass can still send
  // one batch when the window is used up.
  return {.credit = used > credit.budget ? 0 : credit.budget - used,
          .nothing_sent_yet = credit.sent == 0};
}

void SendCreditTracker::consume(const types::GuidPrefix& destination, std::uint64_t bytes,
                                bool use_shared) {
  if (auto entry = local_.find(destination); entry != local_.end()) {
    entry->second.sent = credit_add(entry->second.sent, bytes);
  }
  if (!use_shared || !shared_) return;
  const auto now = common::clock().monotonic();
  shared_->update(destination, [&](std::optional<SharedSendCredit::CreditWindow>& window) {
    if (!window) {
      window = SharedSendCredit::CreditWindow{.bytes = bytes, .window_start = now};
      return;
    }
    // The limit itself counts as over, matching the `<` in `available`.
    const bool over = window_elapsed(window->window_start, now) >= backstop_;
    const std::uint64_t base = over ? 0 : window->bytes;
    // The start moves only when counting begins again. With 250 ms and sends at 0 and 100 ms, the
    // window ends at 250 ms; moving it on each send would let steady traffic keep it open.
    if (base == 0) window->window_start = now;
    window->bytes = credit_add(base, bytes);
  });
}

FragmentSelection select_fragment_batches(const std::vector<FragmentBatch>& batches,
                                          std::uint32_t fragment_size, std::uint64_t sample_size,
                                          std::uint64_t destinations, std::uint64_t credit,
                                          bool nothing_sent_yet, bool with_heartbeat) {
  // Reserved in every fit test, since any accepted batch may turn out to be the last one.
  const std::uint64_t heartbeat_cost =
      with_heartbeat ? credit_mul(kHeartbeatAllowance, destinations) : 0;
  FragmentSelection selection;
  std::uint64_t running = 0;
  for (const FragmentBatch& batch : batches) {
    // Fragment number 0 is treated as 1, otherwise `first - 1` would wrap.
    const std::uint64_t first = std::max<std::uint32_t>(batch.first_fragment, 1);
    const std::uint64_t offset = std::uint64_t{fragment_size} * (first - 1);
    const std::uint64_t remaining = sample_size > offset ? sample_size - offset : 0;
    // The sample's last fragment may be short. With fragment size 1000 and sample size 2501, a
    // batch of fragment 3 alone has offset 2000 and payload 501, padded to 504, and costs 504 +
    // 112 = 616 per destination.
    const std::uint64_t payload =
        std::min(std::uint64_t{fragment_size} * batch.fragment_count, remaining);
    const std::uint64_t padded = credit_add(payload, 3) / 4 * 4;
    const std::uint64_t cost = credit_mul(credit_add(padded, kDataFragAllowance), destinations);
    const bool fits = credit_add(credit_add(running, cost), heartbeat_cost) <= credit;
    const bool first_for_destination = selection.batches.empty() && nothing_sent_yet;
    // Stopping, not skipping to a smaller batch, keeps the selection an unbroken run from the
    // front. The exception for the first batch lets one larger than the whole budget go out at
    // all.
    if (!fits && !first_for_destination) break;
    selection.batches.push_back(batch);
    running = credit_add(running, cost);
  }
  // An empty selection costs nothing, not even the heartbeat allowance.
  if (selection.batches.empty()) return selection;
  selection.batches.back().marker = 1;
  selection.total_bytes = credit_add(running, heartbeat_cost);
  return selection;
}

}  // namespace zorvane::rtps::logic
