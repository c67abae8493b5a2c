#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/child_process.hpp"
#include "publication/writer_test_support.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::entities::history::ChangeKind;
using testing::keyed_square;
using testing::newest_change;
using testing::WriterScene;
using types::InstanceHandle;
namespace qos = infrastructure::qos;

enum class Before { None, Registered, Unregistered, Disposed };
// WriteTyped writes the sample as dynamic data, whose instance is found by its key's hash.
enum class Op { Write, WriteTyped, Register, Unregister, Dispose };

// What an operation sent: the kind of the change it added, or nothing.
struct Sent {
  std::optional<ChangeKind> kind;
  std::vector<std::uint8_t> payload;
};

Sent sent_since(const DataWriter& writer, std::uint32_t last_number) {
  auto change = newest_change(writer);
  if (!change || change->sequence_number.low <= last_number) return {};
  const auto bytes = change->data_payload.bytes();
  return {change->kind, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::uint32_t newest_number(const DataWriter& writer) {
  auto change = newest_change(writer);
  return change ? change->sequence_number.low : 0;
}

infrastructure::DdsResult<void> run_op(DataWriter& writer, Op op, std::int32_t id) {
  const auto sample = keyed_square(id, 3);
  switch (op) {
    case Op::Write:
      return writer.write(sample);
    case Op::WriteTyped: {
      const auto& support = dynamic_cast<const xtypes::DynamicTypeSupport&>(*writer.type_support());
      auto data = support.deserialize_data(sample);
      if (!data) return tl::unexpected(data.error());
      return writer.write(*data, types::HANDLE_NIL);
    }
    case Op::Register:
      return writer.register_instance(sample).map([](const InstanceHandle&) {});
    case Op::Unregister:
      return writer.unregister_instance(sample);
    case Op::Dispose:
      return writer.dispose(sample);
  }
  return {};
}

// The key-only payload of an instance: the XCDR1 header and its key (a 4-byte one), then zero
// words up to 20 bytes, beyond the size of a key hash.
std::vector<std::uint8_t> xcdr1_key_payload(const DataWriter& writer,
                                            const InstanceHandle& handle) {
  std::vector<std::uint8_t> bytes{0, 0, 0, 0};
  auto key = writer.get_key_value(handle);
  if (key) bytes.insert(bytes.end(), key->begin(), key->end());
  bytes.resize(20, 0);
  return bytes;
}

std::string instance_table() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  // Unregistering only lets go of an instance: the autodispose rows come last.
  qos::DataWriterQos keeping;
  keeping.writer_data_lifecycle.autodispose_unregistered_instances = false;
  auto writer = scene.keyed_writer(keeping).value();
  using S = WriterInstanceState;
  const struct {
    Before before;
    Op op;
    std::optional<DdsError::Kind> refused;
    std::optional<ChangeKind> sent;
    std::optional<S> after;
  } rows[] = {
      {Before::None, Op::Write, {}, ChangeKind::Alive, S::Registered},
      {Before::Registered, Op::Write, {}, ChangeKind::Alive, S::Registered},
      // A write registers an instance again, so its next dispose or unregister is sent.
      {Before::Unregistered, Op::Write, {}, ChangeKind::Alive, S::Registered},
      {Before::Disposed, Op::Write, {}, ChangeKind::Alive, S::Registered},
      {Before::None, Op::WriteTyped, {}, ChangeKind::Alive, S::Registered},
      {Before::Registered, Op::WriteTyped, {}, ChangeKind::Alive, S::Registered},
      {Before::Unregistered, Op::WriteTyped, {}, ChangeKind::Alive, S::Registered},
      {Before::Disposed, Op::WriteTyped, {}, ChangeKind::Alive, S::Registered},
      {Before::None, Op::Register, {}, {}, S::Registered},
      {Before::Registered, Op::Register, {}, {}, S::Registered},
      {Before::Unregistered, Op::Register, {}, {}, S::Registered},
      {Before::Disposed, Op::Register, {}, {}, S::Registered},
      {Before::None, Op::Unregister, DdsError::Kind::BadParameter, {}, {}},
      {Before::Registered, Op::Unregister, {}, ChangeKind::NotAliveUnregistered, S::Unregistered},
      {Before::Unregistered, Op::Unregister, DdsError::Kind::BadParameter, {}, S::Unregistered},
      // Its writer may still let go of a disposed instance.
      {Before::Disposed, Op::Unregister, {}, ChangeKind::NotAliveUnregistered, S::Unregistered},
      {Before::None, Op::Dispose, DdsError::Kind::BadParameter, {}, {}},
      {Before::Registered, Op::Dispose, {}, ChangeKind::NotAliveDisposed, S::Disposed},
      {Before::Unregistered, Op::Dispose, {}, ChangeKind::NotAliveDisposed, S::Disposed},
      {Before::Disposed, Op::Dispose, {}, {}, S::Disposed},
  };
  std::int32_t id = 100;
  for (const auto& row : rows) {
    ++id;
    const std::string where = fmt::format("row of key {}", id);
    const auto handle = writer->register_instance(keyed_square(id));
    ZORVANE_REQUIRE_FOR(handle && !handle->is_nil(), where);
    if (row.before == Before::None) {
      // A key the writer never saw: the same handle is not recorded on another writer.
      auto fresh = scene.keyed_writer(keeping).value();
      ZORVANE_REQUIRE(fresh->lookup_instance(keyed_square(id)).value().is_nil());
      const std::uint32_t last = newest_number(*fresh);
      auto done = run_op(*fresh, row.op, id);
      ZORVANE_REQUIRE_FOR(row.refused ? fails_with(done, *row.refused) : done.has_value(), where);
      ZORVANE_REQUIRE_FOR(sent_since(*fresh, last).kind == row.sent, where);
      ZORVANE_REQUIRE_FOR(fresh->instance_state(*handle) == row.after, where);
      ZORVANE_REQUIRE(scene.group->delete_datawriter(fresh));
      continue;
    }
    if (row.before == Before::Unregistered)
      ZORVANE_REQUIRE(writer->unregister_instance_by_handle(*handle));
    if (row.before == Before::Disposed) ZORVANE_REQUIRE(writer->dispose_by_handle(*handle));
    const std::uint32_t last = newest_number(*writer);
    auto done = run_op(*writer, row.op, id);
    ZORVANE_REQUIRE_FOR(row.refused ? fails_with(done, *row.refused) : done.has_value(), where);
    const Sent sent = sent_since(*writer, last);
    ZORVANE_REQUIRE_FOR(sent.kind == row.sent, where);
    ZORVANE_REQUIRE_FOR(writer->instance_state(*handle) == row.after, where);
    if (sent.kind && *sent.kind != ChangeKind::Alive) {
      ZORVANE_REQUIRE_FOR(sent.payload == xcdr1_key_payload(*writer, *handle), where);
      ZORVANE_REQUIRE_FOR(newest_change(*writer)->instance_handle == *handle, where);
    }
    // The key stays readable in every state.
    ZORVANE_REQUIRE(writer->lookup_instance(keyed_square(id)).value() == *handle);
  }

  // A typed write names its instance's handle or none, for a recorded instance as for a new one.
  InstanceHandle other = writer->lookup_instance(keyed_square(101)).value();
  other.value[15] ^= 0xff;
  const auto& support = dynamic_cast<const xtypes::DynamicTypeSupport&>(*writer->type_support());
  for (const std::int32_t key : {101, 999}) {
    const std::uint32_t last = newest_number(*writer);
    const auto data = support.deserialize_data(keyed_square(key)).value();
    ZORVANE_REQUIRE(fails_with(writer->write(data, other), DdsError::Kind::PreconditionNotMet));
    ZORVANE_REQUIRE(newest_number(*writer) == last);
  }

  // A write after a dispose makes the next dispose go out again.
  ZORVANE_REQUIRE(writer->write(keyed_square(1)));
  for (int round = 0; round < 2; ++round) {
    const std::uint32_t last = newest_number(*writer);
    ZORVANE_REQUIRE(writer->dispose(keyed_square(1)));
    ZORVANE_REQUIRE(sent_since(*writer, last).kind == ChangeKind::NotAliveDisposed);
    ZORVANE_REQUIRE(writer->write(keyed_square(1)));
  }

  // Autodispose turns an unregister into dispose-and-unregister; the record is unregistered.
  qos::DataWriterQos autodispose;
  autodispose.writer_data_lifecycle.autodispose_unregistered_instances = true;
  auto disposing = scene.keyed_writer(autodispose).value();
  const auto handle = disposing->register_instance(keyed_square(5)).value();
  ZORVANE_REQUIRE(disposing->unregister_instance(keyed_square(5), handle));
  ZORVANE_REQUIRE(newest_change(*disposing)->kind == ChangeKind::NotAliveDisposedUnregistered);
  ZORVANE_REQUIRE(disposing->instance_state(handle) == WriterInstanceState::Unregistered);
  return "ok";
}

// Typed writes in runs of one instance and across instances: each change names its own
// instance, and a write of an instance let go registers it again, the one written last too.
std::string typed_write_runs() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto writer = scene.keyed_writer().value();
  const auto& support = dynamic_cast<const xtypes::DynamicTypeSupport&>(*writer->type_support());
  const auto write = [&](std::int32_t key) {
    return writer->write(support.deserialize_data(keyed_square(key)).value(), types::HANDLE_NIL);
  };
  ZORVANE_REQUIRE(write(1));
  ZORVANE_REQUIRE(write(2));
  const InstanceHandle handles[] = {writer->lookup_instance(keyed_square(1)).value(),
                                    writer->lookup_instance(keyed_square(2)).value()};
  ZORVANE_REQUIRE(!handles[0].is_nil() && !handles[1].is_nil() && handles[0] != handles[1]);
  for (const std::int32_t key : {1, 1, 2, 1, 2, 2}) {
    ZORVANE_REQUIRE(write(key));
    ZORVANE_REQUIRE_FOR(newest_change(*writer)->instance_handle == handles[key - 1],
                        fmt::format("write of key {}", key));
  }
  // Each instance is unregistered, then disposed, and written again after each; the first of
  // key 2 and every second step let go of the instance written last, whose next write must not
  // take it for registered still.
  const struct {
    std::int32_t key;
    bool dispose;
  } steps[] = {{2, false}, {2, true}, {1, false}, {1, true}};
  for (const auto& [key, dispose] : steps) {
    const InstanceHandle& handle = handles[key - 1];
    if (dispose) {
      ZORVANE_REQUIRE(writer->dispose_by_handle(handle));
      ZORVANE_REQUIRE(writer->instance_state(handle) == WriterInstanceState::Disposed);
    } else {
      ZORVANE_REQUIRE(writer->unregister_instance_by_handle(handle));
      ZORVANE_REQUIRE(writer->instance_state(handle) == WriterInstanceState::Unregistered);
    }
    ZORVANE_REQUIRE(write(key));
    ZORVANE_REQUIRE_FOR(writer->instance_state(handle) == WriterInstanceState::Registered,
                        fmt::format("write of key {}", key));
    ZORVANE_REQUIRE(newest_change(*writer)->instance_handle == handle);
  }
  return "ok";
}

