// Reads and takes through query conditions: what they select, what they leave, and the order
// of their ORDER BY items.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/subscription/query_condition.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using xtypes::DynamicValueKind;
using ::zorvane::test_support::TempDir;

// `query::Point { @key long k; long x; long y; long z; double f; }`: x names a sample in these
// tests, k its instance.
std::shared_ptr<const xtypes::DynamicTypeSupport> point_type() {
  using xtypes::test::prim;
  using Kind = xtypes::TypeIdentifier::Kind;
  auto object = xtypes::test::struct_type("query::Point",
                                          {{1, "k", prim(Kind::Int32), xtypes::MemberFlag::kKey},
                                           {2, "x", prim(Kind::Int32)},
                                           {3, "y", prim(Kind::Int32)},
                                           {4, "z", prim(Kind::Int32)},
                                           {5, "f", prim(Kind::Float64)}});
  auto made = xtypes::DynamicTypeSupport::create(
      xtypes::TypeObject{xtypes::CompleteTypeObject(std::move(object))});
  if (!made) return nullptr;
  return std::make_shared<const xtypes::DynamicTypeSupport>(std::move(*made));
}

struct P {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  double f = 0;
  std::int32_t k = 0;
};

xtypes::DynamicData point(const xtypes::DynamicTypeSupport& type, const P& p) {
  xtypes::DynamicData data(type);
  (void)data.set_value("k", xtypes::DynamicValue::make<DynamicValueKind::Int32>(p.k));
  (void)data.set_value("x", xtypes::DynamicValue::make<DynamicValueKind::Int32>(p.x));
  (void)data.set_value("y", xtypes::DynamicValue::make<DynamicValueKind::Int32>(p.y));
  (void)data.set_value("z", xtypes::DynamicValue::make<DynamicValueKind::Int32>(p.z));
  (void)data.set_value("f", xtypes::DynamicValue::make<DynamicValueKind::Float64>(p.f));
  return data;
}

// The sample's x; -1 for an entry without data or bytes that do not decode.
std::int32_t x_of(const Sample& sample) {
  auto value = sample.decode<xtypes::DynamicData>();
  if (!value) return -1;
  const auto* x = value->get_value("x");
  const auto* raw = x ? x->get_if<DynamicValueKind::Int32>() : nullptr;
  return raw ? *raw : -1;
}

std::vector<std::int32_t> xs_of(const std::vector<Sample>& samples) {
  std::vector<std::int32_t> xs;
  for (const Sample& s : samples) xs.push_back(x_of(s));
  return xs;
}

// One arrival: a sample, a dispose of its instance, or a sample whose bytes do not decode.
enum class Arrives { Sample, Dispose, Corrupt };
struct Arrival {
  P p;
  Arrives as = Arrives::Sample;
};

struct PointScene : AccessScene {
  std::int64_t sn = 0;

  PointScene() : AccessScene(true, std::nullopt, std::nullopt, point_type()) {}

  bool arrive(const Arrival& a) {
    const auto data = point(*type, a.p);
    const bool alive = a.as != Arrives::Dispose;
    CacheChange c =
        change_of(alive ? ChangeKind::Alive : ChangeKind::NotAliveDisposed, 1, ++sn, data);
    if (a.as == Arrives::Corrupt) {
      // The header and half a member: the instance is known from the change, the sample is not.
      c.instance_handle = type->instance_handle(infrastructure::AnyValueRef(data));
      const auto bytes = c.data_payload.bytes();
      c.data_payload.value =
          serialize::SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 6));
    }
    return AccessScene::arrive(std::move(c));
  }
  // The x of every sample still unread, read now.
  std::vector<std::int32_t> unread() {
    auto left = read(-1, kNotRead);
    return left ? xs_of(*left) : std::vector<std::int32_t>{};
  }
};

// How a query condition is read through.
enum class Road { Read, Take, FilteredTake };

infrastructure::DdsResult<std::vector<Sample>> through(DataReader& reader, Road road,
                                                       std::int32_t max,
                                                       const QueryCondition& condition) {
  switch (road) {
    case Road::Read:
      return reader.read_w_condition(max, condition);
    case Road::Take:
      return reader.take_w_condition(max, condition);
    case Road::FilteredTake:
      break;
  }
  // The condition's masks replace the given lists, absent ones included.
  return reader.take_filtered(max, types::HANDLE_NIL, std::nullopt, std::nullopt, std::nullopt,
                              std::make_shared<QueryCondition>(condition), false, false, true);
}

// What one call through the condition answers: the samples' x in order, or an error.
struct Call {
  Road road;
  std::int32_t max;
  std::vector<std::int32_t> xs{};
  DdsError::Kind error = DdsError::Kind::NoData;
};

std::string describe(const infrastructure::DdsResult<std::vector<Sample>>& got) {
  if (!got) return got.error().to_string();
  std::string text;
  for (std::int32_t x : xs_of(*got)) text += std::to_string(x) + " ";
  return text;
}

