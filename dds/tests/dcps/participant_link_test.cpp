/*
 * Checks that a participant link whose bridge slot is empty answers a bridge operation with a
 * DdsError instead of running the given callable. A stub link supplies the slot through
 * lock_dcps_bridge and answers its other queries with fixed values. The test goes through
 * use_dcps_bridge twice, once with a callable that yields a value and once with one that yields
 * none, and then takes the slot's lock itself.
 */
#include "infrastructure/participant_link.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rtps/dcps_bridge/dcps_bridge.hpp"

namespace zorvane::infrastructure {
namespace {

// A participant link whose bridge slot is empty, as once the participant is disabled.
class DisabledParticipant final : public ParticipantLink {
 public:
  const types::Guid& guid() const override { return guid_; }
  bool is_enabled() const override { return false; }
  bool is_deleted() const override { return false; }
  void retain_topic(const types::InstanceHandle&) override {}
  void retain_publisher(const types::InstanceHandle&) override {}
  void retain_subscriber(const types::InstanceHandle&) override {}
  void retain_content_filtered_topic(const types::InstanceHandle&) override {}
  DdsResult<bool> notify_inconsistent_topic(dcps::topic::Topic&,
                                            const InconsistentTopicStatus&) override {
    return false;
  }
  DdsResult<void> set_entity_status_changes(StatusMask, bool) override { return {}; }
  // Nothing is put into bridge_, so the guard handed out here tests false when dereferenced.
  BridgeSlot::Guard lock_dcps_bridge() const override { return bridge_.lock(); }
  std::shared_ptr<const xtypes::TypeSupport> get_type_support(std::string_view) const override {
    return nullptr;
  }
  DdsResult<std::shared_ptr<dcps::topic::Topic>> lookup_topic_by_guid(
      const dcps::topic::Topic&) const override {
    return fail(DdsError::Kind::BadParameter);
  }

 private:
  types::Guid guid_{};
  // Mutable so that the const lock_dcps_bridge can lock it.
  mutable BridgeSlot bridge_;
};

// What a bridge operation answers: an RTPS result, here with a text error.
struct RtpsLikeError {
  std::string message() const { return "rtps said no"; }
};
template <class T>
using RtpsLikeResult = tl::expected<T, RtpsLikeError>;

TEST(ParticipantLink, UsingTheBridgeWithoutOneIsAnErrorAndDoesNotCallTheUse) {
  const DisabledParticipant participant;
  bool called = false;
  const auto used = participant.use_dcps_bridge([&](rtps::dcps_bridge::DcpsBridge&) {
    called = true;
    return RtpsLikeResult<int>(1);
  });
  // Stops on success, because the checks below read error(), which only a failed result has.
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error().kind(), DdsError::Kind::Error);
  EXPECT_EQ(used.error().message(), "DCPS Bridge is not initialized");
  EXPECT_FALSE(called);

  // The declared type also checks at compile time that the caller gets a DdsError, not the
  // RtpsLikeError of the callable.
  const DdsResult<void> announced = participant.use_dcps_bridge(
      [&](rtps::dcps_bridge::DcpsBridge&) -> RtpsLikeResult<void> { return {}; });
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error().message(), "DCPS Bridge is not initialized");
  // The slot was let go again.
  EXPECT_FALSE(*participant.lock_dcps_bridge());
}

}  // namespace
}  // namespace zorvane::infrastructure
