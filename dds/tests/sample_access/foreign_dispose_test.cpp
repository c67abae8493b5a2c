// Disposes and unregistrations in the key-only forms other products and earlier releases send,
// handed to a reader as the receive road hands them (no instance handle beside them): each must
// move the instance its alive sample made, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/child_process.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

struct ForeignCase {
  const char* what;
  ChangeKind kind;
  std::vector<std::uint8_t> payload;  // the key-only payload of id 3
};

std::string foreign_disposes() {
  const std::vector<ForeignCase> cases = {
      // XCDR2 little-endian without DHEADER, as Cyclone DDS sends it.
      {"d_cdr2 le", ChangeKind::NotAliveDisposed, {0, 9, 0, 0, 3, 0, 0, 0}},
      {"cdr2 le", ChangeKind::NotAliveUnregistered, {0, 7, 0, 0, 3, 0, 0, 0}},
      // XCDR1 of either byte order, with zero words after the key.
      {"cdr le", ChangeKind::NotAliveDisposed, {0, 1, 0, 0, 3, 0, 0, 0}},
      {"cdr be, extended", ChangeKind::NotAliveUnregistered, {0, 0, 0, 0, 0, 0, 0, 3, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Earlier releases: a DHEADER before the key.
      {"old d_cdr2 be", ChangeKind::NotAliveDisposed, {0, 8, 0, 0, 0, 0, 0, 4, 0, 0, 0, 3}},
  };
  std::int64_t sn = 0;
  for (const ForeignCase& c : cases) {
    AccessScene scene;
    ZORVANE_REQUIRE(scene.ready());
    const std::string where = std::string(" (") + c.what + ")";
    ZORVANE_REQUIRE(scene.deliver(scene.change(ChangeKind::Alive, 1, ++sn, 3)));
    CacheChange dispose = scene.change(c.kind, 1, ++sn, 3);
    dispose.data_payload.value = c.payload;
    if (!scene.deliver(std::move(dispose))) return "not kept" + where;
    auto taken = scene.take();
    ZORVANE_REQUIRE(taken);
    const auto want = c.kind == ChangeKind::NotAliveDisposed
                          ? InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE
                          : InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;
    for (const Sample& sample : *taken) {
      if (sample.info.instance_handle != scene.handle_of(3)) return "another instance" + where;
      if (sample.info.instance_state != want) return "state" + where;
    }
    if (taken->empty()) return "nothing taken" + where;
  }
  return "ok";
}

TEST(ForeignKeyPayloads, MoveTheInstanceOfTheirKey) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(run_in_private_network({}, dir.path(), foreign_disposes));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
