/*
 * Runs one set of checks against a stateful and a stateless writer, both reached only through
 * `WriterBase`. The test parameter carries a factory that builds the writer around an optional
 * status listener. One case follows the numbers and the built changes, the other the publication
 * data and the incompatibility statuses. Each case makes its own writer, so numbers start again
 * and no status carries over.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/env.hpp"
#include "infrastructure/status_kind.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using infrastructure::OfferedIncompatibleQosStatus;
using infrastructure::QosPolicyId;
using types::SequenceNumber;

// Both writers number, build and report through the same core; each case runs on both.
struct WriterKind {
  // Becomes the suffix of the test's name through the generator below, so it must be unique and
  // hold only letters, digits and underscores, as GoogleTest demands.
  std::string name;
  std::function<std::shared_ptr<WriterBase>(std::shared_ptr<const endpoint::StatusCallback>)> make;
};

class SharedWriterCoreTest : public ::testing::TestWithParam<WriterKind> {};

INSTANTIATE_TEST_SUITE_P(BothWriters, SharedWriterCoreTest,
                         ::testing::Values(WriterKind{"Stateful",
                                                      [](auto listener) {
                                                        return test::make_writer(
                                                            test::fresh_prefix(), listener);
                                                      }},
                                           WriterKind{"Stateless",
                                                      [](auto listener) {
                                                        return test::make_stateless_writer(
                                                            test::fresh_prefix(), listener);
                                                      }}),
                         [](const auto& info) { return info.param.name; });

TEST_P(SharedWriterCoreTest, NumbersChangesFromOneAndBuildsThemForThisWriter) {
  auto writer = GetParam().make(nullptr);
  EXPECT_EQ(writer->last_change_sequence_number(), (SequenceNumber{0, 0}));
  const auto first = writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt);
  EXPECT_EQ(first.sequence_number, (SequenceNumber{0, 1}));
  EXPECT_EQ(first.writer_guid, writer->guid());

  SequenceNumber seen;
  // The callback gets the number before the payload exists, so bytes can depend on it. Capturing
  // it shows that the number handed in is the one the change carries.
  const auto second =
      writer->new_change_with(history::ChangeKind::NotAliveUnregistered, {}, std::nullopt,
                              [&](const types::Guid&, SequenceNumber sn) {
                                seen = sn;
                                return std::vector<std::uint8_t>(3, 0x11);
                              });
  EXPECT_EQ(seen, (SequenceNumber{0, 2}));
  EXPECT_EQ(second.sequence_number, seen);
  EXPECT_EQ(second.data_bytes().size(), 3u);
  EXPECT_EQ(writer->last_change_sequence_number(), (SequenceNumber{0, 2}));

  // One byte over the limit, the smallest payload that must be cut. The cast comes first so that
  // the addition is done in `size_t`.
  const std::vector<std::uint8_t> longer(static_cast<std::size_t>(common::max_message_size()) + 1,
                                         0xab);
  const auto cut = writer->new_change(history::ChangeKind::Alive, longer, {}, std::nullopt);
  EXPECT_TRUE(cut.fragmented);
  // The fragment size both factories put in the writer attributes.
  EXPECT_EQ(cut.fragment_size, 1024u);
}

TEST_P(SharedWriterCoreTest, PublicationDataAndIncompatibleStatuses) {
  // Declared before the writer because the listener holds a plain pointer to the log, which must
  // outlive it.
  test::StatusLog log;
  auto writer = GetParam().make(log.listener());
  test::topic::PublicationBuiltinTopicData data;
  data.topic_name = "Square";
  data.liveliness.kind = test::qos::LivelinessQosPolicyKind::ManualByTopic;
  ASSERT_TRUE(writer->set_publication_data(data).has_value());
  EXPECT_EQ(writer->publication_data()->topic_name, "Square");
  EXPECT_EQ(writer->liveliness_qos()->kind, test::qos::LivelinessQosPolicyKind::ManualByTopic);

  writer->update_offered_incompatible_qos(QosPolicyId::Reliability);
  writer->update_offered_incompatible_qos(QosPolicyId::Reliability);
  writer->update_offered_incompatible_type();
  ASSERT_EQ(log.size(), 3u);
  // Index 1 is the second Reliability report: the total has reached 2, while the change counts
  // only the step since the first report.
  const auto reported = log.at<OfferedIncompatibleQosStatus>(1);
  EXPECT_EQ(reported.total_count, 2);
  EXPECT_EQ(reported.total_count_change, 1);
  ASSERT_EQ(reported.policies.size(), 1u);
  EXPECT_EQ(reported.policies[0].count, 2);
  // The reports to the listener already consumed the change count, so reading the status finds 0
  // while totals stay.
  EXPECT_EQ(writer->offered_incompatible_qos_status().total_count_change, 0);
  EXPECT_EQ(writer->offered_incompatible_type_status().total_count, 1);
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
