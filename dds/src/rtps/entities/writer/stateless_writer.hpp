#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/entities/writer/reader_locator.hpp"
#include "rtps/entities/writer/writer_base.hpp"

namespace zorvane::rtps::entities::writer {

using ReaderLocators = std::shared_ptr<common::Mutexed<std::vector<ReaderLocator>>>;

// The best-effort RTPS writer: the history, numbering and statuses of `WriterBase`, and one
// `ReaderLocator` per (matched reader, locator) pair instead of per-reader acknowledgement
// state. It sends no HEARTBEAT and waits for no acknowledgement.
//
// Thread-safe. The reader-locator list has its own lock, taken inside the writer cache's lock
// by the send pass (cache, then locators) and never the other way round; listeners are called
// with no lock held.
class StatelessWriter : public WriterBase {
 public:
  StatelessWriter(WriterAttributes attributes, bool push_mode,
                  types::RtpsDuration heartbeat_period);

  // RtpsWriter
  std::string debug_string() const override;
  StatelessWriter* as_stateless() override { return this; }
  bool push_mode() const override { return push_mode_; }
  types::RtpsDuration heartbeat_period() const override { return heartbeat_period_; }
  types::RtpsDuration nack_response_delay() const override { return kNackResponseDelay; }
  types::RtpsDuration nack_suppression_duration() const override { return {}; }
  // Nothing is acknowledged by a best-effort writer: true at once.
  bool wait_for_acknowledgments(const infrastructure::Duration& timeout) override;
  bool has_matched_reader(const types::Guid& reader) const override;
  // Once per record: a reader with two locators is listed twice.
  std::vector<types::Guid> matched_reader_guids() const override;
  // True, with no other effect.
  bool assert_liveliness() override;
  // The subscription of the reader's first record.
  RtpsResult<zorvane::builtin::topic::SubscriptionBuiltinTopicData> matched_subscription_data(
      const types::Guid& reader) const override;
  // Removes every record of the reader, the others keeping their order; when any was
  // removed, reports PUBLICATION_MATCHED (-1) and answers true.
  RtpsResult<bool> matched_reader_remove(const types::Guid& reader) override;

  // Appends `record` unless one with the same reader and locator is listed (false).
  bool reader_locator_add(ReaderLocator record);
  // A copy of the reader's first record.
  std::optional<ReaderLocator> reader_locator_lookup(const types::Guid& reader) const;
  // Matches a discovered reader: one record per sendable locator, unicast ones first. The
  // matched count goes up by 1 when the reader gets its first record; a reader that is already
  // matched, or that has no sendable locator, leaves it unchanged. Answers the records added.
  std::size_t match_reader(
      const zorvane::builtin::topic::SubscriptionBuiltinTopicData& subscription,
      const std::vector<types::Locator>& unicast, const std::vector<types::Locator>& multicast);
  // The list itself, for the protocol logic; lock it only briefly.
  const ReaderLocators& reader_locators() const { return reader_locators_; }

  // About 46.6 ms: the fraction is 200000000 / 2^32 of a second.
  static constexpr types::RtpsDuration kNackResponseDelay{0, 200000000};

 private:
  const ReaderLocators reader_locators_;
  const types::RtpsDuration heartbeat_period_;
  const bool push_mode_;
};

}  // namespace zorvane::rtps::entities::writer
