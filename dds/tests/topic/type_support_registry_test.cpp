// The participant's registry of type supports: kinds, use counts, the snapshot and concurrent
// acquisition.
#include "dcps/topic/type_support_registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "builtin/topic/participant_message_data_type_support.hpp"
#include "builtin/topic/participant_type_support.hpp"
#include "builtin/topic/publication_type_support.hpp"
#include "builtin/topic/subscription_type_support.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "topic/reading_types.hpp"
#include "topic/result_text.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {
namespace {

using infrastructure::DdsError;
using Kind = DdsError::Kind;
using Ptr = TypeSupportRegistry::TypeSupportPtr;
using test::failure_of;

Ptr raw(std::string name) {
  return std::make_shared<const RawTypeSupport>(RawTypeSupport::Attributes{.type_name = name});
}

Ptr dynamic_support() {
  return std::make_shared<const xtypes::DynamicTypeSupport>(xtypes::DynamicTypeSupport::defaults());
}

// Registering over a name already held: the kind of the sample decides, the first support
// stays; the same answers for acquisition.
TEST(TypeSupportRegistry, RegistrationOverAHeldName) {
  const test::ReadingTypes reading;
  struct Case {
    const char* what;
    Ptr held;
    Ptr given;
    std::optional<Kind> failure;
  };
  const std::vector<Case> cases = {
      {"the same raw kind", raw("first"), raw("second"), std::nullopt},
      {"dynamic data of another type", dynamic_support(), reading.support, std::nullopt},
      {"raw under dynamic", dynamic_support(), raw("raw"), Kind::PreconditionNotMet},
      {"dynamic under raw", raw("raw"), reading.support, Kind::PreconditionNotMet},
  };
  for (const Case& c : cases) {
    for (const bool acquire : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (acquire ? " (acquire)" : " (register)"));
      TypeSupportRegistry registry;
      ASSERT_TRUE(registry.register_type(c.held, "T"));
      auto r = acquire ? registry.acquire_type_support(c.given, "T")
                       : registry.register_type(c.given, "T");
      EXPECT_EQ(failure_of(r), c.failure);
      EXPECT_EQ(registry.get_type_support("T"), c.held);
      const std::size_t count = !c.failure && acquire ? 1 : 0;
      EXPECT_EQ(registry.uses(), (std::vector<TypeSupportRegistry::Use>{{"T", count}}));
    }
  }
}

TEST(TypeSupportRegistry, RefusesAnEmptyNameOrNoSupport) {
  TypeSupportRegistry registry;
  EXPECT_EQ(failure_of(registry.register_type(raw("x"), "")), Kind::BadParameter);
  EXPECT_EQ(failure_of(registry.acquire_type_support(raw("x"), "")), Kind::BadParameter);
  EXPECT_EQ(failure_of(registry.register_type(nullptr, "T")), Kind::BadParameter);
  EXPECT_EQ(failure_of(registry.acquire_type_support(nullptr, "T")), Kind::BadParameter);
  EXPECT_TRUE(registry.uses().empty());
  EXPECT_EQ(registry.get_type_support(""), nullptr);
}

