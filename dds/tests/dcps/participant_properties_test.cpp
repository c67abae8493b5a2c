/*
 * Covers a property policy that keeps text and binary entries in two separate ordered lists, each
 * entry with a name, a value and a propagate flag. Adding under a name already present overwrites
 * that entry where it stands, and the TTL setter and the config conversion are checked for the
 * same behaviour. Whole entries are compared in many places, so position and flag count as well as
 * the value.
 */
#include "infrastructure/participant_properties.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::infrastructure {
namespace {

using Entries = std::vector<PropertyEntry>;

TEST(PropertyQosPolicyTest, AddReplacesInPlaceOrAppends) {
  PropertyQosPolicy policy;
  policy.add_property("a", "1", true);
  policy.add_property(std::string("b"), "2", false);
  // A named std::string is passed as well as literals and a temporary, so each kind of argument
  // has to compile.
  std::string borrowed = "a";
  policy.add_property(borrowed, "3", false);
  // The second "a" took over value and flag but kept the first position; appending it would have
  // put "b" in front.
  EXPECT_EQ(policy.value, (Entries{{"a", "3", false}, {"b", "2", false}}));
  EXPECT_TRUE(policy.binary_value.empty());

  // Names are exact bytes: no case folding, no trimming.
  policy.add_property("A", "4", true);
  policy.add_property("a ", "5", true);
  EXPECT_EQ(policy.value.size(), 4u);
  EXPECT_EQ(policy.find_property("a"), "3");
  EXPECT_EQ(policy.find_property("A"), "4");
  EXPECT_FALSE(policy.find_property("c").has_value());
}

TEST(PropertyQosPolicyTest, RemoveTakesTheEntryOutAndKeepsTheOrder) {
  PropertyQosPolicy policy;
  policy.add_property("a", "1", true);
  policy.add_property("b", "2", false);
  policy.add_property("c", "3", false);
  policy.add_binary_property("a", {1, 2}, true);
  // A full copy, so that a failed removal can be shown to change nothing in either list.
  const PropertyQosPolicy before = policy;

  EXPECT_FALSE(policy.remove_property("x").has_value());
  EXPECT_EQ(policy, before);

  // The removed entry is handed back whole, including its propagate flag.
  EXPECT_EQ(policy.remove_property("a"), (PropertyEntry{"a", "1", true}));
  EXPECT_EQ(policy.value, (Entries{{"b", "2", false}, {"c", "3", false}}));
  EXPECT_EQ(policy.binary_value, before.binary_value);  // binary entries untouched
  EXPECT_FALSE(policy.remove_property("a").has_value());
}

TEST(PropertyQosPolicyTest, TextAndBinaryListsAreIndependent) {
  PropertyQosPolicy policy;
  policy.add_binary_property("k", {9}, false);
  EXPECT_FALSE(policy.find_property("k").has_value());
  policy.add_property("k", "text", false);
  // Replacement works in the binary list too: {9} with false becomes {7, 8} with true, while the
  // text entry "k" stays.
  policy.add_binary_property(std::string("k"), {7, 8}, true);
  EXPECT_EQ(policy.find_property("k"), "text");
  EXPECT_EQ(policy.binary_value, (std::vector<BinaryPropertyEntry>{{"k", {7, 8}, true}}));
}

TEST(PropertyQosPolicyTest, MulticastTtlIsStoredAsDecimalText) {
  PropertyQosPolicy policy;
  policy.add_property("first", "x", true);
  set_multicast_ttl(policy, 255);
  policy.add_property("last", "y", true);
  // Index 1 is the slot between "first" and "last"; the setter appends with propagate false.
  EXPECT_EQ(policy.value[1],
            (PropertyEntry{"zorvane.transport.UDPv4.multicast_ttl", "255", false}));
  // Setting again must reuse that slot, so the list stays at three entries.
  set_multicast_ttl(policy, 1);
  EXPECT_EQ(policy.value[1].value, "1");
  EXPECT_EQ(policy.value.size(), 3u);
  set_multicast_ttl(policy, 0);
  EXPECT_EQ(policy.find_property(kMulticastTtlProperty), "0");
  set_multicast_ttl(policy, 10);
  EXPECT_EQ(policy.find_property(kMulticastTtlProperty), "10");
}

TEST(PropertyQosPolicyTest, FromConfig) {
  EXPECT_EQ(PropertyQosPolicy::from_config(std::nullopt), PropertyQosPolicy{});
  // A repeated name goes through the same replacement: "tcp" lands in the first slot, and its
  // explicit false replaces the flag of the entry before it.
  auto policy = PropertyQosPolicy::from_config(std::vector<PropertyConfigEntry>{
      {"zorvane.transport", "udp", std::nullopt},
      {"b", "2", false},
      {"c", "3", true},
      {"zorvane.transport", "tcp", false},
  });
  EXPECT_EQ(policy.value,
            (Entries{{"zorvane.transport", "tcp", false}, {"b", "2", false}, {"c", "3", true}}));
  EXPECT_TRUE(policy.binary_value.empty());
  // An entry without a flag is propagated, unlike the TTL property above.
  auto defaulted =
      PropertyQosPolicy::from_config(std::vector<PropertyConfigEntry>{{"k", "v", std::nullopt}});
  EXPECT_EQ(defaulted.value, (Entries{{"k", "v", true}}));
}

TEST(PropertyQosPolicyTest, DiagnosticForms) {
  // A quote inside a value is escaped in the text, so b"c is shown as b\"c.
  EXPECT_EQ(debug_string(Property{"a", "b\"c"}), "Property { name: \"a\", value: \"b\\\"c\" }");
  PropertyQosPolicy policy;
  policy.add_property("a", "1", true);
  policy.add_binary_property("b", {1, 255}, false);
  EXPECT_EQ(debug_string(policy),
            "PropertyQosPolicy { value: [PropertyEntry { name: \"a\", value: \"1\", propagate: "
            "true }], binary_value: [BinaryPropertyEntry { name: \"b\", value: [1, 255], "
            "propagate: false }] }");
}

}  // namespace
}  // namespace zorvane::infrastructure
