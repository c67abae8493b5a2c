// The send pass of a reliable writer: what each matched reader lacks is collected under the
// matched-reader lock, then sent with that lock released, readers of one participant that need
// the same single change sharing one message.

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/small_vector.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/send_credit.hpp"
#include "rtps/logic/user_logic.hpp"
#include "rtps/logic/user_send_internal.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/creation/data_frag.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::logic {

namespace {

// One change to send, or a range [first, last] to declare irrelevant. A change is held by the
// writer cache, whose lock the pass holds throughout: the send need not look it up again.
struct SendItem {
  bool gap = false;
  types::SequenceNumber first;
  types::SequenceNumber last;
  const entities::history::CacheChange* change = nullptr;
};

// What one matched reader gets in this pass. The lists hold the usual few entries inline: a
// pass runs per written sample.
struct SendJob {
  // Provided, so that a job made in place is not cleared whole first: its lists' room is large
  // and every field is set when the job is collected.
  SendJob() {}
  types::Guid reader;
  common::SmallVector<SendItem, 4> items;
  common::SmallVector<types::Locator, 2> locators;
  types::EntityId reader_entity_id;
  bool reliable = false;
  bool piggyback = false;
  // Its piggy-backed HEARTBEATs ask for an answer (Final clear).
  bool ask_answer = false;
  // The reader was sent a HEARTBEAT before this pass: the mark stays, so a pass need not set it
  // again (nothing clears it).
  bool marked = false;
};

using SendJobs = common::SmallVector<SendJob, 2>;
using ChangeRun = common::SmallVector<const entities::history::CacheChange*, 8>;
using MarkedReaders = common::SmallVector<types::Guid, 4>;

// Jobs (indexes) that need only change `sn` and go to one participant at equal locators.
struct ReaderGroup {
  types::SequenceNumber sn;
  std::size_t first_job = 0;
  std::vector<std::size_t> jobs;
};

// Walks the changes the reader has not been handed, raising its marks as it goes; adds the
// reader's job to `jobs` when there is anything to send, and sets `fragmented` when a change to
// send is. The caller holds the lock of `history` (the writer cache) and the matched readers'
// lock, which guards `proxy`.
void collect_reader_job_locked(entities::writer::ReaderProxy& proxy,
                               const entities::writer::WriterHistoryCache& history, bool piggyback,
                               std::size_t history_limit, SendJobs& jobs, bool& fragmented) {
  // Built in place and dropped again when empty: a job is too large to be moved per write.
  const std::size_t at = jobs.size();
  jobs.resize(at + 1);
  SendJob& job = jobs[at];
  job.reader = proxy.remote_reader_guid;
  job.reader_entity_id = proxy.reader_entity_id;
  job.reliable = proxy.is_reliable();
  job.piggyback = piggyback;
  job.marked = proxy.heartbeat_sent;
  const types::SequenceNumber start = std::max(proxy.highest_sent_sn, proxy.irrelevant_up_to_sn);
  for (auto it = history.changes().upper_bound(start); it != history.changes().end(); ++it) {
    const types::SequenceNumber sn = it->first;
    if (job.reliable && proxy.highest_sent_sn != types::SEQUENCENUMBER_UNKNOWN &&
        proxy.highest_sent_sn + 1 < sn) {
      job.items.push_back({true, proxy.highest_sent_sn + 1, sn - 1, nullptr});
    }
    if (irrelevant_to_reader(*it->second, proxy.irrelevant_up_to_sn)) {
      if (job.reliable) job.items.push_back({true, sn, sn, nullptr});
      proxy.irrelevant_up_to_sn = sn;
    } else {
      job.items.push_back({false, sn, sn, it->second.get()});
      fragmented = fragmented || it->second->fragmented;
    }
    proxy.highest_sent_sn = sn;
  }
  if (job.items.empty()) {
    jobs.resize(at);
    return;
  }
  job.locators.assign(proxy.unicast_locator_list);
  if (job.reliable && job.piggyback) {
    job.ask_answer = piggyback_needs_answer({.last_sent = proxy.highest_sent_sn,
                                             .acked = proxy.acked_sn,
                                             .asked = proxy.answer_asked_sn,
                                             .held = history.changes().size(),
                                             .history_limit = history_limit});
    if (job.ask_answer) proxy.answer_asked_sn = proxy.highest_sent_sn;
  }
}

// Groups of two or more jobs, in the order of their first job; the other jobs go by themselves.
std::vector<ReaderGroup> group_single_change_jobs(std::span<const SendJob> jobs) {
  std::vector<ReaderGroup> groups;
  if (jobs.size() < 2) return groups;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const SendJob& job = jobs[i];
    if (job.items.size() != 1 || job.items[0].gap) continue;
    auto same = std::find_if(groups.begin(), groups.end(), [&](const ReaderGroup& group) {
      const SendJob& first = jobs[group.first_job];
      return group.sn == job.items[0].first && first.reader.prefix == job.reader.prefix &&
             first.locators == job.locators;
    });
    if (same == groups.end()) {
      groups.push_back({job.items[0].first, i, {i}});
    } else {
      same->jobs.push_back(i);
    }
  }
  std::erase_if(groups, [](const ReaderGroup& group) { return group.jobs.size() < 2; });
  return groups;
}

