/*
 * Checks the values that QoS policies carry by themselves: ids, stored enum numbers, equality,
 * diagnostic text and defaults. The defaults of the reliability extensions are partly read from
 * environment variables when a policy is constructed. Their tests therefore share a fixture that
 * clears those variables beforehand and restores them afterwards, and they set a variable before
 * constructing the policy that should see it. The last test reads the reader's extension policy
 * through its SQL field access.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/data_frag.hpp"
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifecycle.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/reliability_extension.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/sql_value.hpp"
#include "support/sql_result.hpp"

namespace zorvane::infrastructure::qos {
namespace {

using infrastructure::AnyValueRef;
using test_support::describe;

TEST(QosPolicyId, PoliciesNameTheirOwnIds) {
  EXPECT_EQ(UserDataQosPolicy::kPolicyId, QosPolicyId::UserData);
  EXPECT_EQ(TopicDataQosPolicy::kPolicyId, QosPolicyId::TopicData);
  // Compared as plain numbers, so renumbering the enum fails here even if names and policies still
  // agree with each other.
  EXPECT_EQ(static_cast<int>(DurabilityServiceQosPolicy::kPolicyId), 22);
  EXPECT_EQ(static_cast<int>(TypeConsistencyEnforcementQosPolicy::kPolicyId), 24);
}

TEST(QosKinds, StoredValues) {
  // Reliability counts from 1, unlike the two kinds below, where 0 is a valid variant.
  EXPECT_EQ(static_cast<int>(ReliabilityQosPolicyKind::BestEffort), 1);
  EXPECT_EQ(static_cast<int>(ReliabilityQosPolicyKind::Reliable), 2);
  // The two timestamp kinds number their variants in opposite orders.
  EXPECT_EQ(debug_string(static_cast<DestinationOrderQosPolicyKind>(0)), "ByReceptionTimestamp");
  EXPECT_EQ(debug_string(static_cast<LifespanReferenceQosPolicyKind>(0)), "BySourceTimestamp");
}

TEST(HistoryQosPolicyKind, DepthMattersOnlyForKeepLast) {
  EXPECT_EQ(HistoryQosPolicyKind::keep_last(3), HistoryQosPolicyKind::keep_last(3));
  EXPECT_NE(HistoryQosPolicyKind::keep_last(3), HistoryQosPolicyKind::keep_last(4));
  // A depth of 0 is still KeepLast and does not stand for "no limit".
  EXPECT_NE(HistoryQosPolicyKind::keep_last(0), HistoryQosPolicyKind::keep_all());
  // Built by hand with a stray depth of 7: under KeepAll the depth must not take part in the
  // comparison.
  EXPECT_EQ(HistoryQosPolicyKind::keep_all(),
            (HistoryQosPolicyKind{HistoryQosPolicyKind::Tag::KeepAll, 7}));
}

TEST(QosDiagnostics, RepresentativeRecords) {
  // Each pair holds the text produced and the text expected. Among them are an empty list, a quote
  // that needs escaping, nested durations and the infinite duration, which prints its raw parts.
  const std::pair<std::string, std::string> cases[] = {
      {debug_string(HistoryQosPolicyKind::keep_last(1)), "KeepLast(1)"},
      {debug_string(HistoryQosPolicyKind::keep_all()), "KeepAll"},
      {debug_string(HistoryQosPolicy{HistoryQosPolicyKind::keep_all(), false}),
       "HistoryQosPolicy { kind: KeepAll, strict: false }"},
      {debug_string(ReliabilityQosPolicy{ReliabilityQosPolicyKind::Reliable, {0, 100'000'000}}),
       "ReliabilityQosPolicy { kind: Reliable, max_blocking_time: Duration { sec: 0, nanosec: "
       "100000000 } }"},
      {debug_string(UserDataQosPolicy{{1, 0, 255}}), "UserDataQosPolicy { value: [1, 0, 255] }"},
      {debug_string(GroupDataQosPolicy{}), "GroupDataQosPolicy { value: [] }"},
      {debug_string(PartitionQosPolicy{{"a", "q\"t"}}),
       "PartitionQosPolicy { name: [\"a\", \"q\\\"t\"] }"},
      {debug_string(DataRepresentationQosPolicy{{DataRepresentationId::Xcdr2DataRepresentation,
                                                 DataRepresentationId::XcdrDataRepresentation}}),
       "DataRepresentationQosPolicy { value: [Xcdr2DataRepresentation, XcdrDataRepresentation] "
       "}"},
      {debug_string(DurabilityServiceQosPolicy{}),
       "DurabilityServiceQosPolicy { service_cleanup_delay: Duration { sec: 0, nanosec: 0 }, "
       "history_kind: KeepLast(1), max_samples: -1, max_instances: -1, "
       "max_samples_per_instance: -1 }"},
      {debug_string(TypeConsistencyEnforcementQosPolicy{}),
       "TypeConsistencyEnforcementQosPolicy { kind: AllowTypeCoercion, ignore_sequence_bounds: "
       "true, ignore_string_bounds: true, ignore_member_names: false, prevent_type_widening: "
       "false, force_type_validation: false }"},
      {debug_string(ReaderDataLifecycleQosPolicy{{1, 2}, kDurationInfinite}),
       "ReaderDataLifecycleQosPolicy { autopurge_nowriter_samples_delay: Duration { sec: 1, "
       "nanosec: 2 }, autopurge_disposed_samples_delay: Duration { sec: 2147483647, nanosec: "
       "2147483647 } }"},
      {debug_string(DataFragQosPolicy{1400}), "DataFragQosPolicy { max_size: 1400 }"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(QosDefaults, FixedByThePolicy) {
  // The default is a list with one entry, not an empty list.
  EXPECT_EQ(DataRepresentationQosPolicy{}.value,
            std::vector{DataRepresentationId::XcdrDataRepresentation});
  // Whole seconds are split off and the rest becomes nanoseconds: 1500 ms is 1 s and 500 * 1000000
  // ns.
  EXPECT_EQ(duration_from_millis(1500), (Duration{1, 500'000'000}));
  // 999 ms is the largest remainder, just short of a full second.
  EXPECT_EQ(duration_from_millis(999).nanosec, 999'000'000u);
  // The largest 32-bit input, 4294967295 ms, gives 4294967 s and 295 ms. Turning the whole input
  // into nanoseconds in 32 bits would overflow.
  EXPECT_EQ(duration_from_millis(0xffffffffu), (Duration{4'294'967, 295'000'000}));
}

// Sets the reliability-extension variables for one test and restores them after it.
class ReliabilityExtensionDefaults : public ::testing::Test {
 protected:
  // TearDown pairs these names with saved_ by index, so both must keep the same order.
  static constexpr const char* kVariables[] = {
      "ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "ZORVANE_NACK_RESPONSE_DELAY_MS",
      "ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "ZORVANE_NACK_FRAG_RETRY_MS",
      "ZORVANE_NACK_FRAG_MAX_RETRIES"};

  // Runs before each test of the fixture, so a test starts from the built-in defaults whatever the
  // calling environment holds.
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The text is copied because the pointer from getenv may become invalid once the environment
      // changes, as it does on the next line. A null pointer is kept as nullopt, so an unset
      // variable stays distinct from an empty one.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  // The environment belongs to the whole process, so values left behind would reach later tests.
  // GoogleTest calls this even after a failed assertion in the test body.
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        // The last argument asks for overwriting, which is needed when the test has set the
        // variable itself.
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        // The variable did not exist before, so a value set by the test is removed and not
        // replaced by an empty text.
        unsetenv(kVariables[i]);
      }
    }
  }

  // One entry per name in kVariables. It starts empty because GoogleTest creates a new fixture
  // object for each test.
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(ReliabilityExtensionDefaults, UnsetVariables) {
  const WriterReliabilityExtensionQosPolicy w;
  EXPECT_FALSE(w.disable_piggyback_heartbeat);
  EXPECT_EQ(w.heartbeat_period, (Duration{2, 0}));
  EXPECT_EQ(w.initial_heartbeat_delay, (Duration{0, 10'000'000}));
  EXPECT_TRUE(w.push_mode);
  EXPECT_EQ(w.nack_suppression_duration, kDurationZero);
  EXPECT_EQ(w.nack_response_delay, kDurationZero);

  const ReaderReliabilityExtensionQosPolicy r;
  // Delays are given in nanoseconds here: 80 ms is 80000000, and the 5 ms and 200 ms below follow
  // the same scale.
  EXPECT_EQ(r.heartbeat_response_delay, (Duration{0, 80'000'000}));
  EXPECT_EQ(r.heartbeat_suppression_duration, kDurationZero);
  EXPECT_EQ(r.preemptive_acknack_delay, (Duration{0, 80'000'000}));
  EXPECT_EQ(r.nack_frag_response_delay, (Duration{0, 5'000'000}));
  EXPECT_EQ(r.nack_frag_retry_delay, (Duration{0, 200'000'000}));
  EXPECT_EQ(r.nack_frag_max_retries, 10u);
}

TEST_F(ReliabilityExtensionDefaults, PiggybackSwitchTexts) {
  // Only "1" and "true", the latter also in capitals, switch it on. Other numbers, other words,
  // the empty text and a text with a leading space give false, which is also the answer for an
  // unset variable.
  const std::pair<const char*, bool> cases[] = {
      {"true", true}, {"1", true},    {"TRUE", true},   {"False", false}, {"0", false},
      {"2", false},   {"yes", false}, {" true", false}, {"", false},
  };
  for (const auto& [text, expected] : cases) {
    // Must come before the construction below, which is when the variable is read.
    setenv("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", text, 1);
    EXPECT_EQ(WriterReliabilityExtensionQosPolicy().disable_piggyback_heartbeat, expected)
        << '"' << text << '"';
  }
}

TEST_F(ReliabilityExtensionDefaults, NumberTextsAreReadAtEveryCall) {
  // The whole text must be a decimal number that fits 32 unsigned bits, with an optional plus
  // sign. 4294967295 is the last value accepted; 4294967296 falls back to 10 instead of wrapping
  // to 0. Spaces, a minus sign, a lone plus and a hex prefix fall back as well.
  struct Case {
    const char* text;
    std::uint32_t retries;  // 10 when the text is not acceptable
  } cases[] = {
      {"0", 0},           {"+7", 7},  {"4294967295", 4294967295u},
      {"4294967296", 10}, {"-1", 10}, {" 7", 10},
      {"7 ", 10},         {"", 10},   {"+", 10},
      {"0x10", 10},
  };
  // The same variable is rewritten in each round, so a value remembered from the first read would
  // fail from the second case on.
  for (const auto& c : cases) {
    setenv("ZORVANE_NACK_FRAG_MAX_RETRIES", c.text, 1);
    EXPECT_EQ(ReaderReliabilityExtensionQosPolicy().nack_frag_max_retries, c.retries)
        << '"' << c.text << '"';
  }

  // Three delays at once, with different values, so that mixing up the variables would show: 1500
  // ms is 1 s 500 ms, and 7 ms is 7000000 ns.
  setenv("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500", 1);
  setenv("ZORVANE_NACK_FRAG_RESPONSE_DELAY_MS", "7", 1);
  // Not a number, so the retry delay below stays at its default of 200 ms.
  setenv("ZORVANE_NACK_FRAG_RETRY_MS", "abc", 1);
  EXPECT_EQ(WriterReliabilityExtensionQosPolicy().nack_response_delay, (Duration{1, 500'000'000}));
  const ReaderReliabilityExtensionQosPolicy r;
  EXPECT_EQ(r.nack_frag_response_delay, (Duration{0, 7'000'000}));
  EXPECT_EQ(r.nack_frag_retry_delay, (Duration{0, 200'000'000}));
}

TEST_F(ReliabilityExtensionDefaults, SqlFieldAccess) {
  ReaderReliabilityExtensionQosPolicy p;
  p.heartbeat_response_delay = {3, 1'500'000'000};  // read normalised: 4 s 500 ms
  // Above the signed 32-bit maximum of 2147483647; read as signed it would come out as -294967296.
  p.nack_frag_max_retries = 4'000'000'000u;
  // The error tells how far the path got. Below a duration the unknown part 'x' is named, below a
  // plain number the whole rest 'a.b', and for an unknown head the text depends on whether a
  // sub-field follows.
  const std::pair<const char*, std::string> cases[] = {
      {"nack_frag_max_retries", "4000000000"},
      {"heartbeat_response_delay.sec", "4"},
      {"heartbeat_response_delay.nanosec", "500000000"},
      {"nack_frag_retry_delay.sec", "0"},
      {"heartbeat_response_delay", "Error(\"Unsupported field type for SQL queries\")"},
      {"heartbeat_response_delay.x", "Error(\"Field 'x' not found\")"},
      {"nack_frag_max_retries.foo", "Error(\"Type has no nested field 'foo'\")"},
      {"nack_frag_max_retries.a.b", "Error(\"Type has no nested field 'a.b'\")"},
      {"bogus", "Error(\"Field 'bogus' not found\")"},
      {"bogus.sec", "Error(\"Field 'bogus' not found or not a nested type\")"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(describe(ReaderReliabilityExtensionQosPolicy::sql_field_value(AnyValueRef(p), path)),
              expected)
        << path;
  }
  // The path is valid for the policy, so only the type of the value passed can cause the refusal.
  const Duration other{};
  EXPECT_EQ(describe(ReaderReliabilityExtensionQosPolicy::sql_field_value(AnyValueRef(other),
                                                                          "nack_frag_max_retries")),
            "BadParameter");

  // These queries take a path and no policy object. A whole duration counts as a field although
  // its value is refused above, while an unknown sub-field, or one below a plain number, does not.
  const std::pair<const char*, bool> has[] = {
      {"nack_frag_max_retries", true},
      {"preemptive_acknack_delay", true},
      {"preemptive_acknack_delay.nanosec", true},
      {"preemptive_acknack_delay.x", false},
      {"nack_frag_max_retries.sec", false},
      {"bogus", false},
  };
  for (const auto& [path, expected] : has) {
    EXPECT_EQ(ReaderReliabilityExtensionQosPolicy::sql_has_field(path), expected) << path;
  }
}

}  // namespace
}  // namespace zorvane::infrastructure::qos
