// Feeds arbitrary text to the JSON text source of QoS configuration: the first byte chooses
// the record (a policy, an entity record or a single-or-list value), the rest is its JSON
// text. Reading must end in a record or an error, within the nesting limit, without crashing or
// hanging. When the text is JSON, a buffered copy of it must read to the same record or to the
// same error; its value tree must read without crashing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "config/types/named_qos.hpp"
#include "config/types/qos_policy.hpp"
#include "config/types/read.hpp"

namespace {

using namespace zorvane::config::types;

void check(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void read_record(std::string_view text) {
  const ReadResult<T> from_text = read_json_text<T>(text);
  check(from_text || from_text.error().position.has_value());
  const auto buffered = buffer_json_text(text);
  if (!buffered) return;
  const ReadResult<T> from_buffer = read_buffered<T>(*buffered);
  check(from_buffer.has_value() == from_text.has_value());
  if (from_text) {
    check(*from_buffer == *from_text);
  } else {
    check(from_buffer.error().kind == from_text.error().kind);
    check(from_buffer.error().message == from_text.error().message);
  }
  const nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
  if (!tree.is_discarded()) (void)read_value_tree<T>(tree);
}

using Reader = void (*)(std::string_view);
constexpr Reader kReaders[] = {
    &read_record<Duration>,
    &read_record<DurabilityQosPolicy>,
    &read_record<DestinationOrderQosPolicy>,
    &read_record<OwnershipQosPolicy>,
    &read_record<LifespanReferenceQosPolicy>,
    &read_record<ReliabilityQosPolicy>,
    &read_record<HistoryQosPolicy>,
    &read_record<ResourceLimitsQosPolicy>,
    &read_record<DurabilityServiceQosPolicy>,
    &read_record<LivelinessQosPolicy>,
    &read_record<PresentationQosPolicy>,
    &read_record<TypeConsistencyEnforcementQosPolicy>,
    &read_record<DataFragQosPolicy>,
    &read_record<EntityFactoryQosPolicy>,
    &read_record<WriterDataLifecycleQosPolicy>,
    &read_record<ReaderDataLifecycleQosPolicy>,
    &read_record<DeadlineQosPolicy>,
    &read_record<LatencyBudgetQosPolicy>,
    &read_record<LifespanQosPolicy>,
    &read_record<TimeBasedFilterQosPolicy>,
    &read_record<UserDataQosPolicy>,
    &read_record<TransportPriorityQosPolicy>,
    &read_record<PartitionQosPolicy>,
    &read_record<PropertyQosPolicy>,
    &read_record<DataRepresentationQosPolicy>,
    &read_record<WriterReliabilityExtensionQosPolicy>,
    &read_record<ReaderReliabilityExtensionQosPolicy>,
    &read_record<HistoryQosPolicyKind>,
    &read_record<DomainParticipantQos>,
    &read_record<PublisherQos>,
    &read_record<SubscriberQos>,
    &read_record<TopicQos>,
    &read_record<DataWriterQos>,
    &read_record<DataReaderQos>,
    &read_record<SingleOrSeq<DomainParticipantQosNamed>>,
    &read_record<SingleOrSeq<TopicQosNamed>>,
    &read_record<SingleOrSeq<PublisherQosNamed>>,
    &read_record<SingleOrSeq<SubscriberQosNamed>>,
    &read_record<SingleOrSeq<DataWriterQosNamed>>,
    &read_record<SingleOrSeq<DataReaderQosNamed>>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  kReaders[data[0] % std::size(kReaders)](text);
  return 0;
}
