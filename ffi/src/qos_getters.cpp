// The getters of the writer and reader QoS objects' policies; each policy has one body for
// both kinds. Every out pointer is checked before any is written.

#include "cells.hpp"
#include "entry.hpp"
#include "qos_policies.hpp"

using namespace zorvane::ffi;
namespace policy = zorvane::infrastructure::qos;

namespace {

// Runs `read` on the record behind `qos_object` by way of on_cell. `CellType` has to be spelled
// out at each call because no argument determines it, while the handle and reader types are
// deduced. The readers dereference their pointers without a check of their own, so each pointer a
// reader writes must also be listed in `outputs`.
template <class CellType, class Handle, class Read>
std::int32_t get_policy(const Handle* qos_object, std::initializer_list<Required> outputs,
                        Read&& read) {
  return on_cell<CellType>(qos_object, "qos", outputs, [&](const auto& record) {
    // A reader returns nothing and so cannot refuse; once it has run, the answer is ZorvaneOk.
    read(record);
    // The braces make the lambda's deduced return type int32_t, however the constant itself is
    // declared.
    return std::int32_t{ZorvaneOk};
  });
}

// The closure is run after this function has returned, so it captures the pointers by value;
// captured by reference they would dangle. The other readers below follow the same rule.
auto read_reliability(std::int32_t* kind_out, std::int64_t* max_blocking_time_ns_out) {
  // BestEffort reads as 0 and any other kind as 1, by comparison rather than by cast, so these
  // codes do not depend on how the enum is numbered. A blocking time of 0.1 seconds comes out as
  // 100000000.
  return [=](const auto& record) {
    *kind_out = record.reliability.kind == policy::ReliabilityQosPolicyKind::BestEffort ? 0 : 1;
    *max_blocking_time_ns_out = ns_from_duration(record.reliability.max_blocking_time);
  };
}

// Keep all hides the stored depth. A record set to kind 1 with depth 5 reads back as 1 and 0,
// while kind 0 with depth 5 reads back as 0 and 5.
auto read_history(std::int32_t* kind_out, std::int32_t* depth_out) {
  return [=](const auto& record) {
    const auto& kind = record.history.kind;
    *kind_out = kind.is_keep_all() ? 1 : 0;
    *depth_out = kind.is_keep_all() ? 0 : kind.depth;
  };
}

// The kind leaves by a plain cast, so the enum's numbering is part of the C interface here:
// renumbering it would change the codes callers see. The lease is converted on its own and does
// not depend on the kind.
auto read_liveliness(std::int32_t* kind_out, std::int64_t* lease_duration_ns_out) {
  return [=](const auto& record) {
    *kind_out = static_cast<std::int32_t>(record.liveliness.kind);
    *lease_duration_ns_out = ns_from_duration(record.liveliness.lease_duration);
  };
}

// The limits are copied without conversion or checks. All three pointers have the same type, so
// passing them in another order still compiles and silently mixes up the results.
auto read_resource_limits(std::int32_t* max_samples_out, std::int32_t* max_instances_out,
                          std::int32_t* max_per_instance_out) {
  return [=](const auto& record) {
    *max_samples_out = record.resource_limits.max_samples;
    *max_instances_out = record.resource_limits.max_instances;
    *max_per_instance_out = record.resource_limits.max_samples_per_instance;
  };
}

// A kind read as its number; the kinds are numbered as their codes.
template <class Member>
auto read_kind(std::int32_t* kind_out, Member member) {
  // `member` is copied into the closure, so a temporary lambda can be passed in. The cast applies
  // no range check: the number of whatever kind the record holds is what the caller gets.
  return [=](const auto& record) { *kind_out = static_cast<std::int32_t>(member(record)); };
}

// The first entry decides; an empty list reads as `if_empty`.
auto read_data_representation(std::int32_t* kind_out, std::int32_t if_empty) {
  // Just two codes can come out besides `if_empty`: 0 for XcdrDataRepresentation and 2 for any
  // other id in front. Entries after the first have no effect on the result.
  return [=](const auto& record) {
    const auto& list = record.data_representation.value;
    // front() needs at least one entry, so the empty case must be settled first.
    if (list.empty()) {
      *kind_out = if_empty;
    } else {
      *kind_out = list.front() == policy::DataRepresentationId::XcdrDataRepresentation ? 0 : 2;
    }
  };
}

}  // namespace

