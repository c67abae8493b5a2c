// Read and query conditions on their own: triggers and wake-ups, copies, debug texts, the
// query's parameters and its evaluation. No reader is needed: a condition only stores what
// its reader sets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "infrastructure/sample_state.hpp"

namespace zorvane::dcps::subscription {
namespace {

using infrastructure::SampleStateKind;
using ParameterList = std::vector<std::string>;

// One mask entry with all sixteen bits set, so it matches whichever states a condition looks at.
// The debug texts below print it as a single item that joins the flags with "|", not as a list of
// separate states.
const StateList kAnyStates{0xffff};
const StateList kUnread{SampleStateKind::NOT_READ_SAMPLE_STATE.to_bits()};

// The callback holds `calls` by reference, so the counter has to live for as long as a condition
// may still be set to true with this callback registered.
infrastructure::WaitSetCallback counting_callback(int& calls) {
  return std::make_shared<const std::function<void()>>([&calls] { ++calls; });
}

// The trigger is not edge-driven: setting true while it is already true calls the callback again,
// so two sets give 2 calls. Setting false stores the value silently.
TEST(ReadCondition, TriggerWakesOnEveryTrueAndCopiesAreOneCondition) {
  ReadCondition condition(kUnread, kAnyStates, kAnyStates, {});
  EXPECT_EQ(condition.get_trigger_value(), false);
  int calls = 0;
  // The id 1 names this registration. The copy later uses the same id to remove it.
  condition.set_waitset_callback(1, counting_callback(calls));
  condition.set_trigger_value(true);
  condition.set_trigger_value(true);
  EXPECT_EQ(calls, 2);
  condition.set_trigger_value(false);
  EXPECT_EQ(calls, 2);

  // A copy shares the trigger, the callbacks and the key; a look-alike shares nothing.
  ReadCondition copy = condition;
  // Built from the same masks as `condition`, which shows that identity comes from the shared
  // state and not from equal contents.
  const ReadCondition alike(kUnread, kAnyStates, kAnyStates, {});
  EXPECT_EQ(copy.identity(), condition.identity());
  EXPECT_NE(alike.identity(), condition.identity());
  // Set through the copy, yet it runs the callback registered through the original, so the count
  // goes from 2 to 3.
  copy.set_trigger_value(true);
  EXPECT_EQ(condition.get_trigger_value(), true);
  EXPECT_EQ(alike.get_trigger_value(), false);
  EXPECT_EQ(calls, 3);
  // A null callback under id 1 clears the registration for both handles; the next true leaves the
  // count at 3.
  copy.set_waitset_callback(1, nullptr);
  condition.set_trigger_value(true);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(condition.get_sample_state_mask(), kUnread);
}

TEST(ReadCondition, DebugTextShowsMasksAndAttachmentNotTheTrigger) {
  ReadCondition condition(kUnread, kAnyStates, kAnyStates, {});
  // The sample mask is the first constructor argument but the last mask printed. The reader shows
  // as `Some((Weak))` even though the reference given is empty.
  const std::string detached =
      "ReadCondition { view_status_mask: [ViewStateKind(NEW_VIEW_STATE | NOT_NEW_VIEW_STATE | "
      "ANY_VIEW_STATE)], instance_state_mask: [InstanceStateKind(ALIVE_INSTANCE_STATE | "
      "NOT_ALIVE_DISPOSED_INSTANCE_STATE | NOT_ALIVE_NO_WRITERS_INSTANCE_STATE | "
      "ANY_INSTANCE_STATE)], sample_state_mask: [SampleStateKind(NOT_READ_SAMPLE_STATE)], "
      "datareader: Some((Weak)), waitset_callback: None }";
  EXPECT_EQ(condition.debug_string(), detached);
  condition.set_trigger_value(true);
  EXPECT_EQ(condition.debug_string(), detached);
  int calls = 0;
  condition.set_waitset_callback(3, counting_callback(calls));
  EXPECT_NE(condition.debug_string().find("waitset_callback: Some(..) }"), std::string::npos);

  // Two separate entries, 0x1 and 0x2, print as two list items, unlike one entry with several bits
  // set.
  auto query = QueryCondition::create({0x1, 0x2}, kAnyStates, kAnyStates, "id > %0", {"5"}, {});
  ASSERT_TRUE(query);
  EXPECT_EQ(query->debug_string(),
            "QueryCondition { view_status_mask: [ViewStateKind(NEW_VIEW_STATE | "
            "NOT_NEW_VIEW_STATE | ANY_VIEW_STATE)], instance_state_mask: "
            "[InstanceStateKind(ALIVE_INSTANCE_STATE | NOT_ALIVE_DISPOSED_INSTANCE_STATE | "
            "NOT_ALIVE_NO_WRITERS_INSTANCE_STATE | ANY_INSTANCE_STATE)], sample_state_mask: "
            "[SampleStateKind(READ_SAMPLE_STATE), SampleStateKind(NOT_READ_SAMPLE_STATE)], "
            "query_expression: \"id > %0\", query_parameters: [\"5\"], datareader: Some((Weak)), "
            "waitset_callback: None }");
}

// Creation parses the expression and checks that each placeholder has a parameter. With two
// parameters the valid indexes are 0 and 1, so `%2` is refused even though `%1` is never used.
TEST(QueryCondition, ExpressionAndParametersAreCheckedAtCreation) {
  const struct {
    std::string expression;
    ParameterList parameters;
    std::string error;  // empty: made
  } rows[] = {
      {"id > %0", {}, "Parameter %0 not found: only 0 parameters provided"},
      {"id > %0", {"5"}, ""},
      {"id > %0 AND name = %2", {"1", "a"}, "Parameter %2 not found: only 2 parameters provided"},
      {"ORDER BY id", {}, ""},
      {"id >", {}, "Expected parameter, but found token type: Eof, value: String(\"\")"},
  };
  for (const auto& row : rows) {
    auto made = QueryCondition::create(kAnyStates, kAnyStates, kAnyStates, row.expression,
                                       row.parameters, {});
    if (row.error.empty()) {
      ASSERT_TRUE(made) << row.expression << ": " << made.error().to_string();
      EXPECT_EQ(made->query_expression(), row.expression);
      EXPECT_EQ(made->get_query_parameters(), row.parameters);
      EXPECT_EQ(made->get_trigger_value(), false);
    } else {
      ASSERT_FALSE(made) << row.expression;
      EXPECT_EQ(made.error().message(), row.error) << row.expression;
    }
  }
}

// Field access over one integer field "id".
struct IdFieldSample {
  // `value` captures `this`, so use a sample where it was built: a copy's accessor would still
  // read the original's `id`.
  std::int64_t id = 0;
  // Runs in the middle of an evaluation, just before the field value is returned, which lets a
  // test change the query at that point.
  std::function<void()> on_read{};
  topic::sql::FieldAccess fields() const { return topic::sql::FieldAccess(value, has); }
  // Ignores the path and returns `id` for whatever is asked; only `has` limits the names to "id".
  std::function<infrastructure::DdsResult<infrastructure::SqlValue>(std::string_view)> value =
      [this](std::string_view) -> infrastructure::DdsResult<infrastructure::SqlValue> {
    if (on_read) on_read();
    return infrastructure::SqlValue(static_cast<__int128>(id));
  };
  std::function<bool(std::string_view)> has = [](std::string_view path) { return path == "id"; };
};

TEST(QueryCondition, NewParametersServeLaterEvaluationsOnly) {
  auto made = QueryCondition::create(kAnyStates, kAnyStates, kAnyStates, "id > %0", {"5"}, {});
  ASSERT_TRUE(made);
  QueryCondition& query = *made;
  // Taken before the parameters change, so seeing {"8"} through it later proves sharing, not a
  // late copy.
  const QueryCondition copy = query;
  IdFieldSample seven{.id = 7};
  EXPECT_EQ(query.evaluate_sample(seven.fields()), true);

  // Too few: refused, the list stays. A wrong count is the only check.
  auto refused = query.set_query_parameters({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Parameter %0 not found: only 0 parameters provided");
  EXPECT_EQ(query.get_query_parameters(), ParameterList{"5"});

  // Replaced while an evaluation reads its fields: that evaluation keeps the list it began with.
  seven.on_read = [&] { ASSERT_TRUE(query.set_query_parameters({"8"})); };
  // The hook installs {"8"} during this call, but the comparison is still 7 > 5, hence true.
  EXPECT_EQ(query.evaluate_sample(seven.fields()), true);
  seven.on_read = nullptr;
  // Now 7 > 8 is evaluated, hence false. The hook was cleared first so that this call only reads.
  EXPECT_EQ(query.evaluate_sample(seven.fields()), false);
  // The copy shares the list.
  EXPECT_EQ(copy.get_query_parameters(), ParameterList{"8"});

  // Only an ORDER BY: every sample.
  auto ordered = QueryCondition::create(kAnyStates, kAnyStates, kAnyStates, "ORDER BY id", {}, {});
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->evaluate_sample(seven.fields()), true);
}

TEST(ReadCondition, WithoutItsReaderTheWayBackFails) {
  // An empty reader reference is accepted at construction; the failure appears only when the
  // reader is asked for, as an error and not as a null reader.
  const ReadCondition condition(kAnyStates, kAnyStates, kAnyStates, {});
  auto reader = condition.get_datareader(SampleType::DynamicData);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().message(), "DataReader reference is invalid or expired");
}

}  // namespace
}  // namespace zorvane::dcps::subscription
