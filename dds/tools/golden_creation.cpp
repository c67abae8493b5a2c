// The creators' messages for the protocol analyser: ACKNACKs with an empty set and with
// base + 40, GAP lists [5, 6, 7, 9] and [1, 300], a NACK_FRAG spanning two windows, a dispose
// DATA, a DATA with a piggybacked HEARTBEAT, a DATA_FRAG, a HEARTBEAT with F and L, and a
// publication sent by the builtin data sending.

#include "golden_creation.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "common/clock.hpp"
#include "common/env.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/ports/protocol_logics.hpp"
#include "rtps/logic/builtin_data_sending.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/creation/data_frag.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/messages/creation/heartbeat.hpp"
#include "rtps/messages/creation/nack_frag.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::tools {

namespace {

using namespace rtps;
using namespace rtps::messages::creation;
using entities::history::CacheChange;
using entities::history::ChangeKind;
using Bytes = std::vector<std::uint8_t>;

// Each id is a three-byte key followed by a kind byte. A writer and its reader share the key and
// differ only in kind, so the ids must be used in pairs: a SEDP writer goes with the reader of the
// same key, and kUserWriter with kUserReader.
constexpr types::EntityId kSedpPublicationsWriter{{0, 0, 3}, {0xc2}};
constexpr types::EntityId kSedpPublicationsReader{{0, 0, 3}, {0xc7}};
constexpr types::EntityId kSedpSubscriptionsWriter{{0, 0, 4}, {0xc2}};
constexpr types::EntityId kSedpSubscriptionsReader{{0, 0, 4}, {0xc7}};
constexpr types::EntityId kUserWriter{{0, 0, 1}, {0x02}};
constexpr types::EntityId kUserReader{{0, 0, 1}, {0x07}};

// Unwraps a result or ends the process with status 1 after printing the name and the error. The
// code after a call can therefore use the value unchecked, and no list with a failed message in it
// reaches the caller.
template <class T>
T must(RtpsResult<T> result, const char* name) {
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", name, result.error().to_string().c_str());
    std::exit(1);
  }
  // A void result has no value to move out, so the return must be compiled only for the other
  // types.
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Copies the bytes, so an entry in the list does not depend on the shared buffer it came from.
Bytes bytes_of(const serialize::SharedBytes& shared) { return Bytes(shared.begin(), shared.end()); }

// Builds a change of kUserWriter in the sender's participant. The instance handle depends only on
// the sender, so the disposed, alive and fragmented samples all name the same instance.
CacheChange user_change(const types::GuidPrefix& sender, ChangeKind kind, std::int64_t sn,
                        Bytes payload) {
  CacheChange change;
  change.kind = kind;
  change.writer_guid = {sender, kUserWriter};
  change.sequence_number = types::SequenceNumber::from_value(sn);
  // The prefix fills bytes 0 to 11 and the next line sets byte 15; bytes 12 to 14 keep their
  // defaults.
  for (std::size_t i = 0; i < 12; ++i) change.instance_handle.value[i] = sender[i];
  change.instance_handle.value[15] = 0x02;
  change.instance_handle.is_defined = true;
  change.data_payload.value = std::move(payload);
  return change;
}

// Keeps what the builtin data sending hands over, and knows every participant.
class CapturingSedp : public entities::ports::SedpLogic {
 public:
  // This and the two resend overrides report success without keeping anything; only
  // send_to_participant records a message.
  RtpsResult<void> send_termination(entities::participant::RtpsParticipant&,
                                    entities::writer::StatefulWriter&,
                                    const entities::history::SharedCacheChange&) override {
    return {};
  }
  RtpsResult<bool> send_to_participant(std::span<const std::uint8_t> message,
                                       const types::GuidPrefix&, std::string_view) override {
    // The span is only a view, so the bytes are copied. Assigning replaces the earlier contents,
    // which leaves just the last message after several sends.
    captured.assign(message.begin(), message.end());
    return true;
  }
  RtpsResult<void> resend_spdp_to_participant(
      std::optional<entities::ports::MonotonicInstant>, entities::ports::Duration,
      const std::shared_ptr<const rtps::builtin::data::SpdpDiscoveredParticipantData>&,
      const entities::ports::SharedMessageBytes&) override {
    return {};
  }
  RtpsResult<void> resend_sedp_heartbeat(std::optional<entities::ports::MonotonicInstant>,
                                         entities::ports::Duration, const types::GuidPrefix&,
                                         const types::EntityId&) override {
    return {};
  }
  Bytes captured;
};

}  // namespace

