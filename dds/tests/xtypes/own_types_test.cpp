/*
 * Checks the XTypes descriptions the library keeps of its own DDS types: the type object built for
 * an `OwnType`, the identifier hashed from it, and the list of objects a type depends on. Most
 * expectations come from `build_type_object`, `type_identifier` and `collect_type_objects`,
 * compared with hand-written member tables, with each other, or with a golden file. Identifiers
 * are kept in cells that live as long as the process, so tests about first use run in a forked
 * child and return their findings as a string. A second piece of shared state, the set of types in
 * progress, belongs to the calling thread and must be empty again once a request has returned.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
// Every mapped type in full, so that a forward declaration of the traits header that does not
// match its definition fails to compile here.
#include "infrastructure/qos/data_policies.hpp"
#include "infrastructure/qos/data_representation.hpp"
#include "infrastructure/qos/destination_order.hpp"
#include "infrastructure/qos/durability.hpp"
#include "infrastructure/qos/durability_service.hpp"
#include "infrastructure/qos/history.hpp"
#include "infrastructure/qos/lifespan.hpp"
#include "infrastructure/qos/liveliness.hpp"
#include "infrastructure/qos/ownership.hpp"
#include "infrastructure/qos/partition.hpp"
#include "infrastructure/qos/presentation.hpp"
#include "infrastructure/qos/reliability.hpp"
#include "infrastructure/qos/time_policies.hpp"
#include "infrastructure/qos/type_consistency.hpp"
#include "infrastructure/time.hpp"
#include "types/guid.hpp"
#include "xtypes/own_type_cell.hpp"
#include "xtypes/own_type_traits.hpp"
#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"
#include "xtypes/type_object_debug.hpp"
#include "xtypes/type_object_xcdr2_writer.hpp"

namespace zorvane::xtypes {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Kind = TypeIdentifier::Kind;
using T = OwnType;

// Casts each index below `kOwnTypeCount` to the enumeration, so it relies on the enumerators
// running from 0 without gaps. The resulting order is also the line order of the golden file and
// the entry order of `filled_cells`.
std::vector<OwnType> all_types() {
  std::vector<OwnType> out;
  for (std::size_t i = 0; i < kOwnTypeCount; ++i) {
    out.push_back(static_cast<OwnType>(i));
  }
  return out;
}

// Two digits per byte, zero-padded, so 0x0a gives "0a" and a 14-byte hash gives 28 digits. Without
// the padding, different hashes could print alike and the golden lines would not match.
std::string hex(const EquivalenceHash& hash) {
  std::string out;
  for (auto b : hash) {
    out += fmt::format("{:02x}", b);
  }
  return out;
}

// Returns a reference into `object`, so the object must outlive its use. `std::get` throws
// `std::bad_variant_access` when the object holds another form, which fails the calling test.
const CompleteTypeObject& complete_form(const TypeObject& object) {
  return std::get<CompleteTypeObject>(object.value);
}

// Reads the name stored inside the object, not the one the `OwnType` table gives, so that tests
// can compare the two. Structures and enumerations keep it under `header.detail`, unions directly
// in `header`. The lambda spells out its return type because `std::visit` needs the same type from
// each alternative.
std::string type_name_of(const TypeObject& object) {
  return std::visit(
      [](const auto& type) -> std::string {
        using K = std::decay_t<decltype(type)>;
        if constexpr (std::is_same_v<K, CompleteStructType> ||
                      std::is_same_v<K, CompleteEnumeratedType>) {
          return type.header.detail.type_name;
        } else if constexpr (std::is_same_v<K, CompleteUnionType>) {
          return type.header.type_name;
        } else {
          // Any other alternative yields a name that no described type has, so an unexpected kind
          // of object shows up as a failed name comparison.
          return "?";
        }
      },
      complete_form(object));
}

// Returns a copy, since the temporary object that `complete_form` refers to is gone at the end of
// the statement. Works for structures only; an enumeration or union makes `std::get` throw.
CompleteStructType struct_of(OwnType type) {
  return std::get<CompleteStructType>(complete_form(build_type_object(type)));
}

// Keeps list order and repeats, so a type collected twice appears twice here and fails an
// `ElementsAre` check.
std::vector<std::string> names_of(const TypeObjectPairs& list) {
  std::vector<std::string> out;
  for (const auto& [id, object] : list) {
    out.push_back(type_name_of(object));
  }
  return out;
}

// The names of the types whose cell has run its initialiser.
std::string filled_cells() {
  std::string out;
  for (auto type : all_types()) {
    // Cells that never ran are left out, and the count is printed for the rest, so a cell filled
    // twice would read "Duration=2 " instead of "Duration=1 ". Each entry ends in a space, the
    // last one too, and the expected strings must do the same.
    if (own_type_initialiser_runs(type) != 0) {
      out += fmt::format("{}={} ", own_type_short_name(type), own_type_initialiser_runs(type));
    }
  }
  return out;
}

// The first-use tests need cells that nothing in this process filled yet: they run in a forked
// child, and stand aside when an earlier test of the same process filled cells already.
test_support::ChildResult in_fresh_child(const std::function<std::string()>& body) {
  test_support::TempDir dir;
  return test_support::run_in_child({}, dir.path(), [&]() -> std::string {
    // Asked inside the child because a fork copies the parent's memory, cells included. A parent
    // that already filled some cells hands them on, and a first use can no longer be observed.
    if (!filled_cells().empty()) {
      return "not fresh";
    }
    return body();
  });
}

// `GTEST_SKIP` returns from the function it stands in, so this has to be a macro used directly in
// the test body; inside a helper it would only leave the helper.
#define SKIP_UNLESS_FRESH(result)                                                 \
  if ((result).report == "not fresh") {                                           \
    GTEST_SKIP() << "identifier cells already filled in this process; run alone"; \
  }

// Building one object asks for the identifiers of its member types, which build their own objects
// in turn. One request therefore fills a whole tree of cells, and this test pins down exactly
// which ones.
TEST(OwnTypeFirstUse, SubscriptionFillsTheCellsOfItsMemberTypesOnTheWay) {
  const auto result = in_fresh_child([] {
    const auto first = type_identifier(T::SubscriptionBuiltinTopicData);
    // The snapshot has to be taken before the second request; otherwise a cell filled or run again
    // by that request would be in both halves of the report and go unnoticed.
    const auto filled = filled_cells();
    // Later requests copy the identifier and build nothing.
    const auto again = type_identifier(T::SubscriptionBuiltinTopicData);
    return filled + (again == first ? "same" : "differs") + " | " + filled_cells();
  });
  SKIP_UNLESS_FRESH(result);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Entries follow the enumeration, not the order of filling, so the requested type comes last
  // although its request started first. Types that no subscription member leads to, such as
  // `LifespanQosPolicy` or `HistoryQosPolicyKind`, must be absent. `Duration` is reached through
  // several policies and still counts one run.
  const std::string filled =
      "DataRepresentationId=1 DataRepresentationQosPolicy=1 DeadlineQosPolicy=1 "
      "DestinationOrderQosPolicy=1 DestinationOrderQosPolicyKind=1 DurabilityQosPolicy=1 "
      "DurabilityQosPolicyKind=1 GroupDataQosPolicy=1 LatencyBudgetQosPolicy=1 "
      "LivelinessQosPolicy=1 LivelinessQosPolicyKind=1 OwnershipQosPolicy=1 "
      "OwnershipQosPolicyKind=1 PartitionQosPolicy=1 PresentationQosAccessScopeKind=1 "
      "PresentationQosPolicy=1 ReliabilityQosPolicy=1 ReliabilityQosPolicyKind=1 "
      "TimeBasedFilterQosPolicy=1 TopicDataQosPolicy=1 TypeConsistencyEnforcementQosPolicy=1 "
      "TypeConsistencyKind=1 UserDataQosPolicy=1 Duration=1 Guid=1 EntityId=1 "
      "SubscriptionBuiltinTopicData=1 ";
  // The report reads: cells after the first request, "same", a bar, then cells after the second.
  // Equal halves prove that the second request ran no initialiser.
  EXPECT_EQ(result.report, filled + "same | " + filled);
}

// Guards against two failures at once: an initialiser run by more than one thread, and threads
// that block each other for ever because each is filling a cell whose nested request needs the
// other's.
TEST(OwnTypeFirstUse, ConcurrentFirstUseRunsEachInitialiserOnce) {
  const auto result = in_fresh_child([] {
    constexpr std::size_t kThreads = 8;
    std::vector<std::vector<TypeIdentifier>> seen(kThreads);
    // The latch count must equal the number of threads, or `arrive_and_wait` never returns. It
    // holds the threads back until all exist, so that the first one cannot fill the cells before
    // the others start.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        seen[t].resize(kOwnTypeCount);
        // Each thread walks the types from another starting point, odd ones backwards, so
        // that threads meet inside each other's nested initialisers.
        for (std::size_t k = 0; k < kOwnTypeCount; ++k) {
          // Thread 0 visits 0, 1, 2 and so on; thread 1 begins at (count - 1 + 5) % count = 4 and
          // goes down through 3, 2, 1, 0 before wrapping to the top; thread 2 begins at 10 and
          // goes up. Shifting modulo the count keeps this a permutation, so each thread asks for
          // each type exactly once and leaves no slot of `seen[t]` unset.
          const auto step = (t % 2 == 0) ? k : kOwnTypeCount - 1 - k;
          const auto i = (step + t * 5) % kOwnTypeCount;
          // No lock is needed: each thread writes only to its own inner vector, and the joins
          // below order these writes before the reads.
          seen[t][i] = type_identifier(static_cast<OwnType>(i));
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
    // Findings go into a string rather than into EXPECT macros, because a failure recorded in the
    // forked child stays in the child's memory and the parent's test would still pass.
    std::string report;
    for (auto type : all_types()) {
      const auto i = static_cast<std::size_t>(type);
      if (own_type_initialiser_runs(type) != 1) {
        report += fmt::format("{} ran {} times; ", own_type_short_name(type),
                              own_type_initialiser_runs(type));
      }
      // A name placeholder is a minimal identifier, so this catches one that leaked out of another
      // thread's unfinished initialiser. Thread 0 is enough, as the loop below compares the other
      // threads with it.
      if (seen[0][i].kind() != Kind::CompleteTypeId) {
        report += fmt::format("{} is not complete; ", own_type_short_name(type));
      }
      for (std::size_t t = 1; t < kThreads; ++t) {
        if (!(seen[t][i] == seen[0][i])) {
          report += fmt::format("{} differs on thread {}; ", own_type_short_name(type), t);
        }
      }
    }
    return report.empty() ? "ok" : report;
  });
  SKIP_UNLESS_FRESH(result);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.report, "ok");
}

// Covers the cell alone, without described types. The placeholder differs from the value, so a
// thread that got the placeholder instead of waiting would fail the comparison at the end. Only a
// nested request on the filling thread may be answered that way.
TEST(TypeIdentifierCell, ThreadsAskingWhileTheCellIsFilledWaitAndSeeOneValue) {
  TypeIdentifierCell cell;
  std::atomic<int> runs = 0;
  const auto value = TypeIdentifier::complete(EquivalenceHash{1, 2, 3});
  constexpr int kThreads = 8;
  std::vector<TypeIdentifier> seen(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[t] = cell.get("test::Slow", TypeIdentifier::minimal({9}), [&] {
        ++runs;
        // Keeps the initialiser open long enough for the other threads to arrive while the cell is
        // still being filled. Without the pause the first thread could finish before the rest ask,
        // and the waiting path would go untested.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return value;
      });
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(cell.initialiser_runs(), 1u);
  for (const auto& id : seen) {
    EXPECT_EQ(id, value);
  }
}

// A type that refers to itself asks for its own cell while that cell is being filled. Waiting
// there would deadlock the thread, so the request must be answered from the set of names in
// progress.
TEST(TypeIdentifierCell, NestedRequestAnswersThePlaceholderAndLeavesTheSetToTheOuterOne) {
  TypeIdentifierCell cell;
  const std::string name = "test::Recursive";
  const auto value = TypeIdentifier::complete(EquivalenceHash{7});
  // Differs from the placeholder given to the outer request, which shows that a nested request
  // answers with its own argument and not with the one passed first.
  const auto placeholder = TypeIdentifier::minimal(EquivalenceHash{8});
  TypeIdentifier nested;
  bool in_set_before = false;
  bool in_set_after = false;
  std::size_t size_before = 0;
  std::size_t size_after = 0;
  const auto outer = cell.get(name, TypeIdentifier::minimal({1}), [&] {
    in_set_before = types_in_progress().contains(name);
    size_before = types_in_progress().size();
    nested = cell.get(name, placeholder, [&] {
      ADD_FAILURE() << "a nested request must not run the initialiser";
      return TypeIdentifier();
    });
    // The nested request finds the name already in the set, so it must not remove it on return. If
    // it did, a second nested request within the same initialiser would no longer be recognised as
    // nested.
    in_set_after = types_in_progress().contains(name);
    size_after = types_in_progress().size();
    return value;
  });
  EXPECT_EQ(nested, placeholder);
  EXPECT_TRUE(in_set_before);
  EXPECT_TRUE(in_set_after);
  EXPECT_EQ(size_after, size_before);
  EXPECT_EQ(outer, value);
  EXPECT_FALSE(types_in_progress().contains(name));
  EXPECT_TRUE(types_in_progress().empty());
  // A filled cell still passes through the set, and answers its value.
  EXPECT_EQ(cell.get(name, placeholder, [] { return TypeIdentifier(); }), value);
  EXPECT_EQ(cell.initialiser_runs(), 1u);
  EXPECT_TRUE(types_in_progress().empty());
}

// While this thread computes a described type, requests for it answer the name hash of its
// short name, and objects built meanwhile carry that placeholder (a `Minimal` element kind).
TEST(OwnTypeIdentifier, TypeInProgressOnThisThreadAnswersItsNamePlaceholder) {
  // The two pairs cover both ways a member can refer to the type in progress: directly, as
  // `LifespanQosPolicy` does with its `Duration`, and as the element of a sequence, as in
  // `DataRepresentationQosPolicy`.
  struct Case {
    OwnType in_progress;
    OwnType built;
  };
  for (const auto& c : {Case{T::Duration, T::LifespanQosPolicy},
                        Case{T::DataRepresentationId, T::DataRepresentationQosPolicy}}) {
    SCOPED_TRACE(own_type_short_name(c.in_progress));
    // A local cell puts the type's qualified name into the set without touching the type's real
    // cell. Whatever the lambda returns is dropped with this cell, so later tests see no trace of
    // it.
    TypeIdentifierCell outer;
    // Compared with its own earlier value and not with zero, because other tests in the same
    // process may have filled the real cell before. Even then the placeholder must win over the
    // stored identifier.
    const auto runs = own_type_initialiser_runs(c.in_progress);
    TypeIdentifier answered;
    CompleteStructType built;
    outer.get(own_type_qualified_name(c.in_progress), {}, [&] {
      answered = type_identifier(c.in_progress);
      built = struct_of(c.built);
      return TypeIdentifier();
    });
    const auto placeholder = type_name_identifier(own_type_short_name(c.in_progress));
    EXPECT_EQ(answered, placeholder);
    EXPECT_EQ(answered.kind(), Kind::MinimalTypeId);
    EXPECT_EQ(own_type_initialiser_runs(c.in_progress), runs);
    // For a direct member the placeholder is the member type itself. For a sequence it sits in the
    // element, and the collection's header must change with it: the kind is `Minimal` here, while
    // the same sequence built outside any request has `Complete`.
    const auto& member = built.member_seq.at(0).common.member_type_id;
    if (member.is_collection()) {
      EXPECT_EQ(member.element(), placeholder);
      EXPECT_EQ(member.header().equiv_kind, EquivalenceKind::Minimal);
    } else {
      EXPECT_EQ(member, placeholder);
    }
  }
  EXPECT_TRUE(types_in_progress().empty());
}

// The hash keeps the first 14 of the 16 MD5 bytes, hence 28 hex digits. Any string is accepted:
// `EntityKind` and `TypeIdentifier` stand for member types that are referred to by name hash
// alone.
TEST(OwnTypeIdentifier, NameIdentifierIsTheMd5PrefixOfTheName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Duration", "e02d2ae03de9d493df2b6b2d2813"},
      {"EntityKind", "c9ed32a4428926c802959fa35d09"},
      {"TypeIdentifier", "94c13f8b19e7263045c1cf9ebe4d"},
  };
  for (const auto& [name, digest] : cases) {
    const auto id = type_name_identifier(name);
    EXPECT_EQ(id.kind(), Kind::MinimalTypeId) << name;
    EXPECT_EQ(hex(id.hash()), digest) << name;
  }
}

// The identifiers are what peers compare: frozen here, one line per type.
TEST(OwnTypeIdentifier, CompleteIdentifiersMatchTheGoldenFile) {
  // The directory macro must expand to a string literal, as it is joined to the file name by
  // literal concatenation at compile time.
  std::ifstream file(ZORVANE_TEST_GOLDEN_DIR "/own_type_identifiers.txt");
  ASSERT_TRUE(file) << "golden file missing";
  std::stringstream golden;
  golden << file.rdbuf();
  std::string actual;
  for (auto type : all_types()) {
    const auto id = type_identifier(type);
    ASSERT_EQ(id.kind(), Kind::CompleteTypeId) << own_type_short_name(type);
    // Ties the stored identifier to a freshly built object. They could drift apart if the cell had
    // been filled while a member type was in progress, since a placeholder would then have gone
    // into the hash.
    EXPECT_EQ(id.hash(), compute_equivalence_hash(build_type_object(type)));
    actual += fmt::format("{} {}\n", own_type_short_name(type), hex(id.hash()));
  }
  // The whole text is compared, so adding, removing or reordering an enumerator changes the result
  // just as a changed hash does. A changed hash also spreads: each type that contains the altered
  // one gets a new identifier too.
  EXPECT_EQ(actual, golden.str());
  EXPECT_TRUE(types_in_progress().empty());
}

// The qualified name is what marks a type as in progress, whereas the placeholder is hashed from
// the short name. The two must not be swapped.
TEST(OwnTypeIdentifier, QualifiedNamesCarryTheModulePath) {
  EXPECT_EQ(own_type_qualified_name(T::Duration), "zorvane::dcps::core::time::Duration");
  EXPECT_EQ(own_type_qualified_name(T::ReliabilityQosPolicyKind),
            "zorvane::dcps::infrastructure::qos_policy::ReliabilityQosPolicyKind");
  EXPECT_EQ(own_type_qualified_name(T::EntityId), "zorvane::rtps::types::entity_id::EntityId");
  EXPECT_EQ(own_type_qualified_name(T::ParticipantMessageData),
            "zorvane::rtps::builtin::data::participant_message_data::ParticipantMessageData");
  EXPECT_EQ(own_type_qualified_name(T::SubscriptionBuiltinTopicData),
            "zorvane::common::builtin::topic::subscription_builtin_topic_data::"
            "SubscriptionBuiltinTopicData");
}

// Building twice must give equal objects, or the identifier would depend on when it was computed.
// The name check also fails for an object kind that `type_name_of` does not know.
TEST(OwnTypeObject, EveryTypeBuildsEqualObjectsEachTimeAndNoTwoTypesAlike) {
  const auto types = all_types();
  for (auto a : types) {
    const auto object = build_type_object(a);
    EXPECT_EQ(object, build_type_object(a)) << own_type_short_name(a);
    EXPECT_EQ(compute_equivalence_hash(object), compute_equivalence_hash(build_type_object(a)));
    EXPECT_EQ(type_name_of(object), own_type_short_name(a));
    for (auto b : types) {
      // Inequality is symmetric, so comparing only with later enumerators covers each pair once
      // and leaves out a type against itself.
      if (a < b) {
        EXPECT_NE(object, build_type_object(b))
            << own_type_short_name(a) << " " << own_type_short_name(b);
        EXPECT_NE(type_identifier(a), type_identifier(b))
            << own_type_short_name(a) << " " << own_type_short_name(b);
      }
    }
  }
}

// Copying the first type's name into the others must make the structures equal. Since the name is
// part of what gets hashed, it alone keeps the identifiers of these policies apart; without it
// peers could not tell user data from topic data.
TEST(OwnTypeObject, LookalikePoliciesDifferOnlyByName) {
  for (const auto& group : std::vector<std::vector<OwnType>>{
           {T::UserDataQosPolicy, T::TopicDataQosPolicy, T::GroupDataQosPolicy},
           {T::LifespanQosPolicy, T::LatencyBudgetQosPolicy}}) {
    const auto first = struct_of(group[0]);
    for (auto other : group) {
      auto renamed = struct_of(other);
      renamed.header.detail.type_name = first.header.detail.type_name;
      EXPECT_EQ(renamed, first) << own_type_short_name(other);
      if (other != group[0]) {
        EXPECT_NE(type_identifier(other), type_identifier(group[0])) << own_type_short_name(other);
      }
    }
  }
}

TEST(OwnTypeObject, DurationIsTheAppendablePairOfSecondsAndNanoseconds) {
  // Written out by hand so that the builder is not checked against itself. Fields left unset keep
  // their defaults, and the comparison holds the built object to those defaults as well.
  CompleteStructType expected;
  expected.struct_flags.value = 0x0001;
  expected.header.detail.type_name = "Duration";
  CompleteStructMember sec;
  sec.common.member_id = 0;
  sec.common.member_type_id = TypeIdentifier(Kind::Int32);
  sec.detail.name = "sec";
  expected.add_member(sec);
  CompleteStructMember nanosec;
  nanosec.common.member_id = 1;
  nanosec.common.member_type_id = TypeIdentifier(Kind::Uint32);
  nanosec.detail.name = "nanosec";
  expected.add_member(nanosec);
  TypeObject object;
  object.value = CompleteTypeObject(std::in_place_index<0>, expected);
  EXPECT_EQ(build_type_object(T::Duration), object) << debug_string(build_type_object(T::Duration));
}

// Vectors of pairs are compared, so order, values and names all count. Values need not start at 0:
// `BestEffort` is 1 while `Volatile` is 0.
TEST(OwnTypeObject, EnumerationsHoldTheirLiteralsInOrder) {
  struct Case {
    OwnType type;
    std::vector<std::pair<std::int32_t, std::string>> literals;
  };
  const std::vector<Case> cases = {
      {T::ReliabilityQosPolicyKind, {{1, "BestEffort"}, {2, "Reliable"}}},
      {T::DurabilityQosPolicyKind,
       {{0, "Volatile"}, {1, "TransientLocal"}, {2, "Transient"}, {3, "Persistent"}}},
      {T::DataRepresentationId,
       {{0, "XcdrDataRepresentation"},
        {1, "XmlDataRepresentation"},
        {2, "Xcdr2DataRepresentation"}}},
  };
  for (const auto& c : cases) {
    const auto type = std::get<CompleteEnumeratedType>(complete_form(build_type_object(c.type)));
    EXPECT_EQ(type.enum_flags.value, 0);
    EXPECT_EQ(type.header.common.bit_bound, 32);
    std::vector<std::pair<std::int32_t, std::string>> literals;
    for (const auto& l : type.literal_seq) {
      EXPECT_EQ(l.common.flags.value, 0);
      literals.emplace_back(l.common.value, l.detail.name);
    }
    EXPECT_EQ(literals, c.literals) << own_type_short_name(c.type);
  }
}

// The kind is a union because `KeepLast` carries a value, the `Int32` member selected by label 0.
// That makes it the one kind whose name sits directly in the header.
TEST(OwnTypeObject, HistoryKindIsAUnionWithOnlyKeepLast) {
  const auto type =
      std::get<CompleteUnionType>(complete_form(build_type_object(T::HistoryQosPolicyKind)));
  EXPECT_EQ(type.union_flags.value, 0x0001);
  EXPECT_EQ(type.header.type_name, "HistoryQosPolicyKind");
  EXPECT_EQ(type.discriminator.type_id, TypeIdentifier(Kind::Int32));
  EXPECT_EQ(type.discriminator.member_flags.value, 0);
  ASSERT_EQ(type.member_seq.size(), 1u);
  const auto& keep_last = type.member_seq[0];
  EXPECT_EQ(keep_last.common.member_id, 0u);
  EXPECT_THAT(keep_last.common.label_seq, ElementsAre(0));
  EXPECT_EQ(keep_last.common.member_flags.value, 0);
  EXPECT_EQ(keep_last.common.member_type_id, TypeIdentifier(Kind::Int32));
  EXPECT_EQ(keep_last.detail.name, "KeepLast");
}

using MemberRow = std::tuple<std::uint32_t, std::string, std::uint16_t>;

// Reduces each member to id, name and flags, so that a whole structure can be checked as one
// table. Member types are left out and need their own checks.
std::vector<MemberRow> rows_of(const CompleteStructType& type) {
  std::vector<MemberRow> out;
  for (const auto& m : type.member_seq) {
    out.emplace_back(m.common.member_id, m.detail.name, m.common.member_flags.value);
  }
  return out;
}

// Members stand in field order while their ids are parameter ids, so the ids do not ascend: 0x5a
// comes first and 0x04 in the middle. Sorting by id would change the hash and with it the
// identifier.
TEST(OwnTypeObject, SubscriptionKeepsFieldOrderWithParameterIds) {
  const auto type = struct_of(T::SubscriptionBuiltinTopicData);
  EXPECT_EQ(type.struct_flags.value, 0x0002);
  EXPECT_FALSE(type.header.base_type.has_value());
  const std::vector<MemberRow> expected = {
      {0x5a, "endpoint_guid", 0x30},
      {0x05, "topic_name", 0},
      {0x07, "type_name", 0},
      {0x1d, "durability", 0},
      {0x23, "deadline", 0},
      {0x27, "latency_budget", 0},
      {0x1b, "liveliness", 0},
      {0x1a, "reliability", 0},
      {0x1f, "ownership", 0},
      {0x25, "destination_order", 0},
      {0x2c, "user_data", 0},
      {0x04, "time_based_filter", 0},
      {0x21, "presentation", 0},
      {0x29, "partition", 0},
      {0x2e, "topic_data", 0},
      {0x2d, "group_data", 0},
      {0x73, "data_representation", 0},
      {0x69, "type_identifier", 0x08},
      {0x72, "type_object", 0x08},
      {0x74, "type_consistency_enforcement", 0},
  };
  EXPECT_EQ(rows_of(type), expected);
  const auto& m = type.member_seq;
  EXPECT_EQ(m[0].common.member_type_id, type_identifier(T::Guid));
  EXPECT_EQ(m[1].common.member_type_id, TypeIdentifier(Kind::String8));
  EXPECT_EQ(m[11].common.member_type_id, type_identifier(T::TimeBasedFilterQosPolicy));
  // These two members refer to their types by name hash and not by a complete identifier. No type
  // object belongs to such a hash, which is why neither name turns up when the subscription's
  // types are collected.
  EXPECT_EQ(m[17].common.member_type_id, type_name_identifier("TypeIdentifier"));
  EXPECT_EQ(m[18].common.member_type_id, type_name_identifier("TypeObject"));
  EXPECT_EQ(m[19].common.member_type_id, type_identifier(T::TypeConsistencyEnforcementQosPolicy));
}

TEST(OwnTypeObject, PublicationAndParticipantMembers) {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint16_t> flags;
  const auto publication = struct_of(T::PublicationBuiltinTopicData);
  for (const auto& m : publication.member_seq) {
    ids.push_back(m.common.member_id);
    flags.push_back(m.common.member_flags.value);
  }
  // Ids and flags are kept in parallel vectors, so position matters: index 18 is id 0x70, 19 is
  // 0x60, 21 is 0x69 and 22 is 0x72. Index 20, id 0x73, lies between the optional members without
  // being one.
  EXPECT_THAT(ids, ElementsAreArray<std::uint32_t>({0x5a, 0x05, 0x07, 0x1d, 0x1e, 0x23, 0x27, 0x1b,
                                                    0x1a, 0x2b, 0x2c, 0x1f, 0x06, 0x25, 0x21, 0x29,
                                                    0x2e, 0x2d, 0x70, 0x60, 0x73, 0x69, 0x72}));
  // Only the key is a key; four fields are optional.
  std::vector<std::uint16_t> expected_flags(23, 0);
  expected_flags[0] = 0x30;
  for (std::size_t optional : {18, 19, 21, 22}) {
    expected_flags[optional] = 0x08;
  }
  EXPECT_EQ(flags, expected_flags);
  const auto& key_hash = publication.member_seq[18].common.member_type_id;
  EXPECT_EQ(key_hash.kind(), Kind::PlainArraySmall);
  EXPECT_THAT(key_hash.array_bound_seq(), ElementsAre(16u));
  EXPECT_EQ(key_hash.element(), TypeIdentifier(Kind::Byte));
  EXPECT_EQ(publication.member_seq[19].common.member_type_id, TypeIdentifier(Kind::Uint32));

  const auto participant = struct_of(T::ParticipantBuiltinTopicData);
  EXPECT_EQ(participant.struct_flags.value, 0x0002);
  EXPECT_EQ(rows_of(participant), (std::vector<MemberRow>{{0x2c, "user_data", 0}}));
  EXPECT_EQ(participant.member_seq[0].common.member_type_id, type_identifier(T::UserDataQosPolicy));
}

// A collection of bytes reads the same in minimal and complete form, as a primitive element has no
// hash, so its equivalence kind is `Both`. A bound of 0 marks a sequence without limit, whereas an
// array states its length: 12 for the prefix, 3 for the entity key.
TEST(OwnTypeObject, ByteArraysAndNameHashesOfTheRtpsTypes) {
  const auto message = struct_of(T::ParticipantMessageData);
  EXPECT_EQ(message.struct_flags.value, 0x0001);
  EXPECT_EQ(
      rows_of(message),
      (std::vector<MemberRow>{{0, "participant_guid_prefix", 0}, {1, "kind", 0}, {2, "data", 0}}));
  EXPECT_EQ(message.member_seq[0].common.member_type_id, guid_prefix_type_identifier());
  EXPECT_EQ(message.member_seq[1].common.member_type_id,
            type_name_identifier("ParticipantMessageDataKind"));
  const auto& data = message.member_seq[2].common.member_type_id;
  EXPECT_EQ(data.kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(data.bound(), 0u);
  EXPECT_EQ(data.element(), TypeIdentifier(Kind::Byte));
  EXPECT_EQ(data.header().equiv_kind, EquivalenceKind::Both);

  const auto prefix = guid_prefix_type_identifier();
  EXPECT_EQ(prefix.kind(), Kind::PlainArraySmall);
  EXPECT_THAT(prefix.array_bound_seq(), ElementsAre(12u));
  EXPECT_EQ(prefix.element(), TypeIdentifier(Kind::Byte));
  EXPECT_EQ(prefix.header().equiv_kind, EquivalenceKind::Both);
  EXPECT_EQ(prefix.header().element_flags.value, 0);

  const auto entity_id = struct_of(T::EntityId);
  EXPECT_EQ(rows_of(entity_id),
            (std::vector<MemberRow>{{0, "entity_key", 0}, {1, "entity_kind", 0}}));
  const auto& key = entity_id.member_seq[0].common.member_type_id;
  EXPECT_EQ(key.kind(), Kind::PlainArraySmall);
  EXPECT_THAT(key.array_bound_seq(), ElementsAre(3u));
  EXPECT_EQ(entity_id.member_seq[1].common.member_type_id, type_name_identifier("EntityKind"));

  const auto guid = struct_of(T::Guid);
  EXPECT_EQ(guid.member_seq[0].common.member_type_id, prefix);
  EXPECT_EQ(guid.member_seq[1].common.member_type_id, type_identifier(T::EntityId));
}

// Here the element is a described type, so the sequence takes over the kind of the element's
// identifier, `Complete`, unlike the byte collections with `Both`.
TEST(OwnTypeObject, DataRepresentationSequenceTakesItsElementsKind) {
  const auto type = struct_of(T::DataRepresentationQosPolicy);
  const auto& value = type.member_seq.at(0).common.member_type_id;
  EXPECT_EQ(value.kind(), Kind::PlainSequenceSmall);
  EXPECT_EQ(value.bound(), 0u);
  EXPECT_EQ(value.element(), type_identifier(T::DataRepresentationId));
  EXPECT_EQ(value.header().equiv_kind, EquivalenceKind::Complete);
  EXPECT_EQ(value.header().element_flags.value, 0);
}

// (described short name, C++ type name) of each type.
template <class... Ts>
std::vector<std::pair<std::string_view, std::string_view>> mapped_names() {
  // Expands to one pair per type, so a type without a `DescribedType` mapping or a static
  // `type_name` fails to compile. The pairs hold views, so both names must outlive the list.
  return {{own_type_short_name(DescribedType<Ts>::kind), Ts::type_name()}...};
}

TEST(OwnTypeTraits, CppTypesMapToTheirDescriptions) {
  namespace qos = infrastructure::qos;
  // The kind enumerations have no `type_name`; the records and `HistoryQosPolicyKind` do.
  const auto names = mapped_names<
      qos::DataRepresentationQosPolicy, qos::DeadlineQosPolicy, qos::DestinationOrderQosPolicy,
      qos::DurabilityQosPolicy, qos::DurabilityServiceQosPolicy, qos::GroupDataQosPolicy,
      qos::HistoryQosPolicyKind, qos::LatencyBudgetQosPolicy, qos::LifespanQosPolicy,
      qos::LivelinessQosPolicy, qos::OwnershipQosPolicy, qos::OwnershipStrengthQosPolicy,
      qos::PartitionQosPolicy, qos::PresentationQosPolicy, qos::ReliabilityQosPolicy,
      qos::TimeBasedFilterQosPolicy, qos::TopicDataQosPolicy,
      qos::TypeConsistencyEnforcementQosPolicy, qos::UserDataQosPolicy, infrastructure::Duration,
      types::Guid, types::EntityId>();
  for (const auto& [described, cpp] : names) {
    EXPECT_EQ(described, cpp);
  }
  // The expected names are written out because these enumerations cannot supply one themselves. A
  // mapping to the wrong enumerator would still compile and is caught only here.
  const std::vector<std::pair<OwnType, std::string_view>> kinds = {
      {DescribedType<qos::DataRepresentationId>::kind, "DataRepresentationId"},
      {DescribedType<qos::DestinationOrderQosPolicyKind>::kind, "DestinationOrderQosPolicyKind"},
      {DescribedType<qos::DurabilityQosPolicyKind>::kind, "DurabilityQosPolicyKind"},
      {DescribedType<qos::LivelinessQosPolicyKind>::kind, "LivelinessQosPolicyKind"},
      {DescribedType<qos::OwnershipQosPolicyKind>::kind, "OwnershipQosPolicyKind"},
      {DescribedType<qos::PresentationQosAccessScopeKind>::kind, "PresentationQosAccessScopeKind"},
      {DescribedType<qos::ReliabilityQosPolicyKind>::kind, "ReliabilityQosPolicyKind"},
      {DescribedType<qos::TypeConsistencyKind>::kind, "TypeConsistencyKind"},
  };
  for (const auto& [kind, name] : kinds) {
    EXPECT_EQ(own_type_short_name(kind), name);
  }
  // The forms that take a C++ type must give the same answers as those that take an `OwnType`.
  // `GuidPrefix` maps to a plain array identifier instead.
  EXPECT_EQ(type_identifier<qos::ReliabilityQosPolicyKind>(),
            type_identifier(T::ReliabilityQosPolicyKind));
  EXPECT_EQ(type_identifier<types::GuidPrefix>(), guid_prefix_type_identifier());
  EXPECT_EQ(build_type_object<types::Guid>(), build_type_object(T::Guid));
  TypeObjectPairs list;
  collect_type_objects<qos::DeadlineQosPolicy>(list);
  EXPECT_THAT(names_of(list), ElementsAre("DeadlineQosPolicy", "Duration"));
}

// The list is shared between calls and only ever grows. Liveliness adds two pairs, not three,
// because its `Duration` is already there from reliability; asking for reliability again adds
// nothing.
TEST(OwnTypeCollect, PolicyThenItsMemberTypesEachOnce) {
  TypeObjectPairs list;
  collect_type_objects(T::ReliabilityQosPolicy, list);
  EXPECT_THAT(names_of(list),
              ElementsAre("ReliabilityQosPolicy", "ReliabilityQosPolicyKind", "Duration"));
  collect_type_objects(T::LivelinessQosPolicy, list);
  EXPECT_THAT(names_of(list),
              ElementsAre("ReliabilityQosPolicy", "ReliabilityQosPolicyKind", "Duration",
                          "LivelinessQosPolicy", "LivelinessQosPolicyKind"));
  const auto before = list;
  collect_type_objects(T::ReliabilityQosPolicy, list);
  EXPECT_EQ(list, before);
  for (const auto& [id, object] : list) {
    EXPECT_EQ(id, TypeIdentifier::complete(compute_equivalence_hash(object)));
  }
}

// The walk goes depth first: `EntityId` follows `Guid` at once, before the next member's
// `DurabilityQosPolicy`. `Duration` appears behind its first user, `DeadlineQosPolicy`, and not
// again behind the later ones. Strings, byte arrays and name hashes add no pair.
TEST(OwnTypeCollect, SubscriptionListsEveryMemberTypeOnceInMemberOrder) {
  TypeObjectPairs list;
  collect_type_objects(T::SubscriptionBuiltinTopicData, list);
  EXPECT_THAT(
      names_of(list),
      ElementsAre("SubscriptionBuiltinTopicData", "Guid", "EntityId", "DurabilityQosPolicy",
                  "DurabilityQosPolicyKind", "DeadlineQosPolicy", "Duration",
                  "LatencyBudgetQosPolicy", "LivelinessQosPolicy", "LivelinessQosPolicyKind",
                  "ReliabilityQosPolicy", "ReliabilityQosPolicyKind", "OwnershipQosPolicy",
                  "OwnershipQosPolicyKind", "DestinationOrderQosPolicy",
                  "DestinationOrderQosPolicyKind", "UserDataQosPolicy", "TimeBasedFilterQosPolicy",
                  "PresentationQosPolicy", "PresentationQosAccessScopeKind", "PartitionQosPolicy",
                  "TopicDataQosPolicy", "GroupDataQosPolicy", "DataRepresentationQosPolicy",
                  "DataRepresentationId", "TypeConsistencyEnforcementQosPolicy",
                  "TypeConsistencyKind"));
  EXPECT_EQ(list.front().first, type_identifier(T::SubscriptionBuiltinTopicData));
  for (const auto& [id, object] : list) {
    EXPECT_EQ(id.kind(), Kind::CompleteTypeId) << type_name_of(object);
  }
}

TEST(OwnTypeCollect, SubscriptionAfterPublicationAddsOnlyWhatIsNew) {
  TypeObjectPairs list;
  collect_type_objects(T::PublicationBuiltinTopicData, list);
  const auto publication_count = list.size();
  collect_type_objects(T::SubscriptionBuiltinTopicData, list);
  const auto names = names_of(list);
  // Only the tail behind the publication's pairs is examined. `TimeBasedFilterQosPolicy` comes
  // without `Duration`, and the other shared policies are missing, because the publication already
  // listed them.
  EXPECT_THAT(std::vector<std::string>(names.begin() + publication_count, names.end()),
              ElementsAre("SubscriptionBuiltinTopicData", "TimeBasedFilterQosPolicy",
                          "TypeConsistencyEnforcementQosPolicy", "TypeConsistencyKind"));
}

// A member counts only if its identifier leads to a described type. `ParticipantMessageData` has
// three members, yet they are a byte array, a name hash and a byte sequence, so it stands alone in
// the list.
TEST(OwnTypeCollect, TypesWithoutDescribedMembersAddOnePair) {
  for (auto type : {T::ParticipantMessageData, T::UserDataQosPolicy, T::HistoryQosPolicyKind}) {
    TypeObjectPairs list;
    collect_type_objects(type, list);
    EXPECT_THAT(names_of(list), ElementsAre(std::string(own_type_short_name(type))));
  }
  TypeObjectPairs participant;
  collect_type_objects(T::ParticipantBuiltinTopicData, participant);
  EXPECT_THAT(names_of(participant),
              ElementsAre("ParticipantBuiltinTopicData", "UserDataQosPolicy"));
}

// The hash decides, whatever the identifier's kind: a minimal identifier with Duration's hash
// already stands for Duration.
TEST(OwnTypeCollect, ListedHashOfEitherKindStopsTheCollection) {
  TypeObjectPairs list;
  list.emplace_back(TypeIdentifier::minimal(type_identifier(T::Duration).hash()),
                    build_type_object(T::Duration));
  collect_type_objects(T::DeadlineQosPolicy, list);
  // If the kind were compared too, the complete identifier of `Duration` would look new and the
  // list would read Duration, DeadlineQosPolicy, Duration.
  EXPECT_THAT(names_of(list), ElementsAre("Duration", "DeadlineQosPolicy"));
}

}  // namespace
}  // namespace zorvane::xtypes
