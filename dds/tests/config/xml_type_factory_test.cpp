// The participant factory's XML types: the *.xml files of its profile list loaded at start-up,
// and dynamic type supports by name for its participants.

#include <gtest/gtest.h>

#include <fstream>

#include "common/child_process.hpp"
#include "config/xml_type_test_support.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/topic/topic.hpp"
#include "domain/participant_test_support.hpp"
#include "infrastructure/status_kind.hpp"
#include "transport/bridge_test_support.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::config::xml {
namespace {

using dcps::domain::DomainParticipantFactory;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;

// A participant of the factory gets the type's support by name and makes a topic of it.
std::string topic_of_xml_type(DomainParticipantFactory& factory) {
  factory.set_qos(false);
  auto participant = dcps::domain::testing::make_participant(factory);
  ZORVANE_REQUIRE(participant);
  auto support = factory.get_dynamic_type_support("interop::Msg");
  if (!support) return "no support: " + support.error().message();
  ZORVANE_REQUIRE((*support)->type_name() == "interop::Msg");
  ZORVANE_REQUIRE((*support)->has_key());
  auto topic = participant->create_topic_dynamic("Messages", *support, std::nullopt, nullptr,
                                                 infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(topic);
  ZORVANE_REQUIRE(participant->delete_topic(*topic));
  ZORVANE_REQUIRE(factory.get_dynamic_type_support("interop::Other").error().message() ==
                  "XML types: type 'interop::Other' not found");
  ZORVANE_REQUIRE(dcps::domain::testing::delete_and_release(factory, participant));
  return "ok";
}

std::string types_file() {
  std::ofstream("types.XML") << testing::document("flags/interop_msg.xml");
  return "types.XML";
}

// Types loaded at start-up from the profile list. They are read only once every file of the
// list loaded as QoS: a types file is an XML QoS file without libraries.
std::string profile_list_names_the_types_file() {
  const std::string file = types_file();
  ZORVANE_REQUIRE(config::json::QosProvider().load_file(file));
  auto factory = DomainParticipantFactory::create({file});
  return topic_of_xml_type(*factory);
}

// The same through the factory's registry, loaded after start-up.
std::string types_loaded_into_the_factory() {
  const std::string file = types_file();
  auto factory = DomainParticipantFactory::create({});
  ZORVANE_REQUIRE(factory->xml_type_registry().lock()->load_types_file(file));
  return topic_of_xml_type(*factory);
}

TEST(XmlTypeFactory, AProfileListNamingATypesFileGivesItsTypeSupports) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), profile_list_names_the_types_file));
}

TEST(XmlTypeFactory, ParticipantsGetTheTypeSupportsOfTheFactorysTypes) {
  test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), types_loaded_into_the_factory));
}

}  // namespace
}  // namespace zorvane::config::xml
