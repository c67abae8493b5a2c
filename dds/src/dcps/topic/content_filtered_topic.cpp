#include "dcps/topic/content_filtered_topic.hpp"

#include <utility>

#include "dcps/topic/sql/parser.hpp"
#include "dcps/topic/topic.hpp"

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
  return std::make_shared<const ContentFilterSnapshot>(
      ContentFilterSnapshot{std::move(expression), std::move(*parsed), std::move(parameters)});
}

}  // namespace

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
  store_filter(std::make_shared<const ContentFilterSnapshot>(
      ContentFilterSnapshot{current->expression, current->parsed, std::move(parameters)}));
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

}  // namespace zorvane::dcps::topic
