// Coherent sets on the writer side: while the publisher has a set open every change names the
// first change of the writer's set, and closing the set adds one empty change after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dcps/publication/publisher.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::entities::history::ChangeKind;
using testing::keyed_square;
using testing::newest_change;
using types::SequenceNumber;
namespace qos = infrastructure::qos;

std::optional<std::uint32_t> tag_of(const rtps::entities::history::SharedCacheChange& change) {
  const auto& set = change->presentation_info.coherent_set;
  if (!set) return std::nullopt;
  return set->low;
}

// The sequence number and coherent-set tag of the writer's newest change.
struct Newest {
  std::uint32_t number = 0;
  std::optional<std::uint32_t> tag;
  friend bool operator==(const Newest&, const Newest&) = default;
};
Newest newest_of(const DataWriter& writer) {
  const auto change = newest_change(writer);
  if (!change) return {};
  return {change->sequence_number.low, tag_of(change)};
}

std::string changes_name_the_start_of_their_set() {
  testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto keyed = scene.keyed_writer();
  ZORVANE_REQUIRE(keyed);
  DataWriter& writer = **keyed;
  Publisher& publisher = *scene.group;
  const auto history_size = [&] { return writer.history()->lock()->changes().size(); };

  // Without an open set: nothing to close, and nothing is tagged.
  ZORVANE_REQUIRE(writer.end_coherent_set());
  ZORVANE_REQUIRE(history_size() == 0 && !newest_change(writer));
  ZORVANE_REQUIRE(writer.write(keyed_square(1, 10)));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{1, std::nullopt}));
  ZORVANE_REQUIRE(!writer.coherent_set_start());

  // Writes, disposes and committed loans of an open set all name its first change.
  publisher.open_coherent_set();
  ZORVANE_REQUIRE(publisher.in_coherent_set());
  ZORVANE_REQUIRE(writer.write(keyed_square(2, 20)));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{2, 2}));
  ZORVANE_REQUIRE(writer.dispose(keyed_square(1)));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{3, 2}));
  ZORVANE_REQUIRE(newest_change(writer)->kind == ChangeKind::NotAliveDisposed);
  const auto sample = keyed_square(3, 30);
  auto loan = writer.prepare_serialized_write(sample.size());
  ZORVANE_REQUIRE(loan);
  std::copy(sample.begin(), sample.end(), loan->data_mut().begin());
  ZORVANE_REQUIRE(writer.commit_serialized_write(std::move(*loan), sample.size()));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{4, 2}));
  ZORVANE_REQUIRE((writer.coherent_set_start() == SequenceNumber{0, 2}));
  // Another writer of the publisher starts a set of its own.
  ZORVANE_REQUIRE(scene.writer->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  ZORVANE_REQUIRE((newest_of(*scene.writer) == Newest{1, 1}));

  // Closing: one empty, untagged change after the set's, and the start is gone.
  const std::size_t before = history_size();
  ZORVANE_REQUIRE(writer.end_coherent_set());
  ZORVANE_REQUIRE(history_size() == before + 1);
  const auto closing = newest_change(writer);
  ZORVANE_REQUIRE(closing && closing->sequence_number == (SequenceNumber{0, 5}));
  ZORVANE_REQUIRE(closing->kind == ChangeKind::Alive && closing->data_payload.size() == 0);
  ZORVANE_REQUIRE(closing->instance_handle.is_nil() && !tag_of(closing));
  ZORVANE_REQUIRE(closing->source_timestamp.has_value());
  ZORVANE_REQUIRE(!writer.coherent_set_start());
  ZORVANE_REQUIRE(writer.end_coherent_set());
  ZORVANE_REQUIRE(history_size() == before + 1);

  // The publisher's set still open: the next change starts a new set, which stays open after
  // the publisher closed its set, until the writer closes it.
  ZORVANE_REQUIRE(writer.write(keyed_square(1, 11)));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{6, 6}));
  publisher.close_coherent_set();
  ZORVANE_REQUIRE(!publisher.in_coherent_set());
  ZORVANE_REQUIRE(writer.write(keyed_square(1, 12)));
  ZORVANE_REQUIRE((newest_of(writer) == Newest{7, std::nullopt}));
  ZORVANE_REQUIRE((writer.coherent_set_start() == SequenceNumber{0, 6}));
  ZORVANE_REQUIRE(writer.end_coherent_set());
  ZORVANE_REQUIRE((newest_of(writer) == Newest{8, std::nullopt}));
  // Closing more sets than were opened leaves none open.
  publisher.close_coherent_set();
  ZORVANE_REQUIRE(!publisher.in_coherent_set());

  // A deleted writer: nothing open succeeds, an open set cannot be closed any more.
  auto other = scene.keyed_writer();
  ZORVANE_REQUIRE(other);
  ZORVANE_REQUIRE(publisher.delete_datawriter(*other));
  ZORVANE_REQUIRE((*other)->end_coherent_set());
  auto open = scene.keyed_writer();
  ZORVANE_REQUIRE(open);
  publisher.open_coherent_set();
  ZORVANE_REQUIRE((*open)->write(keyed_square(5, 50)));
  publisher.close_coherent_set();
  ZORVANE_REQUIRE(publisher.delete_datawriter(*open));
  ZORVANE_REQUIRE(fails_with((*open)->end_coherent_set(), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

// A reader with coherent access holds a set back until the writer closes it, then takes it
// whole.
std::string a_set_arrives_once_closed() {
  testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.participant);
  qos::PublisherQos coherent_group;
  coherent_group.presentation.coherent_access = true;
  auto group = scene.publisher(coherent_group);
  ZORVANE_REQUIRE(group && scene.keyed_topic);
  qos::DataWriterQos reliable;
  reliable.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  reliable.history.kind = qos::HistoryQosPolicyKind::keep_all();
  auto writer = testing::make_writer(**group, scene.keyed_topic, reliable);
  ZORVANE_REQUIRE(writer);
  qos::SubscriberQos coherent_reading;
  coherent_reading.presentation.coherent_access = true;
  testing::RemoteReader remote("KeyedSquare", "KeyedSquare", testing::keyed_square_type(),
                               testing::RemoteReader::reliable_keep_all(), coherent_reading);
  ZORVANE_REQUIRE(remote.reader);
  ZORVANE_REQUIRE(testing::wait_until_matched(**writer, *remote.reader));

  (*group)->open_coherent_set();
  for (std::int32_t n = 1; n <= 3; ++n) ZORVANE_REQUIRE((*writer)->write(keyed_square(n, n)));
  (*group)->close_coherent_set();
  ZORVANE_REQUIRE(remote.take(1, std::chrono::milliseconds(500)).empty());
  ZORVANE_REQUIRE((*writer)->end_coherent_set());
  const auto got = remote.take(3, std::chrono::seconds(20));
  ZORVANE_REQUIRE(got.size() == 3);
  ZORVANE_REQUIRE(remote.take(1, std::chrono::milliseconds(300)).empty());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ZORVANE_REQUIRE_FOR(
        std::ranges::equal(got[i].view(), keyed_square(std::int32_t(i + 1), std::int32_t(i + 1))),
        std::to_string(i));
  }
  return "ok";
}

TEST(DataWriterCoherentSets, ChangesNameTheStartOfTheirSetAndClosingAddsOneEmptyChange) {
  testing::run_writer_body(changes_name_the_start_of_their_set);
}

TEST(DataWriterCoherentSets, AReaderWithCoherentAccessTakesTheSetOnceItIsClosed) {
  testing::run_writer_body(a_set_arrives_once_closed);
}

}  // namespace
}  // namespace zorvane::dcps::publication
