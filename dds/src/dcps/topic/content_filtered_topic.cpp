#include "dcps/topic/content_filtered_topic.hpp"

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "dcps/topic/content_filter_plan.hpp"
#include "dcps/topic/raw_type_support.hpp"
#include "dcps/topic/sql/parser.hpp"
#include "dcps/topic/topic.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/dynamic_type_support.hpp"

namespace zorvane::dcps::topic {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;

namespace {

// Every parameter the condition of `parsed` names must be in a list of `count`.
DdsResult<void> check_parameters(const sql::SqlExpression& parsed, std::size_t count) {
  const sql::SqlCondition* condition = parsed.condition();
  if (condition == nullptr) return {};
  if (auto checked = sql::check_expression_parameters(*condition, count); !checked) {
    return fail_with(std::move(checked.error()));
  }
  return {};
}

// The expression parsed in the filter form and checked against its parameters.
DdsResult<std::shared_ptr<const ContentFilterSnapshot>> make_snapshot(
    std::string expression, std::vector<std::string> parameters) {
  auto parsed = sql::parse_sql_expression(expression, false);
  if (!parsed) return fail_with(std::move(parsed.error()));
  if (auto checked = check_parameters(*parsed, parameters.size()); !checked) {
    return tl::unexpected(checked.error());
  }
  return std::make_shared<const ContentFilterSnapshot>(std::move(expression), std::move(*parsed),
                                                       std::move(parameters));
}

}  // namespace

ContentFilterSnapshot::ContentFilterSnapshot(std::string expression, sql::SqlExpression parsed,
                                             std::vector<std::string> parameters)
    : expression(std::move(expression)),
      parsed(std::move(parsed)),
      parameters(std::move(parameters)) {}

ContentFilterSnapshot::~ContentFilterSnapshot() = default;

const ContentFilterPlan* ContentFilterSnapshot::plan_for(
    const std::shared_ptr<const xtypes::TypeSupport>& support) const {
  std::call_once(plan_once_, [&] {
    if (!support) return;
    if (auto plan = ContentFilterPlan::make(*this, support)) {
      plan_ = std::make_unique<const ContentFilterPlan>(std::move(*plan));
    }
  });
  return plan_ && plan_->support() == support ? plan_.get() : nullptr;
}

DdsResult<std::shared_ptr<ContentFilteredTopic>> ContentFilteredTopic::create(
    ContentFilteredTopicAttributes attributes) {
  if (!attributes.related_topic) return fail(DdsError::Kind::BadParameter);
  auto filter = make_snapshot(std::move(attributes.filter_expression),
                              std::move(attributes.expression_parameters));
  if (!filter) return tl::unexpected(filter.error());
  return std::shared_ptr<ContentFilteredTopic>(
      new ContentFilteredTopic(attributes, std::move(*filter)));
}

ContentFilteredTopic::ContentFilteredTopic(ContentFilteredTopicAttributes& attributes,
                                           std::shared_ptr<const ContentFilterSnapshot> filter)
    : guid_(types::Guid::from_instance_handle(attributes.handle)),
      name_(std::move(attributes.name)),
      type_name_(attributes.related_topic->get_type_name()),
      related_topic_(attributes.related_topic),
      related_topic_handle_(attributes.related_topic->instance_handle()),
      link_(std::move(attributes.link)),
      participant_(std::move(attributes.participant)),
      filter_(std::move(filter)) {}

void ContentFilteredTopic::store_filter(std::shared_ptr<const ContentFilterSnapshot> filter) {
  std::unique_lock lock(filter_lock_);
  filter_.swap(filter);
  lock.unlock();
}

DdsResult<void> ContentFilteredTopic::check_deleted() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return {};
}

types::InstanceHandle ContentFilteredTopic::instance_handle() const {
  return types::InstanceHandle::from_guid(guid_);
}

DdsResult<std::shared_ptr<const ContentFilterSnapshot>> ContentFilteredTopic::filter_snapshot()
    const {
  return check_deleted().map([&] { return current_filter(); });
}

DdsResult<std::string> ContentFilteredTopic::get_filter_expression() const {
  return filter_snapshot().map([](const auto& filter) { return filter->expression; });
}

DdsResult<std::vector<std::string>> ContentFilteredTopic::get_expression_parameters() const {
  return filter_snapshot().map([](const auto& filter) { return filter->parameters; });
}

DdsResult<sql::SqlExpression> ContentFilteredTopic::get_parsed_filter() const {
  return filter_snapshot().map([](const auto& filter) { return filter->parsed; });
}

DdsResult<std::shared_ptr<Topic>> ContentFilteredTopic::get_related_topic() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto topic = related_topic_.lock();
  if (!topic) return fail_with("Related Topic reference is invalid or expired");
  return topic;
}

DdsResult<std::shared_ptr<domain::DomainParticipant>> ContentFilteredTopic::get_participant()
    const {
  auto participant = participant_.lock();
  if (!participant) return fail_with("Participant reference is invalid or expired");
  return participant;
}

DdsResult<bool> ContentFilteredTopic::is_enabled() const {
  return check_deleted().map([&] { return filtering(); });
}

DdsResult<void> ContentFilteredTopic::set_enabled(bool enabled) {
  if (auto alive = check_deleted(); !alive) return alive;
  enabled_.store(enabled, std::memory_order_release);
  return {};
}

DdsResult<void> ContentFilteredTopic::set_expression_parameters(
    std::vector<std::string> parameters) {
  if (auto alive = check_deleted(); !alive) return alive;
  std::lock_guard lock(update_lock_);
  const auto current = current_filter();
  if (auto checked = check_parameters(current->parsed, parameters.size()); !checked) {
    return checked;
  }
  store_filter(std::make_shared<const ContentFilterSnapshot>(current->expression, current->parsed,
                                                             std::move(parameters)));
  return {};
}