// The sending half of one pass, once the jobs are collected. Lives inside the pass, which holds
// the lock of `history` (the writer cache) throughout, so the changes the jobs point at stay.
class StatefulSender {
 public:
  // `participant` may be null when no job holds a fragmented change: only their credit needs it.
  StatefulSender(UserLogic& logic, entities::writer::StatefulWriter& writer,
                 const entities::writer::WriterHistoryCache& history,
                 const entities::participant::RtpsParticipant* participant,
                 std::vector<std::uint8_t>& buffer)
      : logic_(logic),
        writer_(writer),
        participant_(participant),
        buffer_(buffer),
        // The writer's prefix is its participant's.
        prefix_(writer.guid().prefix),
        writer_id_(writer.guid().entity_id),
        max_message_size_(writer.max_message_size()) {
    if (!history.changes().empty()) {
      first_sn_ = history.changes().begin()->first;
      last_sn_ = history.changes().rbegin()->first;
    }
  }

  // False when the group's jobs are to be sent one by one instead.
  bool send_group_locked(const ReaderGroup& group, std::span<const SendJob> jobs) {
    const SendJob& first = jobs[group.first_job];
    const entities::history::CacheChange& change = *first.items[0].change;
    const bool reliable = std::any_of(group.jobs.begin(), group.jobs.end(),
                                      [&](std::size_t i) { return jobs[i].reliable; });
    const bool with_heartbeat =
        std::any_of(group.jobs.begin(), group.jobs.end(),
                    [&](std::size_t i) { return jobs[i].reliable && jobs[i].piggyback; });
    const bool ask = std::any_of(group.jobs.begin(), group.jobs.end(),
                                 [&](std::size_t i) { return jobs[i].ask_answer; });
    bool heartbeat_went = false;
    if (change.fragmented) {
      const FragmentSends sends =
          send_fragmented(change, first.reader.prefix, types::EntityId{}, first.locators.view(),
                          reliable, with_heartbeat, ask);
      heartbeat_went = sends.heartbeat;
      if (heartbeat_went && !ask && !sends.cut) final_went_ = true;
    } else {
      auto built = messages::creation::create_data_message(
          change, first.reader.prefix, types::EntityId{}, writer_id(),
          heartbeat(with_heartbeat, ask), true, std::nullopt, buffer_);
      if (!built) return false;
      heartbeat_went = logic_.send_to_locators(first.locators.view(), buffer_) && with_heartbeat;
      if (heartbeat_went) writer_.increment_heartbeat_count();
      if (heartbeat_went && !ask) final_went_ = true;
    }
    if (heartbeat_went) {
      for (std::size_t i : group.jobs) {
        if (!jobs[i].marked) marked_.push_back(jobs[i].reader);
      }
    }
    return true;
  }