// Each row: a fresh condition, the arrivals, the calls in turn, then what is left unread.
std::string query_table() {
  PointScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const struct Row {
    const char* name;
    StateList samples;
    std::string query;
    std::vector<std::string> parameters;
    std::vector<Arrival> arrivals;
    std::vector<Call> calls;
    std::vector<std::int32_t> unread;
  } rows[] = {
      {"take max 2 of 3",
       kAny,
       "x > %0",
       {"0"},
       {{{1}}, {{2}}, {{3}}},
       {{Road::Take, 2, {1, 2}}, {Road::Take, 2, {3}}, {Road::Take, 2}},
       {}},
      {"NOT_READ read twice",
       kNotRead,
       "x > 1",
       {},
       {{{1}}, {{2}}, {{3}}},
       {{Road::Read, -1, {2, 3}}, {Road::Read, -1}},
       {1}},
      {"no match leaves every sample unread",
       kAny,
       "x > 9",
       {},
       {{{1}}, {{2}}},
       {{Road::Read, -1}},
       {1, 2}},
      {"an evaluation error takes nothing",
       kAny,
       "size > 1",
       {},
       {{{1}}, {{2}}},
       {{Road::Take, -1, {}, DdsError::Kind::Error}, {Road::Read, -1, {}, DdsError::Kind::Error}},
       {1, 2}},
      // The first two pass the query before the third fails to decode.
      {"a later sample that does not decode takes nothing",
       kAny,
       "x > 0",
       {},
       {{{1}}, {{2}}, {{3}, Arrives::Corrupt}},
       {{Road::Take, -1, {}, DdsError::Kind::Error}},
       {1, 2, -1}},
      {"a later sample that does not decode, ordered",
       kAny,
       "x > 0 ORDER BY y",
       {},
       {{{1}}, {{2}}, {{3}, Arrives::Corrupt}},
       {{Road::Take, -1, {}, DdsError::Kind::Error}},
       {1, 2, -1}},
      // A dispose between two samples has no data for the query: passed over, it stays.
      {"a dispose is passed over",
       kAny,
       "x > 0",
       {},
       {{{1}}, {{0}, Arrives::Dispose}, {{2}}},
       {{Road::Take, -1, {1, 2}}},
       {-1}},
      {"a dispose is passed over, ordered",
       kAny,
       "x > 0 ORDER BY y",
       {},
       {{{1, 5}}, {{0}, Arrives::Dispose}, {{2, 4}}},
       {{Road::Take, -1, {2, 1}}},
       {-1}},
      // The ordered take picks from the middle of both instances; the rest stay in order.
      {"an ordered take of some, across instances",
       kAny,
       "x > 0 ORDER BY y",
       {},
       {{{1, 5, 0, 0, 1}},
        {{2, 1, 0, 0, 2}},
        {{3, 4, 0, 0, 1}},
        {{4, 2, 0, 0, 2}},
        {{5, 3, 0, 0, 1}},
        {{6, 6, 0, 0, 2}}},
       {{Road::Take, 3, {2, 4, 5}},
        {Road::Read, -1, {3, 1, 6}},
        {Road::Take, -1, {3, 1, 6}},
        {Road::Take, -1}},
       {}},
      {"the filtered take selects by the query",
       kNotRead,
       "x > 1",
       {},
       {{{1}}, {{2}}, {{3}}},
       {{Road::FilteredTake, -1, {2, 3}}},
       {1}},
  };
  for (const Row& row : rows) {
    auto condition =
        reader.create_querycondition(row.samples, kAny, kAny, row.query, row.parameters);
    ZORVANE_REQUIRE(condition);
    for (const Arrival& a : row.arrivals) ZORVANE_REQUIRE(scene.arrive(a));
    for (std::size_t i = 0; i < row.calls.size(); ++i) {
      const Call& call = row.calls[i];
      auto got = through(reader, call.road, call.max, *condition);
      const bool as_expected =
          call.xs.empty() ? fails_with(got, call.error) : got && xs_of(*got) == call.xs;
      if (!as_expected) {
        return std::string("row \"") + row.name + "\", call " + std::to_string(i) + ": " +
               describe(got);
      }
    }
    if (scene.unread() != row.unread) return std::string("row \"") + row.name + "\": left";
    ZORVANE_REQUIRE(reader.delete_readcondition(*condition));
    (void)scene.take();
    ZORVANE_REQUIRE(!*reader.has_data());
  }

  // Another reader's condition: refused, and neither reader reads anything.
  auto other = scene.subscriber->create_datareader(scene.msg_topic, std::nullopt, nullptr,
                                                   infrastructure::STATUS_MASK_ALL);
  ZORVANE_REQUIRE(other);
  auto foreign = (*other)->create_querycondition(kAny, kAny, kAny, "x > 0", {});
  ZORVANE_REQUIRE(foreign);
  ZORVANE_REQUIRE(scene.arrive({{1}}));
  ZORVANE_REQUIRE(
      fails_with(reader.take_w_condition(-1, *foreign), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(
      fails_with(reader.read_w_condition(-1, *foreign), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(!*(*other)->has_data());
  ZORVANE_REQUIRE(scene.unread() == std::vector<std::int32_t>{1});

  // max_samples 0 is refused before DATA_AVAILABLE is cleared; a read clears it.
  auto own = reader.create_querycondition(kAny, kAny, kAny, "x > 0", {});
  ZORVANE_REQUIRE(own);
  const std::uint32_t data_available = infrastructure::StatusKind::DATA_AVAILABLE.to_bits();
  ZORVANE_REQUIRE(reader.set_data_available_changed(true));
  ZORVANE_REQUIRE(fails_with(reader.take_w_condition(0, *own), DdsError::Kind::BadParameter));
  ZORVANE_REQUIRE(testing::has_bits(reader.get_status_changes(), data_available));
  ZORVANE_REQUIRE(reader.read_w_condition(-1, *own));
  ZORVANE_REQUIRE(testing::lacks_bits(reader.get_status_changes(), data_available));
  return "ok";
}

TEST(QueryRead, SelectsByTheQueryAndTakesNothingOnAnError) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), query_table));
}