// A registered type lives while topics use it: 0 after registration, 2 with two topics, 1
// after one is deleted, gone after the last; an unregistered name cannot be released.
TEST(TypeSupportRegistry, UseCountsFollowTheTopics) {
  TypeSupportRegistry registry;
  const Ptr support = raw("T");
  auto count_of_t = [&]() -> std::optional<std::size_t> {
    for (const auto& use : registry.uses()) {
      if (use.type_name == "T") return use.use_count;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(registry.register_type(support, "T"));
  EXPECT_EQ(count_of_t(), 0u);
  ASSERT_TRUE(registry.acquire_type_support(raw("other"), "T"));
  ASSERT_TRUE(registry.acquire_type_support(raw("other"), "T"));
  EXPECT_EQ(count_of_t(), 2u);
  ASSERT_TRUE(registry.release_type_support("T"));
  EXPECT_EQ(count_of_t(), 1u);
  EXPECT_EQ(registry.get_type_support("T"), support);
  ASSERT_TRUE(registry.release_type_support("T"));
  EXPECT_EQ(count_of_t(), std::nullopt);
  EXPECT_EQ(registry.get_type_support("T"), nullptr);
  EXPECT_EQ(failure_of(registry.release_type_support("T")), Kind::PreconditionNotMet);

  // Registered and never used: one release removes it. Acquired once: the same.
  ASSERT_TRUE(registry.register_type(support, "T"));
  ASSERT_TRUE(registry.release_type_support("T"));
  EXPECT_EQ(count_of_t(), std::nullopt);
  ASSERT_TRUE(registry.acquire_type_support(support, "T"));
  EXPECT_EQ(count_of_t(), 1u);
  ASSERT_TRUE(registry.release_type_support("T"));
  EXPECT_TRUE(registry.uses().empty());
}

// What a participant's builtin entities leave: the four builtin names, each used once, each
// with its own kind of support.
TEST(TypeSupportRegistry, SnapshotOfTheBuiltinNames) {
  namespace builtin = zorvane::builtin::topic;
  TypeSupportRegistry registry;
  const Ptr participant = std::make_shared<builtin::ParticipantBuiltinTopicDataTypeSupport>();
  ASSERT_TRUE(registry.acquire_type_support(participant, "SPDPdiscoveredParticipantData"));
  ASSERT_TRUE(registry.acquire_type_support(
      std::make_shared<builtin::PublicationBuiltinTopicDataTypeSupport>(), "DiscoveredWriterData"));
  ASSERT_TRUE(registry.acquire_type_support(
      std::make_shared<builtin::SubscriptionBuiltinTopicDataTypeSupport>(),
      "DiscoveredReaderData"));
  ASSERT_TRUE(
      registry.acquire_type_support(std::make_shared<builtin::ParticipantMessageDataTypeSupport>(),
                                    "BuiltinParticipantMessageReader"));
  EXPECT_EQ(registry.uses(), (std::vector<TypeSupportRegistry::Use>{
                                 {"BuiltinParticipantMessageReader", 1},
                                 {"DiscoveredReaderData", 1},
                                 {"DiscoveredWriterData", 1},
                                 {"SPDPdiscoveredParticipantData", 1},
                             }));
  // The entry's name is the topic's type name, not the support's own.
  EXPECT_EQ(registry.get_type_support("SPDPdiscoveredParticipantData"), participant);
  EXPECT_EQ(registry.get_type_support("ParticipantBuiltinTopicData"), nullptr);
  EXPECT_EQ(failure_of(registry.acquire_type_support(raw("x"), "DiscoveredWriterData")),
            Kind::PreconditionNotMet);
}

// Concurrent topic creations over one name each count: two threads acquiring every name of a
// list together (the first acquisition of each name races to insert it) leave each name at
// exactly 2, while a reader looks the supports up.
TEST(TypeSupportRegistry, ConcurrentAcquisitionsAllCount) {
  constexpr std::size_t kNames = 500;
  TypeSupportRegistry registry;
  const Ptr support = raw("T");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kNames; ++i) names.push_back("T" + std::to_string(i));
  std::atomic<bool> go{false};
  std::atomic<std::size_t> failures{0};
  std::atomic<std::size_t> strangers{0};
  auto acquirer = [&] {
    while (!go.load()) std::this_thread::yield();
    for (const std::string& name : names) {
      if (!registry.acquire_type_support(support, name)) failures.fetch_add(1);
    }
  };
  std::thread a(acquirer);
  std::thread b(acquirer);
  std::thread reader([&] {
    while (!go.load()) std::this_thread::yield();
    for (const std::string& name : names) {
      const Ptr found = registry.get_type_support(name);
      if (found != nullptr && found != support) strangers.fetch_add(1);
    }
  });
  go.store(true);
  a.join();
  b.join();
  reader.join();
  EXPECT_EQ(failures.load(), 0u);
  EXPECT_EQ(strangers.load(), 0u);
  const auto uses = registry.uses();
  ASSERT_EQ(uses.size(), kNames);
  for (const auto& use : uses) EXPECT_EQ(use.use_count, 2u) << use.type_name;
}

}  // namespace
}  // namespace zorvane::dcps::topic