  RtpsResult<void> send_job_locked(const SendJob& job) {
    const bool with_heartbeat = job.reliable && job.piggyback;
    if (job.items.size() == 1 && !job.items[0].gap && !job.items[0].change->fragmented) {
      // The usual pass: one whole change, nothing to repair.
      auto sent =
          send_data_run(job, std::span(&job.items[0].change, 1), with_heartbeat, job.ask_answer);
      if (!sent) return tl::unexpected(std::move(sent.error()));
      if (*sent && !job.marked) marked_.push_back(job.reader);
      if (*sent && !job.ask_answer) final_went_ = true;
      return {};
    }
    bool heartbeat_went = false;
    bool asked = job.ask_answer;
    // Consecutive whole changes, sent together once a GAP, a fragmented change or the end
    // comes.
    ChangeRun run;
    const auto flush = [&]() -> RtpsResult<void> {
      auto sent = send_data_run(job, run.view(), with_heartbeat, job.ask_answer);
      run.clear();
      if (!sent) return tl::unexpected(std::move(sent.error()));
      heartbeat_went = heartbeat_went || *sent;
      return {};
    };
    for (const SendItem& item : job.items) {
      if (item.gap) {
        if (auto flushed = flush(); !flushed) return flushed;
        send_gap(job, item);
        continue;
      }
      const entities::history::CacheChange& change = *item.change;
      if (!change.fragmented) {
        run.push_back(&change);
        continue;
      }
      if (auto flushed = flush(); !flushed) return flushed;
      const FragmentSends sends =
          send_fragmented(change, job.reader.prefix, job.reader_entity_id, job.locators.view(),
                          job.reliable, with_heartbeat, job.ask_answer);
      heartbeat_went = heartbeat_went || sends.heartbeat;
      asked = asked || sends.cut;
      if (job.reliable && sends.none_allowed) {
        // The credit is spent: this change and the rest of the job wait for it to come back,
        // and the reader is asked for the answer that brings it.
        held_back_.push_back({job.reader, item.first});
        if (with_heartbeat) {
          heartbeat_went = send_answer_request(job) || heartbeat_went;
          asked = true;
        }
        break;
      }
    }
    if (auto flushed = flush(); !flushed) return flushed;
    if (heartbeat_went && !job.marked) marked_.push_back(job.reader);
    if (heartbeat_went && !asked) final_went_ = true;
    return {};
  }

  // The readers whose job stopped at a change the credit held back, with that change.
  std::vector<std::pair<types::Guid, types::SequenceNumber>> take_held_back() {
    return std::move(held_back_);
  }
  // A HEARTBEAT that went in this pass was Final.
  bool final_went() const { return final_went_; }

  // The readers that were sent their first piggy-backed HEARTBEAT, handed over once the pass is
  // done.
  MarkedReaders take_marked() { return std::move(marked_); }

 private:
  types::EntityId writer_id() const { return writer_id_; }

  std::uint32_t max_message_size() const { return max_message_size_; }

  // Made on first use: a pass that sends one whole change needs no credit.
  SendCreditTracker& tracker() {
    if (!tracker_) {
      tracker_.emplace(logic_.transport()->send_credit_hint(),
                       is_builtin_entity(writer_id()) ? nullptr : logic_.shared_send_credit());
    }
    return *tracker_;
  }

  std::optional<messages::creation::PiggybackHeartbeat> heartbeat(bool include, bool ask) const {
    if (!include || !first_sn_ || !last_sn_) return std::nullopt;
    return messages::creation::PiggybackHeartbeat{
        static_cast<std::int32_t>(writer_.heartbeat_count()), *first_sn_, *last_sn_, !ask, false};
  }

