// What a writer refuses to put on the wire: dynamic samples of another type than its own,
// serialized samples whose encapsulation its data representation does not allow, and
// serialized samples its run-time defined type cannot decode. A reader
// would decode either as garbage; it must receive nothing of them, and the right samples
// around them must arrive as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dcps/topic/raw_type_support.hpp"
#include "publication/writer_test_support.hpp"
#include "xtypes/dynamic_data.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using testing::newest_change;
using Kind = xtypes::TypeIdentifier::Kind;
namespace qos = infrastructure::qos;

// "ShapeA" { long x; double y; }, built anew on every call.
std::shared_ptr<const xtypes::DynamicTypeSupport> shape_a() {
  return testing::struct_type_support("ShapeA",
                                      {{0, "x", 0, Kind::Int32}, {1, "y", 0, Kind::Float64}});
}

xtypes::DynamicData shape(const xtypes::DynamicTypeSupport& support, std::int32_t x, double y) {
  xtypes::DynamicData data(support);
  (void)data.set_value("x", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Int32>(x));
  (void)data.set_value("y", xtypes::DynamicValue::make<xtypes::DynamicValueKind::Float64>(y));
  return data;
}

// The payload the writer makes of a sample under its default representation (XCDR1).
std::vector<std::uint8_t> xcdr1_payload(const xtypes::DynamicTypeSupport& support,
                                        const xtypes::DynamicData& data) {
  const xtypes::RepresentationRequest request{xtypes::RepresentationRequest::kXcdr1, 0};
  auto bytes = support.serialize(infrastructure::AnyValueRef(data), &request);
  if (!bytes) return {};
  return {bytes->view().begin(), bytes->view().end()};
}

bool refused_naming(const infrastructure::DdsResult<void>& result,
                    std::initializer_list<std::string> names) {
  if (!fails_with(result, DdsError::Kind::BadParameter)) return false;
  const std::string& text = result.error().message();
  return std::all_of(
             names.begin(), names.end(),
             [&](const std::string& name) { return text.find(name) != std::string::npos; }) &&
         result.error().to_string() == "Bad parameter: " + text;
}

std::string foreign_samples_reach_no_reader() {
  entities_testing::Scene local;
  ZORVANE_REQUIRE(local.participant);
  const auto own = shape_a();
  auto topic = local.participant->create_topic("Shapes", "ShapeA", own, std::nullopt, nullptr,
                                               infrastructure::STATUS_MASK_ALL);
  auto group = local.publisher();
  ZORVANE_REQUIRE(topic && group);
  qos::DataWriterQos reliable;
  reliable.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  reliable.history.kind = qos::HistoryQosPolicyKind::keep_all();
  // A volatile writer lets go of what its reader acknowledged: this one keeps every change, so
  // that its history shows what was written whatever the reader has acknowledged meanwhile.
  reliable.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  auto writer = testing::make_writer(**group, *topic, reliable);
  ZORVANE_REQUIRE(writer);
  testing::RemoteReader remote("Shapes", "ShapeA", shape_a());
  ZORVANE_REQUIRE(remote.reader);
  ZORVANE_REQUIRE(testing::wait_until_matched(**writer, *remote.reader));

  std::vector<std::vector<std::uint8_t>> expected;
  // The writer's own type, and the same type object built a second time.
  const auto first = shape(*own, 1, 2.5);
  ZORVANE_REQUIRE((*writer)->write(first, types::HANDLE_NIL));
  expected.push_back(xcdr1_payload(*own, first));
  const auto twin = shape_a();
  const auto second = shape(*twin, 2, 4.5);
  ZORVANE_REQUIRE((*writer)->write(second, types::HANDLE_NIL));
  expected.push_back(xcdr1_payload(*own, second));

  // Another type, and another type of the same name: its double read as a long pair.
  const auto other = testing::struct_type_support(
      "ShapeB", {{0, "y", 0, Kind::Float64}, {1, "x", 0, Kind::Int32}});
  const auto impostor =
      testing::struct_type_support("ShapeA", {{0, "x", 0, Kind::Int32}, {1, "y", 0, Kind::Int32}});
  ZORVANE_REQUIRE(other && impostor);
  xtypes::DynamicData foreign(*other);
  xtypes::DynamicData same_name(*impostor);
  ZORVANE_REQUIRE(
      refused_naming((*writer)->write(foreign, types::HANDLE_NIL), {"\"ShapeA\"", "\"ShapeB\""}));
  ZORVANE_REQUIRE(refused_naming((*writer)->write(same_name, types::HANDLE_NIL),
                                 {"\"ShapeA\"", "another type"}));

  // A serialized sample whose header says XCDR2, to a writer that offers XCDR1 only.
  auto serialized = shape(*own, 3, 8.5);
  auto bytes = xcdr1_payload(*own, serialized);
  auto relabelled = bytes;
  relabelled[1] = 0x07;
  ZORVANE_REQUIRE(refused_naming((*writer)->write(relabelled), {"0x0007", "CDR2_LE"}));
  auto loan = (*writer)->prepare_serialized_write(relabelled.size());
  ZORVANE_REQUIRE(loan);
  std::copy(relabelled.begin(), relabelled.end(), loan->data_mut().begin());
  ZORVANE_REQUIRE(refused_naming(
      (*writer)->commit_serialized_write(std::move(*loan), relabelled.size()), {"0x0007"}));
  ZORVANE_REQUIRE((*writer)->write(bytes));
  expected.push_back(bytes);

  // Nothing refused took a sequence number or a place in the history.
  const auto newest = newest_change(**writer);
  ZORVANE_REQUIRE(newest && newest->sequence_number.low == 3);
  ZORVANE_REQUIRE((*writer)->history()->lock()->changes().size() == 3);
  // The three right samples arrive as written, and nothing else comes after them.
  // A generous bound for the three (a loaded machine), a short one for anything after them.
  auto got = remote.take(expected.size(), std::chrono::seconds(20));
  ZORVANE_REQUIRE(got.size() == expected.size());
  ZORVANE_REQUIRE(remote.take(1, std::chrono::milliseconds(300)).empty());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ZORVANE_REQUIRE_FOR(std::ranges::equal(got[i].view(), expected[i]), std::to_string(i));
  }
  return "ok";
}