extern "C" {

// Each pointer is paired with its own parameter name as text, so renaming a parameter means
// changing the string as well.
std::int32_t zorvane_datawriter_qos_get_reliability(const ZorvaneDataWriterQos* qos,
                                                    std::int32_t* kind_out,
                                                    std::int64_t* max_blocking_time_ns_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{kind_out, "kind_out"}, {max_blocking_time_ns_out, "max_blocking_time_ns_out"}},
      read_reliability(kind_out, max_blocking_time_ns_out));
}
// The reader closure takes its record as `const auto&`, which lets the body used for the writer
// work on this record type too; only the cell type differs.
std::int32_t zorvane_datareader_qos_get_reliability(const ZorvaneDataReaderQos* qos,
                                                    std::int32_t* kind_out,
                                                    std::int64_t* max_blocking_time_ns_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}, {max_blocking_time_ns_out, "max_blocking_time_ns_out"}},
      read_reliability(kind_out, max_blocking_time_ns_out));
}

// The durability setter admits codes 0 to 3, and a kind set that way reads back as the same
// number.
std::int32_t zorvane_datawriter_qos_get_durability(const ZorvaneDataWriterQos* qos,
                                                   std::int32_t* kind_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.durability.kind; }));
}
// The selector lambda is generic as well, so it needs only a `durability.kind` field in the
// record.
std::int32_t zorvane_datareader_qos_get_durability(const ZorvaneDataReaderQos* qos,
                                                   std::int32_t* kind_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.durability.kind; }));
}

// For keep last the depth is given exactly as stored. The setter does not limit it, so a caller
// should not assume that it is positive.
std::int32_t zorvane_datawriter_qos_get_history(const ZorvaneDataWriterQos* qos,
                                                std::int32_t* kind_out, std::int32_t* depth_out) {
  return get_policy<DataWriterQosCell>(qos, {{kind_out, "kind_out"}, {depth_out, "depth_out"}},
                                       read_history(kind_out, depth_out));
}
std::int32_t zorvane_datareader_qos_get_history(const ZorvaneDataReaderQos* qos,
                                                std::int32_t* kind_out, std::int32_t* depth_out) {
  return get_policy<DataReaderQosCell>(qos, {{kind_out, "kind_out"}, {depth_out, "depth_out"}},
                                       read_history(kind_out, depth_out));
}

// Reads back 0 or 1 for a kind set through the ownership setter, which refuses other codes.
std::int32_t zorvane_datawriter_qos_get_ownership(const ZorvaneDataWriterQos* qos,
                                                  std::int32_t* kind_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.ownership.kind; }));
}
std::int32_t zorvane_datareader_qos_get_ownership(const ZorvaneDataReaderQos* qos,
                                                  std::int32_t* kind_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.ownership.kind; }));
}

// The number comes straight from the enum, with the setter's codes 0 and 1 as its counterpart.
std::int32_t zorvane_datawriter_qos_get_destination_order(const ZorvaneDataWriterQos* qos,
                                                          std::int32_t* kind_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.destination_order.kind; }));
}
std::int32_t zorvane_datareader_qos_get_destination_order(const ZorvaneDataReaderQos* qos,
                                                          std::int32_t* kind_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.destination_order.kind; }));
}