// Each row: a fresh condition over the arrivals, one call, the order it answers.
std::string order_by_table() {
  PointScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Equal y and z in 1 and 4, and in 3 and 5: their sequence numbers decide; 0 fails the query.
  const std::vector<Arrival> yz{{{1, 2, 1}}, {{2, 1, 5}}, {{3, 1, 2}},
                                {{4, 2, 1}}, {{0, 0, 0}}, {{5, 1, 2}}};
  const struct Row {
    const char* name;
    std::string query;
    std::vector<Arrival> arrivals;
    Call call;
    // For a relation that is no order: only that each sample comes back once.
    bool any_order = false;
  } rows[] = {
      {"by y, then z, then sequence number",
       "x > 0 ORDER BY y, z",
       yz,
       {Road::Read, -1, {3, 5, 2, 1, 4}}},
      {"max 1: the first in that order", "x > 0 ORDER BY y, z", yz, {Road::Take, 1, {3}}},
      {"the filtered take orders too", "x > 0 ORDER BY y, z", yz, {Road::FilteredTake, 2, {3, 5}}},
      {"without ORDER BY: return order", "x > 0", yz, {Road::Read, -1, {1, 2, 3, 4, 5}}},
      {"a missing field falls to the next",
       "ORDER BY nope, y",
       {{{1, 3}}, {{2, 1}}, {{3, 3}}, {{4, 2}}},
       {Road::Read, -1, {2, 4, 1, 3}}},
      {"across instances",
       "x > 0 ORDER BY y",
       {{{1, 3, 0, 0, 1}}, {{2, 1, 0, 0, 2}}, {{3, 2, 0, 0, 3}}},
       {Road::Read, -1, {2, 3, 1}}},
      {"NaN floats",
       "ORDER BY f, y",
       {{{1, 1, 0, nan}},
        {{2, 0, 0, 1.0}},
        {{3, 2, 0, nan}},
        {{4, 1, 0, 0.5}},
        {{5, 0, 0, nan}},
        {{6, 0, 0, -1.0}},
        {{7, 3, 0, nan}}},
       {Road::Take, -1, {1, 2, 3, 4, 5, 6, 7}},
       true},
  };
  for (const Row& row : rows) {
    auto condition = reader.create_querycondition(kAny, kAny, kAny, row.query, {});
    ZORVANE_REQUIRE(condition);
    for (const Arrival& a : row.arrivals) ZORVANE_REQUIRE(scene.arrive(a));
    auto got = through(reader, row.call.road, row.call.max, *condition);
    if (!got) return std::string("row \"") + row.name + "\": " + describe(got);
    std::vector<std::int32_t> xs = xs_of(*got);
    if (row.any_order) std::sort(xs.begin(), xs.end());
    if (xs != row.call.xs) return std::string("row \"") + row.name + "\": " + describe(got);
    ZORVANE_REQUIRE(reader.delete_readcondition(*condition));
    (void)scene.take();
    ZORVANE_REQUIRE(!*reader.has_data());
  }

  // The ranks count down to 0 in the returned order (one instance).
  auto ordered = reader.create_querycondition(kAny, kAny, kAny, "x > 0 ORDER BY y, z", {});
  ZORVANE_REQUIRE(ordered);
  for (const Arrival& a : yz) ZORVANE_REQUIRE(scene.arrive(a));
  auto got = reader.take_w_condition(-1, *ordered);
  ZORVANE_REQUIRE(got && got->size() == 5);
  for (std::size_t i = 0; i < got->size(); ++i) {
    ZORVANE_REQUIRE((*got)[i].info.sample_rank == static_cast<std::int32_t>(got->size() - 1 - i));
  }
  return "ok";
}

TEST(QueryRead, OrdersByTheOrderByItemsThenBySequenceNumber) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), order_by_table));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
