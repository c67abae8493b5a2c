// Taking what the builtin readers received: one publication at a time, or snapshots of the
// DCPSPublication and DCPSSubscription samples merged by instance, and their sequences.
//
// A taking call waits on a read condition of its own in a wait-set of its own, so the
// application's status condition of the builtin reader keeps its enabled statuses and its
// wake-ups.

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include "builtin_records.hpp"
#include "builtin_take.hpp"
#include "c_records.hpp"
#include "cells.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "entry.hpp"
#include "infrastructure/wait_set.hpp"
#include "last_error.hpp"

using namespace zorvane::ffi;
namespace subscription = zorvane::dcps::subscription;
namespace topic_data = zorvane::builtin::topic;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::infrastructure::DdsResult;
using zorvane::types::InstanceHandle;
using Clock = zorvane::ffi::DiscoveryClock;

namespace zorvane::ffi {

// Gets the samples of all instances in the given instance states with no limit on their number.
// With take they leave the reader; without it they stay for a later call.
std::vector<subscription::Sample> every_builtin_sample(
    subscription::DataReader& reader, const std::vector<std::uint32_t>& instance_states,
    bool take) {
  const std::vector<std::uint32_t> any{kBuiltinAnyState};
  auto samples = reader.take_filtered(-1, zorvane::types::HANDLE_NIL, any, any, instance_states,
                                      nullptr, false, false, take);
  // A failed read looks the same as no samples, so the loops that call this go on waiting until
  // their deadline and do not report the error.
  if (!samples) return {};
  return std::move(*samples);
}

// No value means wait without end, which any negative time-out selects. A time-out of 0 gives a
// deadline of now: the loops look once at the reader and only then test the time, so 0 works as a
// poll.
std::optional<DiscoveryClock::time_point> deadline_of(std::int32_t timeout_ms) {
  if (timeout_ms < 0) return std::nullopt;
  return DiscoveryClock::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace zorvane::ffi

namespace {

// One instance of a snapshot: its newest record (none when only a dispose or unregister came),
// its handle and the instance state of its last sample.
template <class Record>
struct DiscoveryEntry {
  std::optional<Record> record;
  InstanceHandle handle;
  std::int32_t instance_state = 0;
};

// The instance states a snapshot mask selects; none of the three bits is alive only.
std::vector<std::uint32_t> instance_states_of(std::int32_t mask) {
  std::vector<std::uint32_t> states;
  // A mask of 5 gives the states 1 and 4. A mask of 0 or 8 matches none of the three bits and
  // falls back to 1 below.
  for (std::uint32_t bit : {1u, 2u, 4u}) {
    if ((static_cast<std::uint32_t>(mask) & bit) != 0) states.push_back(bit);
  }
  if (states.empty()) states.push_back(1);
  return states;
}

// Takes samples round after round and merges them by instance. With a deadline it goes on
// collecting until that time, even if something came at once. Without one it returns after the
// first round that leaves at least one entry.
template <class Record>
std::vector<DiscoveryEntry<Record>> collect_snapshot(
    BuiltinTake<Record>& take, const std::vector<std::uint32_t>& states,
    std::optional<DiscoveryClock::time_point> deadline) {
  // Outlives the rounds, so a sample from a later round updates the entry of an earlier one. The
  // map is ordered by handle, and so is the finished sequence; the order of arrival is not kept.
  std::map<InstanceHandle, DiscoveryEntry<Record>> entries;
  for (;;) {
    // Taking removes the samples from the reader, so a later snapshot does not report them again.
    for (auto& sample : every_builtin_sample(take.reader(), states, true)) {
      auto& entry = entries[sample.info.instance_handle];
      entry.handle = sample.info.instance_handle;
      // Set before the test for valid data, because a sample without data still brings a state. If
      // a record arrives first and a dispose follows, the entry keeps the record and shows the
      // newer state.
      entry.instance_state = static_cast<std::int32_t>(sample.info.instance_state.to_bits());
      if (!sample.info.valid_data) continue;
      // A sample that does not decode leaves the record of an earlier one in place.
      if (auto record = sample.template decode<Record>()) entry.record = std::move(*record);
    }
    // Read after the samples were taken, so even a deadline that has already passed gets one full
    // round.
    const auto now = Clock::now();
    if (!deadline) {
      if (!entries.empty()) break;
      // Waits in slices of at most 200 ms and then looks at the reader again, whatever ended the
      // wait.
      take.wait(std::chrono::milliseconds(200));
    } else {
      if (now >= *deadline) break;
      // With 500 ms left it waits up to 200 ms, with 50 ms left only those 50, so the wait does
      // not run past the deadline. The type is spelled out for min because its two arguments are
      // different duration types.
      take.wait(std::min<Clock::duration>(*deadline - now, std::chrono::milliseconds(200)));
    }
  }
  std::vector<DiscoveryEntry<Record>> out;
  out.reserve(entries.size());
  // The key can be dropped because each entry carries its own copy of the handle.
  for (auto& [handle, entry] : entries) out.push_back(std::move(entry));
  return out;
}

using PublicationSeqCell =
    Cell<HandleKind::PublicationDataSeq,
         std::vector<DiscoveryEntry<topic_data::PublicationBuiltinTopicData>>>;
using SubscriptionSeqCell =
    Cell<HandleKind::SubscriptionDataSeq,
         std::vector<DiscoveryEntry<topic_data::SubscriptionBuiltinTopicData>>>;

// The common body of the four snapshot calls. Record selects the builtin reader's data, and
// SeqCell must be the cell type that belongs to SeqHandle.
template <class Record, class SeqCell, class SeqHandle>
std::int32_t take_snapshot(ZorvaneDomainParticipant* participant, std::int32_t timeout_ms,
                           std::int32_t mask, SeqHandle** seq_out) {
  return on_cell<ParticipantCell>(participant, "participant", {{seq_out, "seq_out"}},
                                  [&](const std::shared_ptr<DomainParticipant>& p) -> std::int32_t {
                                    // Used only within this call, so no application handle is
                                    // counted for it, unlike when the builtin subscriber is handed
                                    // out to the caller.
                                    auto subscriber = p->get_builtin_subscriber();
                                    if (!subscriber)
                                      return error_to_return_code(subscriber.error());
                                    const auto states = instance_states_of(mask);
                                    // Opened with the same states that the collecting takes, so
                                    // that what it waits for and what is then taken agree.
                                    auto take = BuiltinTake<Record>::open(**subscriber, states);
                                    if (!take) return error_to_return_code(take.error());
                                    // The deadline is worked out here, after the reader was
                                    // opened, so the whole time-out goes to collecting. If nothing
                                    // came by then, the caller still gets 0 and an empty sequence,
                                    // which has to be deleted too.
                                    auto entries =
                                        collect_snapshot(*take, states, deadline_of(timeout_ms));
                                    *seq_out = make_handle<SeqHandle, SeqCell>(std::move(entries));
                                    return ZorvaneOk;
                                  });
}

// An index at or past the end answers 24 without a message.
template <class SeqCell, class SeqHandle, class Body>
std::int32_t on_entry(const SeqHandle* seq, std::size_t index,
                      std::initializer_list<Required> outputs, Body&& body) {
  return on_cell<SeqCell>(seq, "seq", outputs, [&](const auto& entries) -> std::int32_t {
    // Runs before the body, so a bad index leaves the outputs unwritten. In an empty sequence even
    // index 0 ends here.
    if (index >= entries.size()) return ZorvanePreconditionNotMet;
    return body(entries[index]);
  });
}

template <class SeqCell, class SeqHandle>
std::int32_t seq_length(const SeqHandle* seq, std::size_t* count_out) {
  return on_cell<SeqCell>(seq, "seq", {{count_out, "count_out"}}, [&](const auto& entries) {
    *count_out = entries.size();
    return std::int32_t{ZorvaneOk};
  });
}

// Each call copies the record into a new cell that the caller owns. The copy does not depend on
// the sequence and can be used after the sequence was deleted.
template <class SeqCell, class RecordCell, class SeqHandle, class RecordHandle>
std::int32_t seq_get(const SeqHandle* seq, std::size_t index, RecordHandle** data_out) {
  return on_entry<SeqCell>(seq, index, {{data_out, "data_out"}},
                           [&](const auto& entry) -> std::int32_t {
                             // An instance known only from a dispose or unregister has no record
                             // and answers the same code as a bad index. The sequence's length
                             // tells the two apart.
                             if (!entry.record) return ZorvanePreconditionNotMet;
                             *data_out = make_handle<RecordHandle, RecordCell>(*entry.record);
                             return ZorvaneOk;
                           });
}

// Also works for entries without a record, so a caller can still learn what happened to an
// instance whose data never came.
template <class SeqCell, class SeqHandle>
std::int32_t seq_instance_state(const SeqHandle* seq, std::size_t index, std::int32_t* state_out) {
  return on_entry<SeqCell>(seq, index, {{state_out, "instance_state_out"}}, [&](const auto& entry) {
    *state_out = entry.instance_state;
    return std::int32_t{ZorvaneOk};
  });
}

template <class SeqCell, class SeqHandle>
std::int32_t seq_instance_handle(const SeqHandle* seq, std::size_t index,
                                 std::uint8_t* handle_out_bytes) {
  // The parameter is called handle_out_bytes so that it does not hide the function handle_out used
  // in the body. The text keeps the name the C caller knows.
  return on_entry<SeqCell>(seq, index, {{handle_out_bytes, "handle_out"}}, [&](const auto& entry) {
    handle_out(entry.handle, handle_out_bytes);
    return std::int32_t{ZorvaneOk};
  });
}

template <class SeqCell, class SeqHandle>
std::int32_t seq_delete(SeqHandle* seq) {
  return entry([&] {
    // A null sequence is an error here, whereas aborting a null write loan is not.
    if (auto code = check_required({{seq, "seq"}})) return code;
    auto* cell = open<SeqCell>(seq);
    if (cell == nullptr) return std::int32_t{ZorvaneBadParameter};
    // Frees the entries along with the cell. Records that seq_get gave out are copies in cells of
    // their own and have to be freed separately.
    free_cell(cell);
    return std::int32_t{ZorvaneOk};
  });
}

}  // namespace

extern "C" {

// Reads, then takes only the winner, so samples of other topics stay for a later call. Every
// round reads all unread samples, so a winner behind many others is still found.
std::int32_t zorvane_subscriber_take_publication_data(ZorvaneSubscriber* builtin_sub,
                                                      const char* topic_name,
                                                      std::int32_t timeout_ms,
                                                      ZorvanePublicationBuiltinTopicData** out) {
  return on_cell<SubscriberCell>(
      builtin_sub, "builtin_sub", {{out, "out"}},
      [&](const std::shared_ptr<subscription::Subscriber>& subscriber) -> std::int32_t {
        // No value means any topic will do, and a null topic_name selects that. Otherwise this is
        // a view of the caller's string, which must stay valid for the whole wait.
        std::optional<std::string_view> wanted;
        if (topic_name != nullptr) {
          wanted = text_in(topic_name);
          if (!wanted) return ZorvaneBadParameter;
        }
        using Record = topic_data::PublicationBuiltinTopicData;
        const std::vector<std::uint32_t> any{kBuiltinAnyState};
        auto take = BuiltinTake<Record>::open(*subscriber, any);
        if (!take) return error_to_return_code(take.error());
        // Fixed once before the loop, so samples of other topics that keep arriving cannot stretch
        // the time-out.
        const auto deadline = deadline_of(timeout_ms);
        for (;;) {
          // Samples of an instance seen before its winner carry no data or do not decode.
          std::map<InstanceHandle, std::int32_t> passed;
          for (auto& sample : every_builtin_sample(take->reader(), any, false)) {
            const auto instance = sample.info.instance_handle;
            // Counts the samples of this instance that came before this one in the round. It has
            // to stand above the tests that skip a sample, since skipped ones also lie ahead of
            // the winner in the reader.
            const std::int32_t before = passed[instance]++;
            if (!sample.info.valid_data) continue;
            auto record = sample.decode<Record>();
            // An undecodable sample is passed over like one of another topic and stays in the
            // reader.
            if (!record || (wanted && record->topic_name != *wanted)) continue;
            // Takes from the winner's instance alone, up to and including the winner: if two
            // samples of it came before, before is 2 and three are taken. The result can be
            // dropped because the record was already decoded from the sample that was read.
            take->reader().take_filtered(before + 1, instance, any, any, any, nullptr, false, true,
                                         true);
            *out = make_handle<ZorvanePublicationBuiltinTopicData, PublicationDataCell>(
                std::move(*record));
            return ZorvaneOk;
          }
          const auto now = Clock::now();
          // Tested after a full look at the samples, so a time-out of 0 still finds a publication
          // that is already there. On a time-out nothing is written to out.
          if (deadline && now >= *deadline) return ZorvaneDiscoveryTimeout;
          // Waits at most one second per round, less if the deadline is nearer. The second branch
          // is converted to Clock::duration so that both branches have the same type.
          take->wait(deadline ? std::min<Clock::duration>(*deadline - now, std::chrono::seconds(1))
                              : Clock::duration(std::chrono::seconds(1)));
        }
      });
}

// The mask is made of the bits 1, 2 and 4. Samples in states it does not select are not taken and
// stay in the reader.
std::int32_t zorvane_participant_take_discovered_publications_snapshot_filtered(
    ZorvaneDomainParticipant* participant, std::int32_t timeout_ms, std::int32_t mask,
    ZorvanePublicationBuiltinTopicDataSeq** seq_out) {
  return take_snapshot<topic_data::PublicationBuiltinTopicData, PublicationSeqCell>(
      participant, timeout_ms, mask, seq_out);
}
std::int32_t zorvane_participant_take_discovered_publications_snapshot(
    ZorvaneDomainParticipant* participant, std::int32_t timeout_ms,
    ZorvanePublicationBuiltinTopicDataSeq** seq_out) {
  // The fixed mask 1 selects alive instances only, so disposed or unregistered ones are left for a
  // call of the filtered form.
  return take_snapshot<topic_data::PublicationBuiltinTopicData, PublicationSeqCell>(
      participant, timeout_ms, 1, seq_out);
}
std::int32_t zorvane_participant_take_discovered_subscriptions_snapshot_filtered(
    ZorvaneDomainParticipant* participant, std::int32_t timeout_ms, std::int32_t mask,
    ZorvaneSubscriptionBuiltinTopicDataSeq** seq_out) {
  // Differs from the publication form only in the record and cell types. The two read different
  // builtin readers, so taking from one leaves the other's samples alone.
  return take_snapshot<topic_data::SubscriptionBuiltinTopicData, SubscriptionSeqCell>(
      participant, timeout_ms, mask, seq_out);
}
std::int32_t zorvane_participant_take_discovered_subscriptions_snapshot(
    ZorvaneDomainParticipant* participant, std::int32_t timeout_ms,
    ZorvaneSubscriptionBuiltinTopicDataSeq** seq_out) {
  // Alive instances only, as in the publication form without a mask.
  return take_snapshot<topic_data::SubscriptionBuiltinTopicData, SubscriptionSeqCell>(
      participant, timeout_ms, 1, seq_out);
}

std::int32_t zorvane_publication_builtin_topic_data_seq_length(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, std::size_t* count_out) {
  return seq_length<PublicationSeqCell>(seq, count_out);
}
std::int32_t zorvane_publication_builtin_topic_data_seq_get(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, std::size_t index,
    ZorvanePublicationBuiltinTopicData** data_out) {
  // The first cell type opens the sequence and the second is the one the new record handle is made
  // of.
  return seq_get<PublicationSeqCell, PublicationDataCell>(seq, index, data_out);
}
std::int32_t zorvane_publication_builtin_topic_data_seq_get_instance_state(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, std::size_t index,
    std::int32_t* instance_state_out) {
  return seq_instance_state<PublicationSeqCell>(seq, index, instance_state_out);
}
std::int32_t zorvane_publication_builtin_topic_data_seq_get_instance_handle(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, std::size_t index, std::uint8_t* handle_out) {
  return seq_instance_handle<PublicationSeqCell>(seq, index, handle_out);
}
// Ends the life of the sequence handle. Each sequence from a snapshot call needs this once, an
// empty one included.
std::int32_t zorvane_publication_builtin_topic_data_seq_delete(
    ZorvanePublicationBuiltinTopicDataSeq* seq) {
  return seq_delete<PublicationSeqCell>(seq);
}

std::int32_t zorvane_subscription_builtin_topic_data_seq_length(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, std::size_t* count_out) {
  return seq_length<SubscriptionSeqCell>(seq, count_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_seq_get(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, std::size_t index,
    ZorvaneSubscriptionBuiltinTopicData** data_out) {
  // PublicationSeqCell and SubscriptionSeqCell carry different handle kinds, so each function here
  // has to name the cell type of its own sequence.
  return seq_get<SubscriptionSeqCell, SubscriptionDataCell>(seq, index, data_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_seq_get_instance_state(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, std::size_t index,
    std::int32_t* instance_state_out) {
  return seq_instance_state<SubscriptionSeqCell>(seq, index, instance_state_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_seq_get_instance_handle(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, std::size_t index,
    std::uint8_t* handle_out) {
  // Writes 16 bytes to the caller's buffer, and does so for entries without a record as well.
  return seq_instance_handle<SubscriptionSeqCell>(seq, index, handle_out);
}
std::int32_t zorvane_subscription_builtin_topic_data_seq_delete(
    ZorvaneSubscriptionBuiltinTopicDataSeq* seq) {
  return seq_delete<SubscriptionSeqCell>(seq);
}

}  // extern "C"