  // A HEARTBEAT by itself with Final clear; true when it went.
  bool send_answer_request(const SendJob& job) {
    if (!first_sn_ || !last_sn_) return false;
    auto message = messages::creation::create_heartbeat_message(
        prefix_, job.reader, static_cast<std::int32_t>(writer_.heartbeat_count()),
        job.reader_entity_id, writer_id(), *first_sn_, *last_sn_, false, false);
    if (!message || !logic_.send_to_locators(job.locators.view(), message->view())) return false;
    writer_.increment_heartbeat_count();
    return true;
  }

  // The whole changes of `run` to the job's reader: one alone as its own DATA message, more
  // packed into as few messages as the maximum size allows, the HEARTBEAT behind the last.
  // True when a message with the HEARTBEAT was sent.
  RtpsResult<bool> send_data_run(const SendJob& job,
                                 std::span<const entities::history::CacheChange* const> run,
                                 bool with_heartbeat, bool ask) {
    bool heartbeat_went = false;
    // The writer evaluates no content filter, so it claims no filter result for the reader.
    if (run.size() == 1) {
      auto built = messages::creation::create_data_message(
          *run.front(), job.reader.prefix, job.reader_entity_id, writer_id(),
          heartbeat(with_heartbeat, ask), true, std::nullopt, buffer_);
      if (!built) return data_not_built(built.error());
      heartbeat_went = logic_.send_to_locators(job.locators.view(), buffer_) && with_heartbeat;
      if (heartbeat_went) writer_.increment_heartbeat_count();
      return heartbeat_went;
    }
    const PackedTarget target{prefix_, job.reader.prefix, job.reader_entity_id, writer_id()};
    for (std::size_t from = 0; from < run.size();) {
      auto packed = pack_data_message(run.subspan(from), target, max_message_size(),
                                      heartbeat(with_heartbeat, ask), buffer_);
      if (!packed) return data_not_built(packed.error());
      from += packed->changes;
      if (logic_.send_to_locators(job.locators.view(), buffer_) && packed->heartbeat) {
        writer_.increment_heartbeat_count();
        heartbeat_went = true;
      }
    }
    return heartbeat_went;
  }

  static tl::unexpected<RtpsError> data_not_built(const RtpsError& error) {
    const std::string& text = error.message();
    return rtps_fail(RtpsErrorCode::Io, text.empty() ? "IO Error" : text);
  }

  void send_gap(const SendJob& job, const SendItem& item) {
    auto message = messages::creation::create_gap_message(prefix_, job.reader, job.reader_entity_id,
                                                          writer_id(), item.first, item.last);
    // The reader asks again for what it still lacks.
    if (message) (void)logic_.send_to_locators(job.locators.view(), message->view());
  }

  FragmentSends send_fragmented(const entities::history::CacheChange& change,
                                const types::GuidPrefix& destination,
                                const types::EntityId& reader_id,
                                std::span<const types::Locator> locators, bool reliable,
                                bool with_heartbeat, bool ask) {
    const FragmentSends sends =
        send_fragments_within_credit(logic_, tracker(), *participant_, change,
                                     change_fragment_batches(change, max_message_size()),
                                     {destination, reader_id, writer_id(), locators}, reliable,
                                     heartbeat(reliable && with_heartbeat, ask), buffer_);
    if (sends.heartbeat) writer_.increment_heartbeat_count();
    return sends;
  }

  UserLogic& logic_;
  entities::writer::StatefulWriter& writer_;
  const entities::participant::RtpsParticipant* const participant_;
  std::optional<SendCreditTracker> tracker_;
  std::vector<std::uint8_t>& buffer_;
  // Read once per pass: every job's messages carry the first two and are sized by the last.
  const types::GuidPrefix prefix_;
  const types::EntityId writer_id_;
  const std::uint32_t max_message_size_;
  std::optional<types::SequenceNumber> first_sn_;
  std::optional<types::SequenceNumber> last_sn_;
  MarkedReaders marked_;
  std::vector<std::pair<types::Guid, types::SequenceNumber>> held_back_;
  bool final_went_ = false;
};

}  // namespace

