#pragma once

// What the TCP bridge tests share: the properties of a TCP participant, and a reliable writer
// on one bridge with a reader of its topic on another, with the payloads the reader received
// in arrival order.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/rtps_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "transport/bridge_test_support.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::rtps::dcps_bridge::bridge_testing {

// On TCP, listening on `port`, with 127.0.0.1:`peer_port` as its initial peer.
inline infrastructure::qos::DomainParticipantQos tcp_qos(std::uint16_t port,
                                                         std::uint16_t peer_port) {
  infrastructure::qos::DomainParticipantQos qos;
  qos.property.add_property("zorvane.transport", "tcp", false);
  qos.property.add_property("zorvane.transport.TCPv4.bind_port", std::to_string(port), false);
  qos.property.add_property("zorvane.initial_peers", "127.0.0.1:" + std::to_string(peer_port),
                            false);
  return qos;
}

class ReliablePair {
 public:
  // Creates both endpoints; the result is an error text when one cannot be made.
  static tl::expected<ReliablePair, std::string> create(DcpsBridge& writer_side,
                                                        DcpsBridge& reader_side,
                                                        const std::string& topic) {
    namespace infra = zorvane::infrastructure;
    ReliablePair pair;
    zorvane::builtin::topic::PublicationBuiltinTopicData publication;
    publication.endpoint_guid =
        writer_side.rtps_participant()->new_entity_guid(entities::participant::kWriterNoKeyKind);
    publication.topic_name = topic;
    publication.type_name = "TcpSample";
    publication.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    auto made_writer = writer_side.create_writer(publication, nullptr);
    if (!made_writer) return tl::unexpected("writer: " + made_writer.error().to_string());
    pair.writer_ = std::dynamic_pointer_cast<entities::writer::StatefulWriter>(*made_writer);

    zorvane::builtin::topic::SubscriptionBuiltinTopicData subscription;
    subscription.endpoint_guid =
        reader_side.rtps_participant()->new_entity_guid(entities::participant::kReaderNoKeyKind);
    subscription.set_guid(subscription.endpoint_guid);
    subscription.topic_name = topic;
    subscription.type_name = "TcpSample";
    subscription.reliability.kind = infra::qos::ReliabilityQosPolicyKind::Reliable;
    infra::qos::DataReaderQos reader_qos;
    reader_qos.reliability.kind = subscription.reliability.kind;
    auto made_reader = reader_side.create_reader(subscription, reader_qos, nullptr, nullptr);
    if (!made_reader) return tl::unexpected("reader: " + made_reader.error().to_string());
    pair.reader_ = *made_reader;
    // The reader holds its history weakly, as it would a data reader's.
    pair.cell_ = std::make_shared<entities::history::DataReaderHistoryCell>(
        std::make_unique<TakeEveryChange>());
    if (!pair.reader_->set_datareader_cache(pair.cell_)) {
      return tl::unexpected(std::string("reader history"));
    }
    pair.reader_->set_change_listener(std::make_shared<const entities::endpoint::ChangeCallback>(
        [received = pair.received_](entities::history::SharedCacheChange change) {
          const auto bytes = change->data_payload.bytes();
          std::string text(bytes.begin(), bytes.end());
          // The payload comes padded to a multiple of 4 bytes.
          while (!text.empty() && text.back() == '\0') text.pop_back();
          std::lock_guard lock(received->mutex);
          received->payloads.push_back(std::move(text));
        }));
    return pair;
  }

  bool matched() const {
    return writer_->matched_reader_guids().size() == 1 &&
           reader_->matched_writer_guids().size() == 1;
  }

  // Writes "sample 0" to "sample <count - 1>"; false when the history refuses one.
  bool write(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string text = "sample " + std::to_string(i);
      const std::vector<std::uint8_t> payload(text.begin(), text.end());
      auto change = std::make_shared<const entities::history::CacheChange>(
          writer_->new_change(entities::history::ChangeKind::Alive, payload,
                              types::InstanceHandle{}, types::RtpsTime::now()));
      if (!writer_->writer_cache()->lock()->add_change(std::move(change), *writer_)) {
        return false;
      }
    }
    return true;
  }

  std::vector<std::string> payloads() const {
    std::lock_guard lock(received_->mutex);
    return received_->payloads;
  }

  // "ok" when the first `count` payloads are the samples in order, else what differs.
  std::string check_in_order(int count) const {
    const auto got = payloads();
    if (got.size() < static_cast<std::size_t>(count)) {
      return "received " + std::to_string(got.size());
    }
    for (int i = 0; i < count; ++i) {
      const auto& text = got[static_cast<std::size_t>(i)];
      if (text != "sample " + std::to_string(i)) {
        return "out of order at " + std::to_string(i) + ": " + text + " of " +
               std::to_string(got.size());
      }
    }
    return "ok";
  }

 private:
  struct Received {
    std::mutex mutex;
    std::vector<std::string> payloads;
  };

  std::shared_ptr<entities::writer::StatefulWriter> writer_;
  std::shared_ptr<entities::reader::RtpsReader> reader_;
  std::shared_ptr<entities::history::DataReaderHistoryCell> cell_;
  std::shared_ptr<Received> received_ = std::make_shared<Received>();
};

}  // namespace zorvane::rtps::dcps_bridge::bridge_testing