// A lease of 1.5 seconds reads as 1500000000. An infinite one reads as INT64_MAX, so callers
// should test for that value before adding to it.
std::int32_t zorvane_datawriter_qos_get_liveliness(const ZorvaneDataWriterQos* qos,
                                                   std::int32_t* kind_out,
                                                   std::int64_t* lease_duration_ns_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{kind_out, "kind_out"}, {lease_duration_ns_out, "lease_duration_ns_out"}},
      read_liveliness(kind_out, lease_duration_ns_out));
}
// Both outputs are written by one closure, so a successful call fills in the kind and the lease
// together.
std::int32_t zorvane_datareader_qos_get_liveliness(const ZorvaneDataReaderQos* qos,
                                                   std::int32_t* kind_out,
                                                   std::int64_t* lease_duration_ns_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}, {lease_duration_ns_out, "lease_duration_ns_out"}},
      read_liveliness(kind_out, lease_duration_ns_out));
}

// The same three pointers appear twice, once with their names and once for the reader; keep the
// two lists in step when adding or reordering a limit.
std::int32_t zorvane_datawriter_qos_get_resource_limits(const ZorvaneDataWriterQos* qos,
                                                        std::int32_t* max_samples_out,
                                                        std::int32_t* max_instances_out,
                                                        std::int32_t* max_per_instance_out) {
  return get_policy<DataWriterQosCell>(
      qos,
      {{max_samples_out, "max_samples_out"},
       {max_instances_out, "max_instances_out"},
       {max_per_instance_out, "max_per_instance_out"}},
      read_resource_limits(max_samples_out, max_instances_out, max_per_instance_out));
}
std::int32_t zorvane_datareader_qos_get_resource_limits(const ZorvaneDataReaderQos* qos,
                                                        std::int32_t* max_samples_out,
                                                        std::int32_t* max_instances_out,
                                                        std::int32_t* max_per_instance_out) {
  return get_policy<DataReaderQosCell>(
      qos,
      {{max_samples_out, "max_samples_out"},
       {max_instances_out, "max_instances_out"},
       {max_per_instance_out, "max_per_instance_out"}},
      read_resource_limits(max_samples_out, max_instances_out, max_per_instance_out));
}

// Values at the ends do not come back as they were set: a period set to -1 reads as 0, and one set
// to 3000000000000000000 reads as INT64_MAX.
std::int32_t zorvane_datawriter_qos_get_deadline(const ZorvaneDataWriterQos* qos,
                                                 std::int64_t* period_ns_out) {
  return get_policy<DataWriterQosCell>(qos, {{period_ns_out, "period_ns_out"}}, [=](const auto& r) {
    *period_ns_out = ns_from_duration(r.deadline.period);
  });
}
// The closure is written in place because one assignment is all it does; the pointer is still
// listed as required, since that assignment does not test it.
std::int32_t zorvane_datareader_qos_get_deadline(const ZorvaneDataReaderQos* qos,
                                                 std::int64_t* period_ns_out) {
  return get_policy<DataReaderQosCell>(qos, {{period_ns_out, "period_ns_out"}}, [=](const auto& r) {
    *period_ns_out = ns_from_duration(r.deadline.period);
  });
}

// A budget of zero and one that was set to a negative number both read as 0, so the two cannot be
// told apart here.
std::int32_t zorvane_datawriter_qos_get_latency_budget(const ZorvaneDataWriterQos* qos,
                                                       std::int64_t* duration_ns_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{duration_ns_out, "duration_ns_out"}},
      [=](const auto& r) { *duration_ns_out = ns_from_duration(r.latency_budget.duration); });
}
std::int32_t zorvane_datareader_qos_get_latency_budget(const ZorvaneDataReaderQos* qos,
                                                       std::int64_t* duration_ns_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{duration_ns_out, "duration_ns_out"}},
      [=](const auto& r) { *duration_ns_out = ns_from_duration(r.latency_budget.duration); });
}

// Exported for the writer only; the reader's export that concerns lifespan gives a reference kind
// instead of a duration.
std::int32_t zorvane_datawriter_qos_get_lifespan(const ZorvaneDataWriterQos* qos,
                                                 std::int64_t* duration_ns_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{duration_ns_out, "duration_ns_out"}},
      [=](const auto& r) { *duration_ns_out = ns_from_duration(r.lifespan.duration); });
}

