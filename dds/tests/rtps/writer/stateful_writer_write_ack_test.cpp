// The all-acknowledged notification that follows a write skips its look at the readers where a
// write cannot move the lowest acknowledgement; whatever the readers do, it reports exactly
// what the full notification would.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtps/entities/writer/writer_history_cache.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using test::qos::ReliabilityQosPolicyKind;
using types::SequenceNumber;

// The steps a scenario is made of; Subject::apply turns each into calls on its writer. Busy and
// Free touch only the callback's answer, not the writer.
enum class Op {
  MatchReliable,
  MatchBestEffort,
  // A write whose pass hands every best-effort reader the new change, then the notification.
  Write,
  Ack,  // the reader acknowledges everything below `sn`
  Remove,
  DropAll,  // every reader's participant is gone
  Busy,     // the callback cannot act from now on
  Free,     // it can again
};

// Write, DropAll, Busy and Free ignore both numbers, and only Ack reads `sn`. It is exclusive: an
// Ack for reader 1 with 3 acknowledges changes 1 and 2.
struct Step {
  Op op;
  std::uint8_t reader = 0;
  std::int64_t sn = 0;
};

// One writer and what its callback was told; `after_write` picks the notification a write
// calls.
struct Subject {
  explicit Subject(bool after_write) : after_write(after_write) {
    // The number is recorded before the answer is given, so notifications refused by a busy
    // callback are compared too. The callback captures this, so a Subject must stay where it was
    // built.
    writer->set_all_acked_callback([this](SequenceNumber sn) {
      reported.push_back(sn.value());
      return can_act;
    });
  }

  void apply(const Step& step) {
    switch (step.op) {
      case Op::MatchReliable:
        writer->matched_reader_add(test::user_proxy(*writer, step.reader));
        break;
      case Op::MatchBestEffort:
        writer->matched_reader_add(
            test::user_proxy(*writer, step.reader, ReliabilityQosPolicyKind::BestEffort));
        break;
      case Op::Write: {
        auto change = std::make_shared<const history::CacheChange>(
            writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt));
        const SequenceNumber sn = change->sequence_number;
        // ASSERT macros return only from the current function, which must return void; a failure
        // here ends this step, not the whole test.
        ASSERT_TRUE(writer->writer_cache()->lock()->add_change(change, *writer));
        writer->with_matched_readers([&](std::vector<ReaderProxy>& proxies) {
          for (ReaderProxy& proxy : proxies) {
            // Best-effort readers send no acknowledgements, so their progress is set by hand. It
            // has to happen before the notification below, which would otherwise find them still
            // behind the new change.
            if (!proxy.is_reliable()) proxy.highest_sent_sn = sn;
          }
        });
        if (after_write) {
          writer->notify_all_acked_after_write();
        } else {
          writer->notify_all_acked();
        }
        break;
      }
      case Op::Ack:
        // The count rises with each acknowledgement, whichever reader sends it, so none looks like
        // a repeat of an earlier one.
        writer->process_acknack(test::reader_guid(step.reader),
                                test::ack_below(SequenceNumber::from_value(step.sn)), ++count);
        break;
      case Op::Remove: {
        const auto removed = writer->matched_reader_remove(test::reader_guid(step.reader));
        ASSERT_TRUE(removed && *removed);
        break;
      }
      case Op::DropAll:
        // Removes by participant prefix instead of by reader GUID. The one scenario that uses it
        // has only reader 1 matched at that point.
        writer->drop_readers_of(test::reader_guid(1).prefix);
        break;
      case Op::Busy:
        can_act = false;
        break;
      case Op::Free:
        can_act = true;
        break;
    }
  }

  const bool after_write;
  // Each Subject has a writer of its own, so both number their changes from 1 and the same steps
  // give comparable reports.
  std::shared_ptr<StatefulWriter> writer = test::make_writer();
  std::vector<std::int64_t> reported;
  bool can_act = true;
  std::uint32_t count = 0;
};

// Runs each scenario on two writers that differ only in the notification called after a write. The
// full notification serves as the reference, so the table needs no expected numbers.
TEST(StatefulWriterAllAckedAfterWrite, ReportsWhatTheFullNotificationReports) {
  const Step write{Op::Write};
  struct Case {
    std::string name;
    std::vector<Step> steps;
  } cases[] = {
      {"no reader: every write may go", {write, write, write}},
      {"reliable readers only",
       {{Op::MatchReliable, 1},
        {Op::MatchReliable, 2},
        write,
        write,
        {Op::Ack, 1, 3},
        write,
        {Op::Ack, 2, 2},
        write,
        {Op::Ack, 2, 5},
        write}},
      {"a best-effort reader beside a reliable one",
       {{Op::MatchReliable, 1},
        {Op::MatchBestEffort, 2},
        write,
        {Op::Ack, 1, 2},
        write,
        {Op::Ack, 1, 4},
        write}},
      {"the best-effort reader leaves",
       {{Op::MatchBestEffort, 2},
        write,
        {Op::MatchReliable, 1},
        write,
        {Op::Ack, 1, 3},
        {Op::Remove, 2},
        write,
        {Op::Ack, 1, 5},
        write}},
      {"a busy callback is told again by the next write",
       {{Op::MatchReliable, 1},
        write,
        write,
        {Op::Busy},
        {Op::Ack, 1, 3},
        write,
        {Op::Free},
        write,
        write}},
      {"every reader dropped",
       {{Op::MatchReliable, 1}, write, write, {Op::DropAll}, write, {Op::MatchReliable, 2}, write}},
      {"the last reliable reader removed",
       {{Op::MatchReliable, 1}, write, {Op::Remove, 1}, write, write}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Subject full(false);
    Subject skipping(true);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      full.apply(c.steps[i]);
      skipping.apply(c.steps[i]);
      // Compared after each step, so the first difference stops the test and the traces name its
      // scenario and step.
      ASSERT_EQ(skipping.reported, full.reported);
    }
    // Two empty lists would also be equal; this makes sure that the scenario reported something.
    EXPECT_FALSE(full.reported.empty());
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
