// Parses arbitrary bytes as an RTPS message with a message receiver, then checks what came
// out: entity submessages point into the message with a state of their own, payloads are slices
// of the input, every record but DATA and DATA_FRAG (whose inline QoS and padding the writer
// normalises) reads back unchanged after writing, and fragments feed a reassembly buffer.
// The one-pass walk of the user-traffic road reads the same bytes alongside: it must hand on
// the same entity submessages with the same states, a DATA viewed in place matching its record.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builtin/parameter_list/parameter_id.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/message_walk.hpp"
#include "rtps/messages/submessages/fragment_assembly_buffer.hpp"

namespace {

using namespace zorvane::rtps;
using namespace zorvane::rtps::messages;
using namespace zorvane::rtps::messages::submessages;
namespace types = zorvane::types;

void check(bool condition) {
  if (!condition) std::abort();
}

const types::GuidPrefix kOwn{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
const zorvane::common::SocketAddress kSender =
    zorvane::common::SocketAddressV4{{127, 0, 0, 1}, 7410};

bool inside(const zorvane::serialize::SharedBytes& slice,
            const zorvane::serialize::SharedBytes& whole) {
  return slice.empty() || (slice.data() >= whole.data() &&
                           slice.data() + slice.size() <= whole.data() + whole.size());
}

// The flags message creation would set for the record: Q, M exactly when the optional part is
// held; DATA's inline QoS where message creation puts it.
Submessage as_built(const Submessage& s) {
  std::uint8_t flags = static_cast<std::uint8_t>(s.header.flags & ~kEndiannessFlag);
  SubmessageBody body = s.body;
  auto set = [&](std::uint8_t flag, bool on) {
    flags = static_cast<std::uint8_t>(on ? flags | flag : flags & ~flag);
  };
  if (auto* data = std::get_if<Data>(&body)) {
    data->octets_to_inline_qos = 16;
    set(kInlineQosFlag, data->inline_qos.has_value());
  } else if (const auto* frag = std::get_if<DataFrag>(&body)) {
    set(kInlineQosFlag, frag->inline_qos.has_value());
  } else if (const auto* reply = std::get_if<InfoReply>(&body)) {
    set(kMulticastFlag, !reply->multicast_locator_list.empty());
  } else if (const auto* ip4 = std::get_if<InfoReplyIp4>(&body)) {
    set(kMulticastFlag, ip4->multicast_locator.has_value());
  }
  return Submessage::from_body(std::move(body), flags);
}

// Records the writer cannot reproduce exactly: DATA and DATA_FRAG (padding, inline QoS
// values), and an INFO_TS without a time (the writer always puts eight bytes).
bool compared(const Submessage& s) {
  if (s.get_if<Data>() != nullptr || s.get_if<DataFrag>() != nullptr) return false;
  const auto* ts = s.get_if<InfoTimestamp>();
  return ts == nullptr || ts->timestamp.has_value();
}

void check_rewrite(const RtpsMessage& message) {
  RtpsMessage copy;
  copy.version = message.version;
  copy.vendor_id = message.vendor_id;
  copy.guid_prefix = message.guid_prefix;
  for (const auto& s : message.submessages) {
    copy.submessages.push_back(as_built(s));
  }
  if (copy.wire_size() > 0x10000) return;
  auto bytes = copy.write_to_vec();
  check(bytes.has_value());
  check(bytes->size() == copy.wire_size());
  MessageReceiver again(kOwn, kSender);
  auto reread = parse_rtps_message(again, zorvane::serialize::SharedBytes(std::move(*bytes)));
  check(reread.has_value());
  const auto& read = (*reread)->submessages;
  check(read.size() == copy.submessages.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (compared(copy.submessages[i])) check(read[i] == copy.submessages[i]);
  }
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void check_same_data(const Data& record, const DataView& view) {
  check(view.reader_id == record.reader_id && view.writer_id == record.writer_id &&
        view.writer_sn == record.writer_sn && view.extra_flags == record.extra_flags &&
        view.octets_to_inline_qos == record.octets_to_inline_qos);
  check(same_bytes(view.serialized_payload, record.serialized_payload.view()));
  check(view.inline_qos.has_value() == record.inline_qos.has_value());
  if (!record.inline_qos) return;
  check(view.inline_qos->bytes().size() == record.inline_qos->consumed);
  for (const auto& parameter : record.inline_qos->parameters) {
    namespace pl = zorvane::builtin::parameter_list;
    // Unknown ids are renamed in the record; the reader looks up known ones only.
    if (parameter.pid == pl::pid(pl::ParameterId::PID_UNKNOWN) ||
        parameter.pid == pl::pid(pl::ParameterId::PID_SENTINEL)) {
      continue;
    }
    const auto found = view.inline_qos->find(parameter.pid);
    check(found.has_value());
    check(same_bytes(*found, record.inline_qos->find(parameter.pid)->value.view()));
  }
  // The fields found in the read's one walk are what a lookup finds.
  namespace pl = zorvane::builtin::parameter_list;
  const auto& fields = view.inline_qos->fields();
  for (const auto& [id, member] : InlineQosFields::kFields) {
    const auto& field = fields.*member;
    const auto looked_up = view.inline_qos->find(pl::pid(id));
    check(field.has_value() == looked_up.has_value());
    if (looked_up) check(field->data() == looked_up->data() && field->size() == looked_up->size());
  }
}

void check_walk(const zorvane::serialize::SharedBytes& input, const MessageReceiver& receiver) {
  check(read_message_head(input.view()).has_value());
  MessageWalk walk(input, kOwn, kSender);
  std::size_t i = 0;
  for (; walk.next(); ++i) {
    check(i < receiver.entity_count());
    const EntitySubmessage parsed = receiver.entity_submessage(i);
    check(walk.kind() == parsed.kind && walk.header() == *parsed.header &&
          walk.state() == *parsed.state);
    switch (parsed.kind) {
      case EntitySubmessageKind::Data:
        check_same_data(parsed.as<Data>(), walk.data());
        break;
      case EntitySubmessageKind::DataFrag:
        check(walk.as<DataFrag>() == parsed.as<DataFrag>());
        break;
      case EntitySubmessageKind::Heartbeat:
        check(walk.as<Heartbeat>() == parsed.as<Heartbeat>());
        break;
      default:
        break;
    }
  }
  check(i == receiver.entity_count());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zorvane::serialize::SharedBytes input(std::vector<std::uint8_t>(data, data + size));
  (void)is_builtin_traffic(input.view());

  MessageReceiver receiver(kOwn, kSender);
  auto parsed = parse_rtps_message(receiver, input);
  if (!parsed) return 0;
  const RtpsMessage& message = **parsed;
  check(receiver.message().get() == &message);
  check_walk(input, receiver);

  const auto entities = receiver.entity_submessages();
  check(entities.size() <= message.submessages.size());
  std::optional<FragmentAssemblyBuffer> assembly;
  for (const EntitySubmessage& entity : entities) {
    check(entity.header != nullptr && entity.body != nullptr && entity.state != nullptr);
    if (entity.kind == EntitySubmessageKind::Data) {
      check(inside(entity.as<Data>().serialized_payload, input));
    } else if (entity.kind == EntitySubmessageKind::DataFrag) {
      const DataFrag& frag = entity.as<DataFrag>();
      check(inside(frag.serialized_payload, input));
      // Reassembly allocates the claimed sample size; keep the fuzzer's runs small.
      if (!assembly && frag.sample_size <= 0x10000) {
        assembly.emplace(frag.writer_sn, frag.sample_size, frag.fragment_size);
      }
      if (assembly) (void)assembly->insert_data_frag(frag);
    }
  }
  check_rewrite(message);
  return 0;
}
