#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "dcps/topic/sql/ast.hpp"
#include "dcps/topic/topic_description.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/participant_link.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::xtypes {
class TypeSupport;
}  // namespace zorvane::xtypes

namespace zorvane::dcps::topic {

class Topic;

class ContentFilterPlan;

// A filter as readers apply it: the expression text, its parse and the parameters, checked
// against each other before they were put together. Immutable but for its plan, made once;
// replaced whole, so a reader that holds one never sees an expression with parameters meant
// for another.
struct ContentFilterSnapshot {
  ContentFilterSnapshot(std::string expression, sql::SqlExpression parsed,
                        std::vector<std::string> parameters);
  ~ContentFilterSnapshot();
  ContentFilterSnapshot(const ContentFilterSnapshot&) = delete;
  ContentFilterSnapshot& operator=(const ContentFilterSnapshot&) = delete;

  // The filter made ready for the samples of `support`: made by the first call, for that
  // call's support, and kept for the snapshot's life (every reader of one content-filtered
  // topic decodes with its topic's one support). Null for another support, or for one no plan
  // is made for.
  const ContentFilterPlan* plan_for(
      const std::shared_ptr<const xtypes::TypeSupport>& support) const;

  const std::string expression;
  const sql::SqlExpression parsed;
  const std::vector<std::string> parameters;

 private:
  mutable std::once_flag plan_once_;
  mutable std::unique_ptr<const ContentFilterPlan> plan_;
};

// What a content-filtered topic is made of. `link` and `participant` are the same participant.
struct ContentFilteredTopicAttributes {
  std::string name;
  std::shared_ptr<Topic> related_topic;
  std::string filter_expression;
  std::vector<std::string> expression_parameters;
  types::InstanceHandle handle;
  std::weak_ptr<infrastructure::ParticipantLink> link;
  std::weak_ptr<domain::DomainParticipant> participant;
};

// A topic description that selects, out of the samples of one related topic, those a filter
// expression in the SQL subset with positional parameters ("%0", "%1", ...) accepts. Readers
// made on it read the related topic and keep only what passes while filtering is switched on.
// It has no QoS, listener or status condition and is never enabled or announced by itself.
//
// Held shared by the application and, once its application handles are all released while it
// is not deleted, by its participant's retained ones; the participant's lists and its readers
// refer to it weakly, and it refers to its related topic and its participant weakly.
//
// Thread-safe. The filter is one `ContentFilterSnapshot`, copied out under a shared lock held
// only for the copy and replaced whole (replacements serialised by `update_lock_`), so an
// evaluation on a listening thread never waits for a change of the filter and always works on
// parameters checked against its expression. Not `std::atomic<std::shared_ptr>`: see
// `infrastructure::ListenerSlot` for why ThreadSanitizer refuses libstdc++ 12's.
class ContentFilteredTopic final : public TopicDescription,
                                   public std::enable_shared_from_this<ContentFilteredTopic> {
 public:
  // Parses the expression and checks its parameters: the parser's error, or "Parameter %<n>
  // not found: only <count> parameters provided", as Error. Filtering is switched on.
  static infrastructure::DdsResult<std::shared_ptr<ContentFilteredTopic>> create(
      ContentFilteredTopicAttributes attributes);

  // Operations answering a result answer AlreadyDeleted once deleted, unless said otherwise.

  infrastructure::DdsResult<std::string> get_filter_expression() const;
  infrastructure::DdsResult<std::vector<std::string>> get_expression_parameters() const;
  infrastructure::DdsResult<sql::SqlExpression> get_parsed_filter() const;
  // The filter as it is now, shared; later changes replace it and leave this one as it is.
  infrastructure::DdsResult<std::shared_ptr<const ContentFilterSnapshot>> filter_snapshot() const;
  // Error "Related Topic reference is invalid or expired" once the topic is gone.
  infrastructure::DdsResult<std::shared_ptr<Topic>> get_related_topic() const;
  // Also once deleted; Error "Participant reference is invalid or expired" once it is gone.
  infrastructure::DdsResult<std::shared_ptr<domain::DomainParticipant>> get_participant()
      const override;
  // The filtering switch; switched off, readers keep every sample.
  infrastructure::DdsResult<bool> is_enabled() const;
  infrastructure::DdsResult<void> set_enabled(bool enabled);
  // New parameters for the current expression; refused (nothing changes) when the expression
  // names a parameter beyond them.
  infrastructure::DdsResult<void> set_expression_parameters(std::vector<std::string> parameters);
  // A new expression with its parameters, together; refused (nothing changes) as at creation.
  // Switches filtering on.
  infrastructure::DdsResult<void> set_filter_expression(std::string expression,
                                                        std::vector<std::string> parameters);

  types::InstanceHandle instance_handle() const override;
  infrastructure::DdsResult<types::InstanceHandle> get_instance_handle() const {
    return instance_handle();
  }
  const std::string& get_name() const override { return name_; }
  const std::string& get_type_name() const override { return type_name_; }
  const types::Guid& guid() const { return guid_; }
  // The handle of the related topic, fixed at creation.
  const types::InstanceHandle& related_topic_handle() const { return related_topic_handle_; }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }
  bool is_builtin() const { return false; }
  // Filtering switched on, read without the deleted check (the readers' road).
  bool filtering() const { return enabled_.load(std::memory_order_acquire); }
  // The snapshot without the deleted check.
  std::shared_ptr<const ContentFilterSnapshot> current_filter() const {
    std::shared_lock lock(filter_lock_);
    return filter_;
  }

  void mark_deleted() { deleted_.store(true, std::memory_order_release); }

  // Application handles. The release that takes the count to 0 of an undeleted one whose
  // related topic is not deleted asks its participant to retain it.
  void acquire_handle() { application_handles_.fetch_add(1); }
  void release_handle();
  std::int64_t application_handles() const { return application_handles_.load(); }

  ContentFilteredTopic(const ContentFilteredTopic&) = delete;
  ContentFilteredTopic& operator=(const ContentFilteredTopic&) = delete;

 private:
  ContentFilteredTopic(ContentFilteredTopicAttributes& attributes,
                       std::shared_ptr<const ContentFilterSnapshot> filter);

  infrastructure::DdsResult<void> check_deleted() const;

  const types::Guid guid_;
  const std::string name_;
  const std::string type_name_;
  const std::weak_ptr<Topic> related_topic_;
  const types::InstanceHandle related_topic_handle_;
  const std::weak_ptr<infrastructure::ParticipantLink> link_;
  const std::weak_ptr<domain::DomainParticipant> participant_;
  // Replaces the snapshot; the one it replaces is released after the lock.
  void store_filter(std::shared_ptr<const ContentFilterSnapshot> filter);

  mutable std::shared_mutex filter_lock_;
  std::shared_ptr<const ContentFilterSnapshot> filter_;
  // Serialises replacements, so that new parameters are checked against the expression they
  // are put with.
  std::mutex update_lock_;
  std::atomic<bool> enabled_{true};
  std::atomic<bool> deleted_{false};
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::dcps::topic
