#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/submessages/submessage_header.hpp"
#include "types/entity_id.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages::submessages {

// The parameters the receive road asks of a DATA's inline QoS: the value (its declared
// length) of the first parameter of each id, none when the list has no such parameter.
struct InlineQosFields {
  using Value = std::optional<std::span<const std::uint8_t>>;
  using ParameterId = zorvane::builtin::parameter_list::ParameterId;
  Value key_hash;
  Value status_info;
  Value coherent_set;
  Value group_seq_num;
  Value group_coherent_set;

  // Each field with the id of its parameter.
  static constexpr std::pair<ParameterId, Value InlineQosFields::*> kFields[] = {
      {ParameterId::PID_KEY_HASH, &InlineQosFields::key_hash},
      {ParameterId::PID_STATUS_INFO, &InlineQosFields::status_info},
      {ParameterId::PID_COHERENT_SET, &InlineQosFields::coherent_set},
      {ParameterId::PID_GROUP_SEQ_NUM, &InlineQosFields::group_seq_num},
      {ParameterId::PID_GROUP_COHERENT_SET, &InlineQosFields::group_coherent_set}};

  // Keeps `value` when `pid` is the id of a field and is met for the first time.
  void offer(std::uint16_t pid, std::span<const std::uint8_t> value) {
    for (const auto& [id, field] : kFields) {
      if (zorvane::builtin::parameter_list::pid(id) != pid) continue;
      if (!(this->*field)) this->*field = value;
      return;
    }
  }
};

// An inline QoS list read where it stands in the received bytes: the list up to and including
// its sentinel, in the submessage's byte order. Made only by `DataView::read_from`, which
// checked that the list is well formed and found its fields in the same walk.
class InlineQosView {
 public:
  InlineQosView(std::span<const std::uint8_t> list, bool little_endian,
                const InlineQosFields& fields = {})
      : list_(list), little_endian_(little_endian), fields_(fields) {}

  // The value (its declared length) of the first parameter with wire id `pid`, pads passed
  // over; none when the list has no such parameter. Answers what `InlineQos::find` gives for
  // the record of the same list.
  std::optional<std::span<const std::uint8_t>> find(std::uint16_t pid) const;

  // What `find` answers for each id of `InlineQosFields`, without walking the list again.
  const InlineQosFields& fields() const { return fields_; }
  // For `DataView::read_from`, which fills the fields where the view holds them and then
  // ends the list at its extent.
  InlineQosFields& fields() { return fields_; }
  void end_at(std::size_t extent) { list_ = list_.first(extent); }

  std::span<const std::uint8_t> bytes() const { return list_; }
  bool little_endian() const { return little_endian_; }

 private:
  std::span<const std::uint8_t> list_;
  bool little_endian_;
  InlineQosFields fields_;
};

// The length of the inline QoS list at the start of `bytes` up to and including its
// sentinel's length field (what `InlineQos::consumed` holds), or none for a list the record's
// reader refuses: cut short, without sentinel, or with more than 100 parameters. `fields`,
// when given, takes what the walk met (unspecified for a refused list).
std::optional<std::size_t> inline_qos_extent(std::span<const std::uint8_t> bytes,
                                             bool little_endian, InlineQosFields* fields = nullptr);

// A DATA body viewed in place, for the receive road that acts on each submessage as it reads
// it: the fields of `Data` without making its record, the inline QoS and payload as spans of
// the received bytes (valid while they are).
struct DataView {
  std::uint16_t extra_flags = 0;
  std::uint16_t octets_to_inline_qos = 0;
  types::EntityId reader_id;
  types::EntityId writer_id;
  types::SequenceNumber writer_sn;
  std::optional<InlineQosView> inline_qos;
  std::span<const std::uint8_t> serialized_payload;

  // Refuses exactly the bodies `Data::read_from` refuses (false, `out` then unspecified);
  // otherwise the same fields, list and payload bytes as its record.
  static bool read_from(const SubmessageHeader& header, std::span<const std::uint8_t> body,
                        DataView& out);
};

}  // namespace zorvane::rtps::messages::submessages