std::string headers_follow_the_representation() {
  testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  // Bytes passed as they are: the header alone is checked, no type decodes the body.
  auto raw = scene.participant->create_topic(
      "RawSquare", "RawSquare",
      std::make_shared<const topic::RawTypeSupport>(
          topic::RawTypeSupport::Attributes{.type_name = "RawSquare"}),
      std::nullopt, nullptr, infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(raw);
  using Rep = qos::DataRepresentationId;
  const std::vector<Rep> xcdr1{Rep::XcdrDataRepresentation};
  const std::vector<Rep> xcdr2{Rep::Xcdr2DataRepresentation};
  const std::vector<Rep> both{Rep::Xcdr2DataRepresentation, Rep::XcdrDataRepresentation};
  const std::vector<Rep> none{};
  const std::vector<Rep> xml{Rep::XmlDataRepresentation};
  const struct {
    const std::vector<Rep>& offered;
    std::vector<std::uint8_t> payload;
    bool accepted;
  } rows[] = {
      {xcdr1, {0x00, 0x00, 0, 0}, true},
      {xcdr1, {0x00, 0x01, 0, 0}, true},
      {xcdr1, {0x00, 0x03, 0, 0}, true},
      {xcdr1, {0x00, 0x07, 0, 0}, false},
      {xcdr1, {0x00, 0x09, 0, 0}, false},
      {xcdr1, {0x00, 0x04, 0, 0}, false},
      {xcdr1, {0x00, 0x05, 0, 0}, false},
      {xcdr1, {0x01, 0x00, 0, 0}, false},
      {xcdr2, {0x00, 0x06, 0, 0}, true},
      {xcdr2, {0x00, 0x09, 0, 0}, true},
      {xcdr2, {0x00, 0x0b, 0, 0}, true},
      {xcdr2, {0x00, 0x01, 0, 0}, false},
      {xcdr2, {0x00, 0x0c, 0, 0}, false},
      {both, {0x00, 0x01, 0, 0}, true},
      {both, {0x00, 0x07, 0, 0}, true},
      {none, {0x00, 0x01, 0, 0}, true},
      {none, {0x00, 0x07, 0, 0}, false},
      {xml, {0x00, 0x04, 0, 0}, true},
      {xml, {0x00, 0x01, 0, 0}, false},
      // No header at all, and one cut short.
      {xcdr1, {}, true},
      {xcdr1, {0x00}, false},
      {xcdr1, {0x00, 0x01, 0}, false},
  };
  for (const auto& row : rows) {
    qos::DataWriterQos offered;
    offered.data_representation.value = row.offered;
    auto writer = testing::make_writer(*scene.group, *raw, offered);
    std::string where = qos::debug_string(offered.data_representation) + " bytes";
    for (const auto byte : row.payload) where += fmt::format(" {:02x}", byte);
    ZORVANE_REQUIRE_FOR(writer, where);
    auto written = (*writer)->write(row.payload);
    ZORVANE_REQUIRE_FOR(written.has_value() == row.accepted, where);
    ZORVANE_REQUIRE_FOR((newest_change(**writer) != nullptr) == row.accepted, where);
    if (!row.accepted) {
      ZORVANE_REQUIRE_FOR(fails_with(written, DdsError::Kind::BadParameter), where);
      ZORVANE_REQUIRE_FOR(!written.error().message().empty(), where);
      if (row.payload.size() >= 4) {
        const std::string id = fmt::format("0x{:02x}{:02x}", row.payload[0], row.payload[1]);
        ZORVANE_REQUIRE_FOR(written.error().message().find(id) != std::string::npos, where);
      }
    }
    ZORVANE_REQUIRE_FOR(scene.group->delete_datawriter(*writer), where);
  }
  return "ok";
}

// A run-time defined type's serialized samples are decoded before anything is recorded: bytes
// cut short are refused on each serialized road, keyed type or keyless, and the whole sample
// still goes through.
std::string undecodable_samples_are_refused() {
  testing::WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  const auto keyed = testing::struct_type_support(
      "KeyedShape", {{0, "id", xtypes::MemberFlag::kKey, Kind::Int32}, {1, "y", 0, Kind::Float64}});
  const std::shared_ptr<const xtypes::DynamicTypeSupport> types[] = {shape_a(), keyed};
  for (const auto& support : types) {
    const std::string where(support->type_name());
    ZORVANE_REQUIRE_FOR(support, where);
    auto topic = scene.participant->create_topic(where, where, support, std::nullopt, nullptr,
                                                 infrastructure::STATUS_MASK_ALL);
    ZORVANE_REQUIRE_FOR(topic, where);
    auto writer = testing::make_writer(*scene.group, *topic);
    ZORVANE_REQUIRE_FOR(writer, where);
    // Header, a long, padding and a double: 20 bytes; 16 leave the double cut short.
    std::vector<std::uint8_t> whole(20, 0);
    whole[1] = 0x01;
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 16);
    const auto refused = [&](const infrastructure::DdsResult<void>& result) {
      return fails_with(result, DdsError::Kind::Error) && !result.error().message().empty();
    };
    ZORVANE_REQUIRE_FOR(refused((*writer)->write(cut)), where);
    ZORVANE_REQUIRE_FOR(
        refused((*writer)->write_w_timestamp(cut, std::nullopt, infrastructure::Time{5, 0})),
        where);
    auto loan = (*writer)->prepare_serialized_write(cut.size());
    ZORVANE_REQUIRE_FOR(loan, where);
    std::copy(cut.begin(), cut.end(), loan->data_mut().begin());
    ZORVANE_REQUIRE_FOR(refused((*writer)->commit_serialized_write(std::move(*loan), cut.size())),
                        where);
    ZORVANE_REQUIRE_FOR(newest_change(**writer) == nullptr, where);
    ZORVANE_REQUIRE_FOR((*writer)->write(whole), where);
    ZORVANE_REQUIRE_FOR((*writer)->history()->lock()->changes().size() == 1, where);
    ZORVANE_REQUIRE_FOR(scene.group->delete_datawriter(*writer), where);
  }
  return "ok";
}

TEST(DataWriterSampleChecks, UndecodableSamplesOfADynamicTypeAreRefused) {
  testing::run_writer_body(undecodable_samples_are_refused);
}

TEST(DataWriterSampleChecks, ForeignSamplesAreRefusedAndReachNoReader) {
  testing::run_writer_body(foreign_samples_reach_no_reader);
}

TEST(DataWriterSampleChecks, SerializedHeadersFollowTheDataRepresentation) {
  testing::run_writer_body(headers_follow_the_representation);
}

}  // namespace
}  // namespace zorvane::dcps::publication