std::vector<GoldenBytes> creation_messages(const types::GuidPrefix& sender,
                                           const types::GuidPrefix& receiver, std::uint16_t port) {
  // The clock is declared before its override so that it is destroyed after it. Both live until
  // the function returns, which keeps the time fixed for every creator below and the bytes equal
  // from run to run.
  const common::ManualClock clock({}, std::chrono::seconds(0x6500'0000));
  const common::ScopedClockOverride fixed_time(clock);
  std::vector<GoldenBytes> out;

  const types::SequenceNumber base{0, 5};
  out.push_back({"acknack_empty", port,
                 bytes_of(must(create_acknack_message(sender, receiver, kSedpPublicationsReader,
                                                      kSedpPublicationsWriter, {}, 3, base),
                               "acknack_empty"))});
  // Number 45 lies 40 past the base of 5, beyond the first 32 bits of the set, so the bitmap needs
  // a second word.
  const types::SequenceNumber missing[] = {base + 40};
  out.push_back({"acknack_window", port,
                 bytes_of(must(create_acknack_message(sender, receiver, kSedpPublicationsReader,
                                                      kSedpPublicationsWriter, missing, 4, base),
                               "acknack_window"))});

  // The first list has a hole at 8. In the second, 300 is 299 past 1, more than the 256 numbers
  // one RTPS set can cover, so a single set cannot hold both.
  for (const auto& [name, list] :
       {std::pair<const char*, std::vector<std::int64_t>>{"gap_bitmap", {5, 6, 7, 9}},
        {"gap_two", {1, 300}}}) {
    std::vector<types::SequenceNumber> sns;
    for (auto v : list) sns.push_back(types::SequenceNumber::from_value(v));
    auto messages = must(
        create_gap_messages(sender, receiver, kSedpSubscriptionsReader, kSedpSubscriptionsWriter,
                            sns, static_cast<std::size_t>(common::max_message_size())),
        name);
    // Every message returned for a list gets the same name, so names stay unique only while each
    // list fits into one message.
    for (const auto& bytes : messages) out.push_back({name, port, bytes_of(bytes)});
  }

  // The list is deliberately unsorted and holds 3 twice; the distinct fragments are 1, 3 and 300.
  // As 1 and 300 are 299 apart, they cannot share one 256-bit window.
  std::vector<std::uint32_t> fragments{3, 3, 1, 300};
  auto nack = must(
      create_nack_frag_messages(sender, receiver, kUserReader, kUserWriter, {0, 7}, fragments, 1),
      "nack_frag");
  for (const auto& bytes : nack.messages) out.push_back({"nack_frag", port, bytes_of(bytes)});

  out.push_back(
      {"heartbeat_final_liveliness", port,
       bytes_of(must(create_heartbeat_message(sender, {receiver, kUserReader}, 2, kUserReader,
                                              kUserWriter, {0, 1}, {0, 4}, true, true),
                     "heartbeat_final_liveliness"))});

  Bytes buffer;
  const CacheChange dispose =
      user_change(sender, ChangeKind::NotAliveDisposed, 5, {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 7});
  // No sender is passed here; its prefix reaches the creator through the writer_guid that
  // user_change sets.
  must(create_data_message(dispose, receiver, kUserReader, kUserWriter, std::nullopt, true,
                           std::nullopt, buffer),
       "data_dispose");
  // The entry takes a copy, so the same buffer can serve the next creator.
  out.push_back({"data_dispose", port, buffer});

  // Number 4 is also the last number in the piggybacked heartbeat, so the announced range of 1 to
  // 4 includes this sample.
  const CacheChange alive =
      user_change(sender, ChangeKind::Alive, 4, {0x00, 0x01, 0x00, 0x00, 'z', 'o', 'r', 'v'});
  must(create_data_message(alive, receiver, kUserReader, kUserWriter,
                           PiggybackHeartbeat{6, {0, 1}, {0, 4}, false, false}, true, std::nullopt,
                           buffer),
       "data_heartbeat");
  out.push_back({"data_heartbeat", port, buffer});

  Bytes sample(20);
  // Gives the sample the same first four bytes as the payloads above; the rest stays zero.
  sample[1] = 0x01;
  // The sample is copied, not moved, because its size is still needed for the window and the
  // message below.
  const CacheChange large = user_change(sender, ChangeKind::Alive, 8, sample);
  // In fragments of 8 bytes, the 20-byte sample splits into 8, 8 and 4. Starting at fragment 2, a
  // window of two covers bytes 8 to 19 and ends with the short fragment.
  const auto window = fragment_window(sample.size(), 8, 2, 2);
  if (!window) std::exit(1);
  // The timestamp is passed explicitly and has the same seconds as the fixed clock.
  must(create_data_frag_message(large, receiver, kUserReader, kUserWriter, 2, window->count, 8,
                                static_cast<std::uint32_t>(sample.size()),
                                fragment_bytes(large, *window), std::nullopt,
                                types::RtpsTime{0x6500'0000, 0}, buffer),
       "data_frag_window");
  out.push_back({"data_frag_window", port, buffer});

  // A publication announcement pushed to one participant: an empty PL_CDR list.
  // Only its buffer pool is used; its timer service never starts.
  auto owner = entities::participant::RtpsParticipant::create(0, 0, {}, {}, {});
  CapturingSedp sedp;
  CacheChange announcement;
  // The writer's prefix is the given sender, not that of the participant created above, whose own
  // prefix would not match the other messages.
  announcement.writer_guid = {sender, kSedpPublicationsWriter};
  announcement.sequence_number = {0, 1};
  announcement.instance_handle.value[0] = 0x01;
  announcement.instance_handle.is_defined = true;
  announcement.data_payload.value = Bytes{0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  // The announcement is moved into the shared change and must not be read afterwards. The captured
  // bytes are read right after this call, so the send has to reach sedp before it returns;
  // otherwise the entry would be empty.
  must(logic::send_builtin_data_to_participant(
           sedp, *owner, std::make_shared<const CacheChange>(std::move(announcement)), receiver,
           kSedpPublicationsReader, kSedpPublicationsWriter),
       "builtin_publication");
  out.push_back({"builtin_publication", port, sedp.captured});
  // The handler is found by the owner's prefix, so this has to run while the owner still exists.
  utils::timer::TimerHandler::erase(owner->guid_prefix());
  return out;
}

}  // namespace zorvane::tools
