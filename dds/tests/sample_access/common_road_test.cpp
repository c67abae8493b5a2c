// The common read and take against the general road. Two readers of one subscriber get the
// same changes (writes of several writers, disposes, unregistrations, losses of writers) under
// one QoS; one reads and takes with plain state masks, which the common walk serves, the other
// through read conditions of the same masks, which the general walk serves. After every call
// the answers, each sample's information and bytes, the instance records, the sample states of
// what is held, the conditions' triggers and the status bits must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/child_process.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "publication/writer_test_support.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

// A namespace of its own: the area's tests are compiled together.
namespace zorvane::dcps::subscription::common_road {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;
namespace qos = infrastructure::qos;

// Spells out both view states, so that the common walk is also given full lists and not only
// `kAny`.
const StateList kEveryView{ViewStateKind::NEW_VIEW_STATE.to_bits(),
                           ViewStateKind::NOT_NEW_VIEW_STATE.to_bits()};
const StateList kNewOnly{ViewStateKind::NEW_VIEW_STATE.to_bits()};
const StateList kEveryInstance{InstanceStateKind::ALIVE_INSTANCE_STATE.to_bits(),
                               InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE.to_bits(),
                               InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE.to_bits()};
const StateList kAliveOnly{InstanceStateKind::ALIVE_INSTANCE_STATE.to_bits()};

// Points at the lists without owning them, so they must live as long as the entry. `kMasks` takes
// only addresses of namespace-scope lists, which makes their order of initialization irrelevant.
struct Masks {
  const StateList* samples;
  const StateList* views;
  const StateList* instances;
};

// Mostly masks the common walk serves; now and then one it leaves to the general walk.
const std::vector<Masks> kMasks = {
    {&kAny, &kAny, &kAny},     {&kNotRead, &kAny, &kAny},
    {&kRead, &kAny, &kAny},    {&kNotRead, &kEveryView, &kEveryInstance},
    {&kAny, &kNewOnly, &kAny}, {&kNotRead, &kAny, &kAliveOnly},
};

// One road's reader with its conditions. Both sides get conditions, although only the general side
// reads through them: the common side's serve to compare triggers.
struct Side {
  std::shared_ptr<DataReader> reader;
  // One condition per entry of kMasks.
  std::vector<ReadCondition> conditions;
};

// What one call answered, in one form for both roads: the error kind, or the entries.
struct Answer {
  // Set only when the call failed; both vectors are then empty. Otherwise `infos[i]` and `data[i]`
  // belong to the same sample.
  std::optional<DdsError::Kind> error;
  std::vector<SampleInfo> infos;
  std::vector<serialize::SharedBytes> data;
};

template <class Entry>
Answer answer_of(const infrastructure::DdsResult<std::vector<Entry>>& result) {
  Answer out;
  if (!result) {
    // Only the kind is kept, so the roads may word the same error differently.
    out.error = result.error().kind();
    return out;
  }
  for (const auto& entry : *result) {
    out.infos.push_back(entry.info);
    // A report of the loss of all writers is stamped with the time of the call.
    if (entry.info.publication_handle.is_nil()) out.infos.back().source_timestamp = {};
    if constexpr (std::is_same_v<Entry, Sample>) {
      // A sample without data still adds an empty entry, or the later bytes would slip out of step
      // with their infos.
      out.data.push_back(entry.data.value_or(serialize::SharedBytes()));
    } else {
      out.data.push_back(entry.data);
    }
  }
  return out;
}

// The serialized entry of a sample holds its bytes less at most three of padding.
bool same_bytes(const serialize::SharedBytes& sample, const serialize::SharedBytes& serialized) {
  const auto a = sample.view();
  const auto b = serialized.view();
  // The size test comes first: it keeps the unsigned subtraction from wrapping and `std::equal`
  // from reading past `a`. A sample of 16 bytes matches a serialized entry of 13 to 16 bytes, not
  // one of 12. The arguments are not interchangeable, and the value of the surplus bytes is not
  // looked at.
  return a.size() >= b.size() && a.size() - b.size() < 4 &&
         std::equal(b.begin(), b.end(), a.begin());
}

// Used only in failure messages. It leaves out the source timestamp and the publication handle, so
// two infos that differ only there print alike.
std::string text_of(const SampleInfo& info) {
  return "sample " + std::to_string(info.sample_state.to_bits()) + " view " +
         std::to_string(info.view_state.to_bits()) + " instance " +
         std::to_string(info.instance_state.to_bits()) + " generations " +
         std::to_string(info.disposed_generation_count) + "/" +
         std::to_string(info.no_writers_generation_count) + " rank " +
         std::to_string(info.sample_rank) + " valid " + std::to_string(info.valid_data);
}

// Answers an empty string on agreement, else the first difference found. When both calls failed
// with the same kind there are no entries, and the loop is skipped.
std::string compare_answers(const Answer& general, const Answer& common, bool serialized) {
  if (general.error != common.error) return "the answers differ in their error";
  if (general.infos.size() != common.infos.size()) return "the answers differ in length";
  for (std::size_t i = 0; i < general.infos.size(); ++i) {
    if (!(general.infos[i] == common.infos[i])) {
      return "entry " + std::to_string(i) + " differs: " + text_of(general.infos[i]) + " / " +
             text_of(common.infos[i]);
    }
    // Without valid data the info is the whole answer, so the bytes are not compared.
    if (!general.infos[i].valid_data) continue;
    // `serialized` speaks of the common side alone; the general side answers with whole samples
    // either way. Padding is therefore tolerated only in that case, and otherwise the bytes must
    // match exactly.
    const bool same = serialized
                          ? same_bytes(general.data[i], common.data[i])
                          : general.data[i].view().size() == common.data[i].view().size() &&
                                std::ranges::equal(general.data[i].view(), common.data[i].view());
    if (!same) return "the bytes of entry " + std::to_string(i) + " differ";
  }
  return "";
}

// The held changes by writer and number, with the reader's sample state of each.
std::vector<std::tuple<types::Guid, std::int64_t, std::uint32_t>> held_of(DataReader& reader) {
  std::vector<rtps::entities::history::SharedCacheChange> changes;
  {
    // The inner block ends the lock before the reader is asked for sample states. The copied
    // shared pointers keep the changes alive after that.
    auto locked = reader.history_cell()->lock();
    changes = DataReaderHistory::in(locked).all_changes();
  }
  std::vector<std::tuple<types::Guid, std::int64_t, std::uint32_t>> out;
  for (const auto& c : changes) {
    auto state = reader.compute_sample_state(c->writer_guid, c->sequence_number);
    // 0xdead marks a change the reader gives no state for, so a state missing on one side only
    // shows up as a difference.
    out.emplace_back(c->writer_guid, c->sequence_number.value(), state ? state->to_bits() : 0xdead);
  }
  return out;
}

// Compares what the last operation left behind in the two readers, and names the first difference
// or answers an empty string. It makes sense only once both sides have had the same operation.
std::string compare_readers(Side& general, Side& common) {
  auto a = general.reader->snapshot_instance_infos();
  auto b = common.reader->snapshot_instance_infos();
  // With equal sizes, finding each handle of `a` in `b` is enough to show that `b` has no extra
  // record.
  if (!a || !b || a->size() != b->size()) return "the instance records differ in number";
  for (const auto& [handle, info] : *a) {
    const auto found = b->find(handle);
    if (found == b->end()) return "an instance record is missing";
    const InstanceInfo& other = found->second;
    if (info.instance_state != other.instance_state || info.view_state != other.view_state ||
        info.disposed_generation_count != other.disposed_generation_count ||
        info.no_writers_generation_count != other.no_writers_generation_count ||
        info.pending_notification != other.pending_notification ||
        !std::ranges::equal(info.key.view(), other.key.view())) {
      return "an instance record differs";
    }
  }
  // Vectors compare in order, so the histories must also list their changes in the same sequence.
  if (held_of(*general.reader) != held_of(*common.reader)) {
    return "the held changes or their sample states differ";
  }
  // Both sides made their conditions from `kMasks` in order, so one index means the same masks on
  // each.
  for (std::size_t i = 0; i < general.conditions.size(); ++i) {
    if (*general.conditions[i].get_trigger_value() != *common.conditions[i].get_trigger_value()) {
      return "the trigger of condition " + std::to_string(i) + " differs";
    }
  }
  auto sa = general.reader->get_status_changes();
  auto sb = common.reader->get_status_changes();
  // SAMPLE_REJECTED comes from the timer thread, whenever it runs.
  const std::uint32_t compared = ~infrastructure::StatusKind::SAMPLE_REJECTED.to_bits();
  if (!sa || !sb || (sa->to_bits() & compared) != (sb->to_bits() & compared)) {
    return "the status bits differ";
  }
  return "";
}

struct QosCase {
  const char* name;
  qos::DataReaderQos reader;
};

std::vector<QosCase> qos_cases() {
  std::vector<QosCase> cases;
  qos::DataReaderQos keep_all;
  keep_all.history.kind = qos::HistoryQosPolicyKind::keep_all();
  cases.push_back({"keep all", keep_all});
  qos::DataReaderQos depth;
  depth.history.kind = qos::HistoryQosPolicyKind::keep_last(2);
  cases.push_back({"keep last 2", depth});
  qos::DataReaderQos limited = keep_all;
  // Each limit can be the one that is reached: six keys exceed 4 instances, and three instances
  // filled with 3 samples would need 9 places where 8 are allowed.
  limited.resource_limits.max_samples = 8;
  limited.resource_limits.max_instances = 4;
  limited.resource_limits.max_samples_per_instance = 3;
  cases.push_back({"limited, rejecting", limited});
  qos::DataReaderQos by_source;
  by_source.history.kind = qos::HistoryQosPolicyKind::keep_last(3);
  // One less than the number of keys, so the instance limit is also met under keep last.
  by_source.resource_limits.max_instances = 5;
  by_source.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  cases.push_back({"keep last 3 by source time", by_source});
  return cases;
}

// Per scene; with four QoS cases and three seeds that makes 10,800 operations.
constexpr int kOperations = 900;
constexpr std::uint8_t kWriters = 3;
constexpr std::int32_t kKeys = 6;

// Builds a new scene for each QoS and seed, feeds both readers the same random operations and
// compares them after each. The seeds are fixed and each failure text inside the operation loop
// names case, seed and operation, so a failing sequence can be generated again.
std::string common_and_general_roads_agree() {
  for (const QosCase& qos_case : qos_cases()) {
    for (const std::uint32_t seed : {11u, 29u, 47u}) {
      const std::string where =
          std::string(qos_case.name) + ", seed " + std::to_string(seed) + ", operation ";
      AccessScene scene(true, qos_case.reader);
      ZORVANE_REQUIRE(scene.ready());
      Side roads[2];
      for (Side& road : roads) {
        // Both readers come from one subscriber with the same QoS and no listener, so the way they
        // are read is the only intended difference.
        road.reader = scene.subscriber
                          ->create_datareader(scene.msg_topic, qos_case.reader, nullptr,
                                              infrastructure::STATUS_MASK_ALL)
                          .value_or(nullptr);
        ZORVANE_REQUIRE(road.reader);
        for (const Masks& m : kMasks) {
          auto made = road.reader->create_readcondition(*m.samples, *m.views, *m.instances);
          ZORVANE_REQUIRE(made);
          road.conditions.push_back(*made);
        }
      }
      Side& general = roads[0];
      Side& common = roads[1];
      std::mt19937 random(seed);
      // Gives 0 to n - 1; `n` must be positive. Plain modulo is used because the output of
      // `std::mt19937` is fixed by the standard while that of the distributions is not, so a seed
      // means the same operations with another standard library.
      const auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
      };
      // Indexed by writer number 1 to 3, so slot 0 stays unused. Each writer numbers its own
      // changes from 1, anew in each scene.
      std::int64_t sn[kWriters + 1] = {};
      for (int op = 0; op < kOperations; ++op) {
        // Of 100 draws about 62 add a change, 3 report a lost writer and 35 read or take.
        const int kind = pick(100);
        if (kind < 62) {
          // A change of one writer: mostly data, some disposes and unregistrations; under source
          // order some come late.
          const auto writer = static_cast<std::uint8_t>(1 + pick(kWriters));
          const std::int32_t key = 1 + pick(kKeys);
          const int what = pick(10);
          // Seven in ten are data, two dispose and one unregisters.
          const ChangeKind change_kind = what < 7   ? ChangeKind::Alive
                                         : what < 9 ? ChangeKind::NotAliveDisposed
                                                    : ChangeKind::NotAliveUnregistered;
          // The clock advances one second per operation. One change in five is set back by 0 to 7
          // seconds: operation 50 is normally stamped 1050, but may get 1043 and so fall behind
          // changes already stored. The earliest possible stamp is 993, so the value stays
          // positive.
          const auto seconds = static_cast<std::uint32_t>(1000 + op - (pick(5) == 0 ? pick(8) : 0));
          const CacheChange change =
              scene.change(change_kind, writer, ++sn[writer], key, "m" + std::to_string(op),
                           types::RtpsTime{seconds, 0});
          bool kept[2];
          for (int r = 0; r < 2; ++r) {
            auto rtps_reader = roads[r].reader->get_rtps_reader();
            ZORVANE_REQUIRE(rtps_reader);
            // The change goes straight into the reader's cache, without a network in between, so
            // both readers get the same changes in the same order.
            auto accepted = (*rtps_reader)->reader_cache()->lock()->add_change(change, true);
            // An error, or a list that does not hold exactly one change, counts as not kept, and
            // the reader gets no event for it.
            kept[r] = accepted && accepted->size() == 1;
            if (kept[r]) roads[r].reader->events()->on_change(accepted->front(), false);
          }
          // Checked at once, because a change kept by one side only would make the later
          // comparisons fail far from the cause. The number is used up even if both refuse the
          // change.
          ZORVANE_REQUIRE_FOR(kept[0] == kept[1], where + std::to_string(op));
        } else if (kind < 65) {
          // A writer stops being alive: its instances may lose all their writers.
          infrastructure::LivelinessChangedStatus s;
          // Reports one writer fewer alive. The writer is drawn at random, so it may not have
          // written yet or may have been reported before.
          s.alive_count_change = -1;
          s.last_publication_handle =
              testing::writer_handle(static_cast<std::uint8_t>(1 + pick(kWriters)));
          for (Side& road : roads) {
            ZORVANE_REQUIRE(road.reader->on_status_event(
                infrastructure::StatusKind::LIVELINESS_CHANGED.to_bits(), testing::payload(s)));
          }
        } else {
          // Favours the first two mask sets, which take any or only unread samples. Counting the
          // 30% drawn from all six, those two get about 40% each and the other four about 5% each.
          const std::size_t m = static_cast<std::size_t>(
              pick(100) < 70 ? pick(2) : pick(static_cast<int>(kMasks.size())));
          const Masks& masks = kMasks[m];
          const bool take = pick(2) == 0;
          // -1 is the DDS value for no limit. The small limits cut answers short, so both walks
          // have to stop at the same sample.
          const std::int32_t limits[] = {-1, 1, 2, 3, 5};
          const std::int32_t max = limits[pick(5)];
          const bool serialized = pick(4) == 0;
          // The masks travel inside the general reader's own condition, which is why the three
          // state arguments below are left empty.
          const std::shared_ptr<AnyReadCondition> by_condition =
              std::make_shared<ReadCondition>(general.conditions[m]);
          // Both sides use the same `take`, `max` and masks, so each call marks or removes the
          // same samples on its own reader and the two stay comparable.
          const Answer expected = answer_of(
              general.reader->take_filtered(max, types::HANDLE_NIL, std::nullopt, std::nullopt,
                                            std::nullopt, by_condition, false, false, take));
          Answer got;
          if (serialized) {
            auto outcome = common.reader->read_or_take_serialized(max, *masks.samples, *masks.views,
                                                                  *masks.instances, take,
                                                                  std::nullopt, std::nullopt);
            // The outcome can hold more than one form of answer; only the list of samples can be
            // compared here. An error passes and is compared by kind below.
            ZORVANE_REQUIRE_FOR(
                !outcome || std::holds_alternative<std::vector<SerializedSample>>(*outcome),
                where + std::to_string(op));
            // Wraps both the list and the error in the result type `answer_of` expects, so
            // serialized answers take the same path as the others. The list is moved out, leaving
            // `outcome` spent.
            got = outcome ? answer_of(infrastructure::DdsResult<std::vector<SerializedSample>>(
                                std::get<std::vector<SerializedSample>>(std::move(*outcome))))
                          : answer_of(infrastructure::DdsResult<std::vector<SerializedSample>>(
                                tl::unexpected(outcome.error())));
          } else {
            // Same call as the general side's, but with the masks passed directly and no
            // condition, which is what leads to the common walk.
            got = answer_of(common.reader->take_filtered(max, types::HANDLE_NIL, *masks.samples,
                                                         *masks.views, *masks.instances, nullptr,
                                                         false, false, take));
          }
          const std::string differ = compare_answers(expected, got, serialized);
          ZORVANE_REQUIRE_FOR(differ.empty(), where + std::to_string(op) + ": " + differ);
        }
        // Runs after changes and lost writers too, not only after reads, so a difference in the
        // records is caught at the operation that caused it.
        const std::string differ = compare_readers(general, common);
        ZORVANE_REQUIRE_FOR(differ.empty(), where + std::to_string(op) + ": " + differ);
      }
    }
  }
  return "ok";
}

TEST(CommonRoad, AgreesWithTheGeneralRoad) {
  // Declared outside the run so that the directory remains until the body has finished.
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), common_and_general_roads_agree));
}

}  // namespace
}  // namespace zorvane::dcps::subscription::common_road
