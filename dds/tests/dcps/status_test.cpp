/*
 * Checks the flag types for statuses and for instance, sample and view states, the names of QoS
 * policy ids, and the text that debug_string gives for flag sets and status records. Values and
 * texts are pinned as literals, so renumbering a flag, reordering names or renaming a printed
 * field fails here. The text tests share one path: debug_string runs while a table of rows is
 * being initialised, then a loop compares each text with its expected form. No state passes
 * between the tests, so they can run in any order.
 */
#include "infrastructure/status.hpp"

#include <gtest/gtest.h>

#include <string>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sample_state.hpp"
#include "infrastructure/status_kind.hpp"

namespace zorvane::infrastructure {
namespace {

TEST(StatusKindTest, BitValues) {
  // The rows are fifteen consecutive single bits, from 0x1 to 0x4000. They are written out so that
  // a change to a flag's value cannot also change the expected number.
  const std::pair<StatusKind, std::uint32_t> bits[] = {
      {StatusKind::INCONSISTENT_TOPIC, 0x1},
      {StatusKind::OFFERED_DEADLINE_MISSED, 0x2},
      {StatusKind::REQUESTED_DEADLINE_MISSED, 0x4},
      {StatusKind::OFFERED_INCOMPATIBLE_TYPE, 0x8},
      {StatusKind::REQUESTED_INCOMPATIBLE_TYPE, 0x10},
      {StatusKind::OFFERED_INCOMPATIBLE_QOS, 0x20},
      {StatusKind::REQUESTED_INCOMPATIBLE_QOS, 0x40},
      {StatusKind::SAMPLE_LOST, 0x80},
      {StatusKind::SAMPLE_REJECTED, 0x100},
      {StatusKind::DATA_ON_READERS, 0x200},
      {StatusKind::DATA_AVAILABLE, 0x400},
      {StatusKind::LIVELINESS_LOST, 0x800},
      {StatusKind::LIVELINESS_CHANGED, 0x1000},
      {StatusKind::PUBLICATION_MATCHED, 0x2000},
      {StatusKind::SUBSCRIPTION_MATCHED, 0x4000},
  };
  // The union is collected from the rows, so the comparison with STATUS_MASK_ALL holds only if
  // table and mask cover the same bits. A flag added to the mask needs a row above.
  StatusMask all = STATUS_MASK_NONE;
  for (auto [kind, value] : bits) {
    EXPECT_EQ(kind.to_bits(), value) << debug_string(kind);
    all |= kind;
  }
  EXPECT_EQ(all, STATUS_MASK_ALL);
  EXPECT_EQ(STATUS_MASK_ALL.to_bits(), 0x7fffu);

  // The general not-alive state is exactly the union of its two specific states, with no bit of
  // its own.
  EXPECT_EQ(InstanceStateKind::NOT_ALIVE_INSTANCE_STATE,
            InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE |
                InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
  // The ANY values fill all sixteen low bits, even those without a named state, whereas
  // STATUS_MASK_ALL stops at the defined flags.
  EXPECT_EQ(InstanceStateKind::ANY_INSTANCE_STATE.to_bits(), 0xffffu);
  EXPECT_EQ(SampleStateKind::ANY_SAMPLE_STATE.to_bits(), 0xffffu);
  EXPECT_EQ(ViewStateKind::ANY_VIEW_STATE.to_bits(), 0xffffu);
}

TEST(StatusKindTest, SetOperations) {
  StatusMask mask = StatusKind::DATA_AVAILABLE | StatusKind::SAMPLE_LOST;
  EXPECT_TRUE(mask.contains(StatusKind::DATA_AVAILABLE));
  // contains asks for every bit of its argument: DATA_AVAILABLE is set but LIVELINESS_LOST is not,
  // so the answer is false. intersects is content with one shared bit and says true for the same
  // argument.
  EXPECT_FALSE(mask.contains(StatusKind::DATA_AVAILABLE | StatusKind::LIVELINESS_LOST));
  EXPECT_TRUE(mask.intersects(StatusKind::DATA_AVAILABLE | StatusKind::LIVELINESS_LOST));
  EXPECT_EQ(mask & StatusKind::SAMPLE_LOST, StatusKind::SAMPLE_LOST);
  EXPECT_TRUE((mask & StatusKind::SAMPLE_REJECTED).is_empty());
  // The mask starts as 0x400 | 0x80 = 0x480. And-ing with the complement clears just 0x80, which
  // leaves 0x400.
  mask &= ~StatusKind::SAMPLE_LOST;
  EXPECT_EQ(mask.to_bits(), 0x400u);
  // Undefined bits are kept.
  EXPECT_EQ(StatusKind::from_bits(0x18000).to_bits(), 0x18000u);
  EXPECT_TRUE(SampleStateKind::ANY_SAMPLE_STATE.contains(SampleStateKind::NOT_READ_SAMPLE_STATE));
}

// Both texts are owned strings because some expected texts are joined at run time with a handle's
// text; a plain pointer into such a temporary would dangle once the table is built.
struct TextCase {
  std::string text;
  std::string expected;
};

// A name is printed when all its bits are set, and bits that no printed name covers follow as one
// hex number. For example, 0xC000 gives SUBSCRIPTION_MATCHED for 0x4000 and leaves 0x8000. With no
// name at all, the hex value stands alone, so an empty set reads 0x0.
TEST(FlagTextTest, NamesInTableOrderThenLeftOverBits) {
  // ANY_INSTANCE_STATE is a name like the others: 0xffff prints it after the single states
  // although they overlap, and 0x1ffff still leaves 0x10000 over. The combined not-alive state is
  // not printed, as the row for 0x6 shows. 0xfffc lacks the two lowest bits, so no sample state
  // name fits, not even the ANY one.
  const TextCase cases[] = {
      {debug_string(StatusKind::from_bits(0x21)),
       "StatusKind(INCONSISTENT_TOPIC | OFFERED_INCOMPATIBLE_QOS)"},
      {debug_string(StatusKind::from_bits(0x8000)), "StatusKind(0x8000)"},
      {debug_string(StatusKind::from_bits(0x10000)), "StatusKind(0x10000)"},
      {debug_string(StatusKind::from_bits(0)), "StatusKind(0x0)"},
      {debug_string(StatusKind::from_bits(0x18)),
       "StatusKind(OFFERED_INCOMPATIBLE_TYPE | REQUESTED_INCOMPATIBLE_TYPE)"},
      {debug_string(StatusKind::from_bits(0xC000)), "StatusKind(SUBSCRIPTION_MATCHED | 0x8000)"},
      {debug_string(STATUS_MASK_ALL),
       "StatusKind(INCONSISTENT_TOPIC | OFFERED_DEADLINE_MISSED | REQUESTED_DEADLINE_MISSED | "
       "OFFERED_INCOMPATIBLE_TYPE | REQUESTED_INCOMPATIBLE_TYPE | OFFERED_INCOMPATIBLE_QOS | "
       "REQUESTED_INCOMPATIBLE_QOS | SAMPLE_LOST | SAMPLE_REJECTED | DATA_ON_READERS | "
       "DATA_AVAILABLE | LIVELINESS_LOST | LIVELINESS_CHANGED | PUBLICATION_MATCHED | "
       "SUBSCRIPTION_MATCHED)"},
      {debug_string(InstanceStateKind::from_bits(0x6)),
       "InstanceStateKind(NOT_ALIVE_DISPOSED_INSTANCE_STATE | "
       "NOT_ALIVE_NO_WRITERS_INSTANCE_STATE)"},
      {debug_string(InstanceStateKind::from_bits(0xffff)),
       "InstanceStateKind(ALIVE_INSTANCE_STATE | NOT_ALIVE_DISPOSED_INSTANCE_STATE | "
       "NOT_ALIVE_NO_WRITERS_INSTANCE_STATE | ANY_INSTANCE_STATE)"},
      {debug_string(InstanceStateKind::from_bits(0x1ffff)),
       "InstanceStateKind(ALIVE_INSTANCE_STATE | NOT_ALIVE_DISPOSED_INSTANCE_STATE | "
       "NOT_ALIVE_NO_WRITERS_INSTANCE_STATE | ANY_INSTANCE_STATE | 0x10000)"},
      {debug_string(InstanceStateKind::from_bits(0x10000)), "InstanceStateKind(0x10000)"},
      {debug_string(InstanceStateKind::from_bits(0x0)), "InstanceStateKind(0x0)"},
      {debug_string(InstanceStateKind::from_bits(0x9)),
       "InstanceStateKind(ALIVE_INSTANCE_STATE | 0x8)"},
      {debug_string(ViewStateKind::from_bits(0x3)),
       "ViewStateKind(NEW_VIEW_STATE | NOT_NEW_VIEW_STATE)"},
      {debug_string(ViewStateKind::from_bits(0xffff)),
       "ViewStateKind(NEW_VIEW_STATE | NOT_NEW_VIEW_STATE | ANY_VIEW_STATE)"},
      {debug_string(SampleStateKind::from_bits(0x0)), "SampleStateKind(0x0)"},
      {debug_string(SampleStateKind::from_bits(0x6)),
       "SampleStateKind(NOT_READ_SAMPLE_STATE | 0x4)"},
      {debug_string(SampleStateKind::from_bits(0xfffc)), "SampleStateKind(0xfffc)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(QosPolicyIdTest, Names) {
  // The position in this array is the policy id, from 0 for Invalid to 25 for Property, so an
  // entry inserted in the middle shifts every later expectation.
  const char* names[] = {"Invalid",
                         "UserData",
                         "Durability",
                         "Presentation",
                         "Deadline",
                         "LatencyBudget",
                         "Ownership",
                         "OwnershipStrength",
                         "Liveliness",
                         "TimeBasedFilter",
                         "Partition",
                         "Reliability",
                         "DestinationOrder",
                         "History",
                         "ResourceLimits",
                         "EntityFactory",
                         "WriterDataLifecycle",
                         "ReaderDataLifecycle",
                         "TopicData",
                         "GroupData",
                         "TransportPriority",
                         "Lifespan",
                         "DurabilityService",
                         "DataRepresentation",
                         "TypeConsistencyEnforcement",
                         "Property"};
  for (std::uint8_t id = 0; id < std::size(names); ++id) {
    // The id is cast for the failure message because a std::uint8_t would be streamed as a
    // character, not as a number.
    EXPECT_EQ(qos_policy_name(static_cast<QosPolicyId>(id)), names[id]) << int(id);
  }
  // 26 is the first id past the table. A policy added after Property takes this id, so this check
  // must then move up with it.
  EXPECT_EQ(qos_policy_name(static_cast<QosPolicyId>(26)), "Unknown");
}

TEST(StatusRecordTest, DiagnosticForms) {
  // One non-zero byte and is_defined make this handle differ from HANDLE_NIL, so a record that
  // drops its handle cannot pass by printing the nil one.
  InstanceHandle handle;
  handle.value[15] = 7;
  handle.is_defined = true;
  // The handle texts come from the handle's own debug_string, so the rows below check where a
  // record places its handle and not how a handle is written.
  const std::string handle_text = types::debug_string(handle);
  const std::string nil_text = types::debug_string(types::HANDLE_NIL);

  RequestedIncompatibleQosStatus qos;
  qos.total_count = 3;
  qos.total_count_change = 1;
  qos.last_policy_id = QosPolicyId::Reliability;
  // The nested counts must be printed in the order of this list, each in the full form that a
  // QosPolicyCount has on its own.
  qos.policies = {{QosPolicyId::Durability, 2}, {QosPolicyId::Reliability, 1}};

  // Where a record has four counters they are set to 1, 2, 3 and 4, so two swapped fields would
  // show in the text. The -1 row shows that a change can be negative, and a handle left as {}
  // prints like HANDLE_NIL.
  const TextCase cases[] = {
      {debug_string(InconsistentTopicStatus{4, -1}),
       "InconsistentTopicStatus { total_count: 4, total_count_change: -1 }"},
      {debug_string(OfferedIncompatibleTypeStatus{1, 1}),
       "OfferedIncompatibleTypeStatus { total_count: 1, total_count_change: 1 }"},
      {debug_string(QosPolicyCount{QosPolicyId::Deadline, 5}),
       "QosPolicyCount { policy_id: Deadline, count: 5 }"},
      {debug_string(qos),
       "RequestedIncompatibleQosStatus { total_count: 3, total_count_change: 1, last_policy_id: "
       "Reliability, policies: [QosPolicyCount { policy_id: Durability, count: 2 }, "
       "QosPolicyCount { policy_id: Reliability, count: 1 }] }"},
      {debug_string(OfferedIncompatibleQosStatus{}),
       "OfferedIncompatibleQosStatus { total_count: 0, total_count_change: 0, last_policy_id: "
       "Invalid, policies: [] }"},
      {debug_string(
           SampleRejectedStatus{2, 1, SampleRejectedStatusKind::RejectedBySamplesLimit, handle}),
       "SampleRejectedStatus { total_count: 2, total_count_change: 1, last_reason: "
       "RejectedBySamplesLimit, last_instance_handle: " +
           handle_text + " }"},
      {debug_string(RequestedDeadlineMissedStatus{1, 1, handle}),
       "RequestedDeadlineMissedStatus { total_count: 1, total_count_change: 1, "
       "last_instance_handle: " +
           handle_text + " }"},
      {debug_string(LivelinessChangedStatus{1, 2, 3, 4, {}}),
       "LivelinessChangedStatus { alive_count: 1, not_alive_count: 2, alive_count_change: 3, "
       "not_alive_count_change: 4, last_publication_handle: " +
           nil_text + " }"},
      {debug_string(PublicationMatchedStatus{1, 2, 3, 4, handle}),
       "PublicationMatchedStatus { total_count: 1, total_count_change: 2, current_count: 3, "
       "current_count_change: 4, last_subscription_handle: " +
           handle_text + " }"},
      {debug_string(SubscriptionMatchedStatus{1, 2, 3, 4, handle}),
       "SubscriptionMatchedStatus { total_count: 1, total_count_change: 2, current_count: 3, "
       "current_count_change: 4, last_publication_handle: " +
           handle_text + " }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace zorvane::infrastructure
