#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "rtps/builtin/spdp/spdp_builtin_participant_reader.hpp"
#include "rtps/builtin/spdp/spdp_builtin_participant_writer.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "types/entity_id.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::builtin {

// The reliable builtin writers and their readers.
inline constexpr types::EntityId kSedpPublicationsWriterId{{0x00, 0x00, 0x03}, {0xc2}};
inline constexpr types::EntityId kSedpPublicationsReaderId{{0x00, 0x00, 0x03}, {0xc7}};
inline constexpr types::EntityId kSedpSubscriptionsWriterId{{0x00, 0x00, 0x04}, {0xc2}};
inline constexpr types::EntityId kSedpSubscriptionsReaderId{{0x00, 0x00, 0x04}, {0xc7}};
inline constexpr types::EntityId kSedpTopicsWriterId{{0x00, 0x00, 0x02}, {0xc2}};
inline constexpr types::EntityId kSedpTopicsReaderId{{0x00, 0x00, 0x02}, {0xc7}};
inline constexpr types::EntityId kParticipantMessageWriterId{{0x00, 0x02, 0x00}, {0xc2}};
inline constexpr types::EntityId kParticipantMessageReaderId{{0x00, 0x02, 0x00}, {0xc7}};
inline constexpr types::EntityId kTypeLookupRequestWriterId{{0x00, 0x03, 0x00}, {0xc3}};
inline constexpr types::EntityId kTypeLookupRequestReaderId{{0x00, 0x03, 0x00}, {0xc4}};
inline constexpr types::EntityId kTypeLookupReplyWriterId{{0x00, 0x03, 0x01}, {0xc3}};
inline constexpr types::EntityId kTypeLookupReplyReaderId{{0x00, 0x03, 0x01}, {0xc4}};

// One reliable builtin writer with the reader of the same topic.
struct BuiltinPair {
  std::shared_ptr<entities::writer::StatefulWriter> writer;
  std::shared_ptr<entities::reader::StatefulReader> reader;
};

// The fourteen builtin endpoints of one participant, created together with it and never
// replaced: the SPDP announcer and detector, then six reliable pairs (SEDP publications,
// subscriptions and topics, participant messages, type-lookup requests and replies).
//
// Fixed after creation, so it is read without locks from any thread; each endpoint locks its
// own state. No endpoint is put into the participant's reader or writer store.
class BuiltinEndpoints {
 public:
  // Index into `pairs()`, in the order of the participant's builtin pairs 1-6.
  enum Pair : std::size_t {
    kSedpPublications,
    kSedpSubscriptions,
    kSedpTopics,
    kParticipantMessages,
    kTypeLookupRequests,
    kTypeLookupReplies,
    kPairCount,
  };

  // Every endpoint fresh, each GUID the participant's prefix with its endpoint's entity id.
  // The six reliable writers get `services`, the participant's, held weakly (empty: none).
  explicit BuiltinEndpoints(const types::Guid& participant,
                            std::weak_ptr<entities::writer::WriterHistoryOwner> services = {});

  const std::shared_ptr<spdp::SPDPBuiltinParticipantWriter>& spdp_writer() const {
    return spdp_writer_;
  }
  const std::shared_ptr<spdp::SPDPBuiltinParticipantReader>& spdp_reader() const {
    return spdp_reader_;
  }
  const std::array<BuiltinPair, kPairCount>& pairs() const { return pairs_; }
  const BuiltinPair& pair(Pair which) const { return pairs_[which]; }

  // The local pair that serves the remote builtin writer `writer_id`, when the participant's
  // own builtin endpoint set (`own_builtin_endpoints`, from its SPDP data) has the pair's
  // reader bit; none for any other id, the SPDP writer's and reader ids included. The
  // participant's lookup passes its own set, as this record does not know the participant.
  std::optional<BuiltinPair> builtin_endpoint_pair(const types::EntityId& writer_id,
                                                   std::uint32_t own_builtin_endpoints) const;

 private:
  std::shared_ptr<spdp::SPDPBuiltinParticipantWriter> spdp_writer_;
  std::shared_ptr<spdp::SPDPBuiltinParticipantReader> spdp_reader_;
  std::array<BuiltinPair, kPairCount> pairs_;
};

}  // namespace zorvane::rtps::builtin