// An empty list reads as 0 here but as 2 for the reader below, so the two calls must keep their
// different second arguments.
std::int32_t zorvane_datawriter_qos_get_data_representation(const ZorvaneDataWriterQos* qos,
                                                            std::int32_t* kind_out) {
  return get_policy<DataWriterQosCell>(qos, {{kind_out, "kind_out"}},
                                       read_data_representation(kind_out, 0));
}
// Code 2 may therefore mean an empty list as well as an entry other than XcdrDataRepresentation.
std::int32_t zorvane_datareader_qos_get_data_representation(const ZorvaneDataReaderQos* qos,
                                                            std::int32_t* kind_out) {
  return get_policy<DataReaderQosCell>(qos, {{kind_out, "kind_out"}},
                                       read_data_representation(kind_out, 2));
}

std::int32_t zorvane_datawriter_qos_get_ownership_strength(const ZorvaneDataWriterQos* qos,
                                                           std::int32_t* value_out) {
  return get_policy<DataWriterQosCell>(qos, {{value_out, "value_out"}}, [=](const auto& r) {
    *value_out = r.ownership_strength.value;
  });
}
std::int32_t zorvane_datawriter_qos_get_transport_priority(const ZorvaneDataWriterQos* qos,
                                                           std::int32_t* value_out) {
  return get_policy<DataWriterQosCell>(qos, {{value_out, "value_out"}}, [=](const auto& r) {
    *value_out = r.transport_priority.value;
  });
}
// Gives the size held in the record, which the setter stores without adjusting it.
std::int32_t zorvane_datawriter_qos_get_data_frag(const ZorvaneDataWriterQos* qos,
                                                  std::int32_t* value_out) {
  return get_policy<DataWriterQosCell>(qos, {{value_out, "value_out"}},
                                       [=](const auto& r) { *value_out = r.data_frag.max_size; });
}
// The flag is normalised to 1 or 0, so a setter call with 7 reads back as 1.
std::int32_t zorvane_datawriter_qos_get_writer_data_lifecycle(const ZorvaneDataWriterQos* qos,
                                                              std::uint8_t* autodispose_out) {
  return get_policy<DataWriterQosCell>(
      qos, {{autodispose_out, "autodispose_out"}}, [=](const auto& r) {
        *autodispose_out = r.writer_data_lifecycle.autodispose_unregistered_instances ? 1 : 0;
      });
}

// Zero is also what a separation set to a negative number reads back as.
std::int32_t zorvane_datareader_qos_get_time_based_filter(const ZorvaneDataReaderQos* qos,
                                                          std::int64_t* min_separation_ns_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{min_separation_ns_out, "min_separation_ns_out"}}, [=](const auto& r) {
        *min_separation_ns_out = ns_from_duration(r.time_based_filter.minimum_separation);
      });
}
// The delays are converted separately, so one may read as INT64_MAX while the other is finite.
std::int32_t zorvane_datareader_qos_get_reader_data_lifecycle(
    const ZorvaneDataReaderQos* qos, std::int64_t* autopurge_nowriter_ns_out,
    std::int64_t* autopurge_disposed_ns_out) {
  return get_policy<DataReaderQosCell>(
      qos,
      {{autopurge_nowriter_ns_out, "autopurge_nowriter_ns_out"},
       {autopurge_disposed_ns_out, "autopurge_disposed_ns_out"}},
      [=](const auto& r) {
        *autopurge_nowriter_ns_out =
            ns_from_duration(r.reader_data_lifecycle.autopurge_nowriter_samples_delay);
        *autopurge_disposed_ns_out =
            ns_from_duration(r.reader_data_lifecycle.autopurge_disposed_samples_delay);
      });
}
// Only the reader has this kind; its setter admits codes 0 and 1.
std::int32_t zorvane_datareader_qos_get_lifespan_reference(const ZorvaneDataReaderQos* qos,
                                                           std::int32_t* kind_out) {
  return get_policy<DataReaderQosCell>(
      qos, {{kind_out, "kind_out"}},
      read_kind(kind_out, [](const auto& record) { return record.lifespan_reference.kind; }));
}

}  // extern "C"