DdsResult<void> ContentFilteredTopic::set_filter_expression(std::string expression,
                                                            std::vector<std::string> parameters) {
  if (auto alive = check_deleted(); !alive) return alive;
  auto replacement = make_snapshot(std::move(expression), std::move(parameters));
  if (!replacement) return tl::unexpected(replacement.error());
  {
    std::lock_guard lock(update_lock_);
    store_filter(std::move(*replacement));
  }
  // A filter switched off is switched on again by a new expression.
  enabled_.store(true, std::memory_order_release);
  return {};
}

void ContentFilteredTopic::release_handle() {
  // Only the release that takes the count from 1 to 0 retains; the caller still holds its
  // reference while the participant takes its own.
  if (application_handles_.fetch_sub(1) != 1 || is_deleted()) return;
  auto related = related_topic_.lock();
  if (!related || related->is_deleted()) return;
  if (auto parent = link_.lock()) parent->retain_content_filtered_topic(instance_handle());
}

// The plan of a snapshot, per type support.
using infrastructure::SqlValue;
using serialize::cdr::ExtensibilityKind;

namespace {

// The field type code that reads a member of this kind as the decoded sample gives it.
std::optional<std::uint32_t> type_code_of(const xtypes::DynamicTypeKind& kind) {
  using P = xtypes::PrimitiveKind;
  if (kind.tag() == xtypes::DynamicTypeKind::Tag::String) return 0;
  const P* primitive = kind.get_if<xtypes::DynamicTypeKind::Tag::Primitive>();
  if (primitive == nullptr) return std::nullopt;
  switch (*primitive) {
    case P::Int32:
      return 1;
    case P::Uint32:
      return 2;
    case P::Int16:
      return 3;
    case P::Uint16:
      return 4;
    case P::Int64:
      return 5;
    case P::Uint64:
      return 6;
    case P::Int8:
      return 7;
    case P::Uint8:
    case P::Byte:
      return 8;
    case P::Boolean:
      return 9;
    default:
      return std::nullopt;  // floats and characters are other kinds of value
  }
}

// The payload and the plan's layout as the evaluator reaches fields.
struct PayloadFields {
  std::span<const std::uint8_t> payload;
  const std::vector<FieldDescriptor>& layout;
  ExtensibilityKind extensibility;

  DdsResult<SqlValue> value(std::string_view name) const {
    return sql_field_value_in(payload, layout, extensibility, name);
  }
};

}  // namespace

FieldDescriptors flat_field_layout(const xtypes::DynamicType& type) {
  const xtypes::StructDescriptor* descriptor = type.struct_descriptor();
  if (descriptor == nullptr || type.extensibility() == ExtensibilityKind::Mutable) return nullptr;
  std::vector<FieldDescriptor> layout;
  layout.reserve(descriptor->members.size());
  for (const xtypes::MemberDescriptor& member : descriptor->members) {
    // A name given twice reads the later member in a decoded sample, the first one here.
    if (member.is_optional || member.slot != member.index) return nullptr;
    const auto code = type_code_of(member.member_type.target());
    if (!code) return nullptr;
    layout.push_back({std::string(member.name.view()), *code, member.is_key});
  }
  return std::make_shared<const std::vector<FieldDescriptor>>(std::move(layout));
}

std::optional<ContentFilterPlan> ContentFilterPlan::make(
    const ContentFilterSnapshot& snapshot, std::shared_ptr<const xtypes::TypeSupport> support) {
  if (const auto* dynamic = dynamic_cast<const xtypes::DynamicTypeSupport*>(support.get())) {
    const xtypes::DynamicType& type = *dynamic->dynamic_type();
    sql::PreparedFilter filter(snapshot.parsed, snapshot.parameters,
                               [&](std::string_view path) { return dynamic->sql_has_field(path); });
    return ContentFilterPlan(std::move(support), true, std::move(filter), flat_field_layout(type),
                             type.extensibility());
  }
  if (const auto* raw = dynamic_cast<const RawTypeSupport*>(support.get())) {
    FieldDescriptors layout = raw->field_descriptors();
    if (!layout) return std::nullopt;
    const ExtensibilityKind extensibility = raw->extensibility();
    sql::PreparedFilter filter(snapshot.parsed, snapshot.parameters, [&](std::string_view path) {
      return ZorvaneData{.field_descriptors = layout}.sql_has_field(path);
    });
    return ContentFilterPlan(std::move(support), false, std::move(filter), std::move(layout),
                             extensibility);
  }
  return std::nullopt;
}

ContentFilterPlan::ContentFilterPlan(std::shared_ptr<const xtypes::TypeSupport> support,
                                     bool dynamic, sql::PreparedFilter filter,
                                     FieldDescriptors layout, ExtensibilityKind extensibility)
    : support_(std::move(support)),
      dynamic_(dynamic),
      filter_(std::move(filter)),
      layout_(std::move(layout)),
      extensibility_(extensibility) {}

DdsResult<bool> ContentFilterPlan::evaluate_payload(std::span<const std::uint8_t> payload) const {
  const PayloadFields fields{payload, *layout_, extensibility_};
  return sql::evaluate_filter(filter_,
                              sql::FieldAccess(
                                  &fields,
                                  [](const void* f, std::string_view name) {
                                    return static_cast<const PayloadFields*>(f)->value(name);
                                  },
                                  nullptr, [](const void*, std::string_view) { return false; }));
}

}  // namespace zorvane::dcps::topic