RtpsResult<void> UserLogic::send_stateful_locked(entities::writer::StatefulWriter& writer,
                                                 entities::writer::WriterHistoryCache& history) {
  // Gone for good once expired: the look finds the error.
  if (participant_.expired()) return tl::unexpected(std::move(participant().error()));
  MarkedReaders marked;
  std::vector<std::pair<types::Guid, types::SequenceNumber>> held_back;
  bool final_went = false;
  {
    // The participant is held only where its pool (a pass nested in another on this thread) or
    // its credit (a fragmented change) is used: the usual pass needs neither.
    std::shared_ptr<entities::participant::RtpsParticipant> held;
    const auto hold = [&] {
      if (!held) {
        if (auto participant = this->participant()) held = std::move(*participant);
      }
      return held != nullptr;
    };
    PooledBuffer buffer([&]() -> entities::ports::WireBufferPool* {
      return hold() ? &held->wire_buffer_pool() : nullptr;
    });
    if (!buffer.ready()) return tl::unexpected(std::move(participant().error()));

    SendJobs jobs;
    bool fragmented = false;
    const bool piggyback = !writer.disable_piggyback_heartbeat();
    const std::size_t history_limit = writer.history_limit();
    const auto collect = [&](std::vector<entities::writer::ReaderProxy>& proxies) {
      for (entities::writer::ReaderProxy& proxy : proxies) {
        collect_reader_job_locked(proxy, history, piggyback, history_limit, jobs, fragmented);
      }
    };
    writer.with_matched_readers(collect);
    if (fragmented && !hold()) return tl::unexpected(std::move(participant().error()));
    StatefulSender sender(*this, writer, history, held.get(), buffer.bytes);

    // Sent with a group of readers sharing one message, not by itself; empty without groups.
    std::vector<bool> in_group;
    for (const ReaderGroup& group :
         jobs.size() < 2 ? std::vector<ReaderGroup>{} : group_single_change_jobs(jobs.view())) {
      if (!sender.send_group_locked(group, jobs.view())) continue;
      in_group.resize(jobs.size(), false);
      for (std::size_t i : group.jobs) in_group[i] = true;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (!in_group.empty() && in_group[i]) continue;
      if (auto sent = sender.send_job_locked(jobs[i]); !sent) return sent;
    }
    marked = sender.take_marked();
    held_back = sender.take_held_back();
    final_went = sender.final_went();
  }

  if (!marked.empty() || !held_back.empty()) {
    writer.with_matched_readers([&](std::vector<entities::writer::ReaderProxy>& proxies) {
      for (entities::writer::ReaderProxy& proxy : proxies) {
        if (std::find(marked.begin(), marked.end(), proxy.remote_reader_guid) != marked.end()) {
          proxy.heartbeat_sent = true;
        }
        const auto held = std::find_if(held_back.begin(), held_back.end(), [&](const auto& entry) {
          return entry.first == proxy.remote_reader_guid;
        });
        // The next pass starts again from the held change; not where a later change was
        // declared irrelevant already, which a restart would wrongly cover with a GAP.
        if (held != held_back.end() && proxy.irrelevant_up_to_sn < held->second) {
          proxy.highest_sent_sn = std::min(proxy.highest_sent_sn, held->second - 1);
        }
      }
    });
  }
  // Nothing in the pass asked for an answer: the tail of a burst is asked for shortly.
  if (final_went) writer.schedule_heartbeat(kTailAnswerDelay, kRepairFollowUpDelay);
  // The timer rounds the period through the wire's duration form, as every reader sees it.
  if (!writer.is_heartbeat_active()) writer.start_heartbeat_timer();
  return {};
}

}  // namespace zorvane::rtps::logic