TEST(DataWriterInstances, TypedWritesFindTheirOwnInstance) {
  testing::run_writer_body(typed_write_runs);
}

TEST(DataWriterInstances, OperationByStateSendsTheKindItShould) {
  testing::run_writer_body(instance_table);
}

std::string instance_refusals() {
  WriterScene scene;
  ZORVANE_REQUIRE(scene.ready());
  auto writer = scene.keyed_writer().value();
  const auto handle = writer->register_instance(keyed_square(1)).value();
  ZORVANE_REQUIRE(writer->register_instance(keyed_square(1)).value() == handle);
  ZORVANE_REQUIRE(writer->get_key_value(handle).value().size() == 4);
  InstanceHandle other = handle;
  other.value[15] ^= 0xff;

  // A handle that is not the key's; the nil handle and handles without record by handle.
  const std::uint32_t last = newest_number(*writer);
  ZORVANE_REQUIRE(
      fails_with(writer->dispose(keyed_square(1), other), DdsError::Kind::PreconditionNotMet));
  ZORVANE_REQUIRE(fails_with(writer->unregister_instance(keyed_square(1), other),
                             DdsError::Kind::PreconditionNotMet));
  const std::function<infrastructure::DdsResult<void>(const InstanceHandle&)> by_handle[] = {
      [&](const InstanceHandle& h) { return writer->dispose_by_handle(h); },
      [&](const InstanceHandle& h) { return writer->unregister_instance_by_handle(h); },
      [&](const InstanceHandle& h) { return writer->get_key_value(h).map([](const auto&) {}); },
  };
  for (const auto& call : by_handle) {
    ZORVANE_REQUIRE(fails_with(call(types::HANDLE_NIL), DdsError::Kind::BadParameter));
    ZORVANE_REQUIRE(fails_with(call(other), DdsError::Kind::BadParameter));
  }
  ZORVANE_REQUIRE(newest_number(*writer) == last);
  ZORVANE_REQUIRE(writer->instance_state(handle) == WriterInstanceState::Registered);

  // The instance limit refuses a new instance and records nothing of it.
  qos::DataWriterQos one;
  one.resource_limits.max_instances = 1;
  auto limited = scene.keyed_writer(one).value();
  ZORVANE_REQUIRE(limited->register_instance(keyed_square(1)));
  ZORVANE_REQUIRE(
      fails_with(limited->register_instance(keyed_square(2)), DdsError::Kind::OutOfResources));
  ZORVANE_REQUIRE(limited->lookup_instance(keyed_square(2)).value().is_nil());

  // A dispose or unregister that cannot be sent leaves the instance as it was: the second
  // dispose is tried again instead of passing as already done.
  qos::DataWriterQos xml;
  xml.data_representation.value = {qos::DataRepresentationId::XmlDataRepresentation};
  auto unsendable = scene.keyed_writer(xml).value();
  // An XCDR1 sample is no sample of this writer's: the instance is registered without one.
  ZORVANE_REQUIRE(fails_with(unsendable->write(keyed_square(9)), DdsError::Kind::BadParameter));
  const auto nine = unsendable->register_instance(keyed_square(9)).value();
  const auto no_representation =
      DdsError::error("No supported DataRepresentationId found in QoS policy");
  const auto refused_for_representation = [&](const infrastructure::DdsResult<void>& done) {
    return !done && done.error() == no_representation;
  };
  for (int round = 0; round < 2; ++round) {
    ZORVANE_REQUIRE(refused_for_representation(unsendable->dispose(keyed_square(9))));
  }
  ZORVANE_REQUIRE(refused_for_representation(unsendable->unregister_instance(keyed_square(9))));
  ZORVANE_REQUIRE(unsendable->instance_state(nine) == WriterInstanceState::Registered);
  ZORVANE_REQUIRE(!newest_change(*unsendable));

  // XCDR2 key payloads of the final type: 00 06 00 00 and the key.
  qos::DataWriterQos xcdr2;
  xcdr2.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation};
  auto second = scene.keyed_writer(xcdr2).value();
  const auto seven = second->register_instance(keyed_square(7)).value();
  ZORVANE_REQUIRE(second->dispose_by_handle(seven));
  std::vector<std::uint8_t> expected{0x00, 0x06, 0x00, 0x00};
  const auto key = second->get_key_value(seven).value();
  expected.insert(expected.end(), key.begin(), key.end());
  const auto payload = newest_change(*second)->data_payload.bytes();
  ZORVANE_REQUIRE(std::vector<std::uint8_t>(payload.begin(), payload.end()) == expected);

  // Keyless samples and empty data have no instance: nothing recorded, nothing sent.
  auto& keyless = *scene.writer;
  const std::vector<std::uint8_t> plain{0, 1, 0, 0};
  const std::uint32_t keyless_last = newest_number(keyless);
  ZORVANE_REQUIRE(keyless.register_instance(plain).value().is_nil());
  ZORVANE_REQUIRE(keyless.dispose(plain));
  ZORVANE_REQUIRE(keyless.unregister_instance(plain));
  ZORVANE_REQUIRE(keyless.lookup_instance(plain).value().is_nil());
  ZORVANE_REQUIRE(writer->register_instance({}).value().is_nil());
  ZORVANE_REQUIRE(writer->dispose({}));
  ZORVANE_REQUIRE(newest_number(keyless) == keyless_last);

  // A writer that is not enabled refuses; a deleted one still answers lookups and keys.
  qos::PublisherQos holding;
  holding.entity_factory.autoenable_created_entities = false;
  auto disabled_group = scene.publisher(holding).value();
  auto disabled = testing::make_writer(*disabled_group, scene.keyed_topic).value();
  ZORVANE_REQUIRE(
      fails_with(disabled->register_instance(keyed_square(1)), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(
      fails_with(disabled->dispose_by_handle(types::HANDLE_NIL), DdsError::Kind::NotEnabled));
  ZORVANE_REQUIRE(disabled->lookup_instance(keyed_square(1)).value().is_nil());
  ZORVANE_REQUIRE(scene.group->delete_datawriter(writer));
  ZORVANE_REQUIRE(writer->lookup_instance(keyed_square(1)).value() == handle);
  ZORVANE_REQUIRE(writer->get_key_value(handle));
  ZORVANE_REQUIRE(fails_with(writer->dispose(keyed_square(1)), DdsError::Kind::AlreadyDeleted));
  return "ok";
}

TEST(DataWriterInstances, RefusalsLimitsAndKeyPayloads) {
  testing::run_writer_body(instance_refusals);
}

}  // namespace
}  // namespace zorvane::dcps::publication
