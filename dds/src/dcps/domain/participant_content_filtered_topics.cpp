// The participant's content-filtered topics: creation, deletion, lookup by GUID and retention,
// with the record of which topics have them.

#include <algorithm>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/participant_contained_internal.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using topic::ContentFilteredTopic;

// Resolves `related` by GUID to the participant's own topic object, so the new one hangs on that
// object and not on whichever handle the caller passed. On success it is recorded twice: in the
// registry, and in the per-topic record that `has_content_filtered_topics` reads.
DdsResult<std::shared_ptr<ContentFilteredTopic>> DomainParticipant::create_contentfilteredtopic(
    std::string_view name, const std::shared_ptr<topic::Topic>& related, std::string expression,
    std::vector<std::string> parameters) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  if (!related) return fail(DdsError::Kind::BadParameter);
  auto own = lookup_topic_by_guid(*related);
  if (!own) return tl::unexpected(own.error());
  auto owner = (*own)->get_participant();
  if (!owner) return tl::unexpected(owner.error());
  if ((*owner)->guid() != guid_) return fail(DdsError::Kind::PreconditionNotMet);
  // A handle is asked for only once the related topic has passed its checks, so a call refused
  // above asks for none.
  auto handle = new_entity_handle();
  if (!handle) return tl::unexpected(handle.error());
  auto made = ContentFilteredTopic::create({.name = std::string(name),
                                            .related_topic = *own,
                                            .filter_expression = std::move(expression),
                                            .expression_parameters = std::move(parameters),
                                            .handle = *handle,
                                            .link = weak_from_this(),
                                            .participant = weak_from_this()});
  if (!made) return tl::unexpected(made.error());
  // Deleted meanwhile: the new one is never seen.
  if ((*own)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // The registry comes first, then the record, which holds weak references only and so keeps no
  // filtered topic alive. The application handle is counted last, for the reference returned.
  content_filtered_topics_.add(*made);
  (*content_filtered_topics_by_handle_.lock())[(*own)->instance_handle()].push_back(*made);
  (*made)->acquire_handle();
  return made;
}

// The shared deletion steps run first, with the lambda as their last word on whether it may go.
// Only a deletion that succeeded touches the per-topic record, so a refused one stays listed under
// its related topic.
DdsResult<void> DomainParticipant::delete_contentfilteredtopic(
    const std::shared_ptr<ContentFilteredTopic>& filtered) {
  if (!filtered) return fail(DdsError::Kind::BadParameter);
  auto deleted = delete_entity(
      content_filtered_topics_, filtered,
      [&](const ContentFilteredTopic& candidate) -> DdsResult<void> {
        const auto handle = candidate.instance_handle();
        // One reader on this filtered topic in any live subscriber refuses the deletion with
        // PreconditionNotMet. A subscriber that fails to answer refuses it too, with its own
        // error.
        for (const auto& subscriber : live_subscribers()) {
          auto unused = refuse_while(subscriber->has_datareader_for_topic(handle));
          if (!unused) return unused;
        }
        auto related = candidate.get_related_topic();
        if (!related) return tl::unexpected(related.error());
        if ((*related)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
        return {};
      },
      "Topic not found");
  if (!deleted) return deleted;
  FilteredTopicList released;  // outlives the lock
  auto by_handle = content_filtered_topics_by_handle_.lock();
  const auto entry = by_handle->find(filtered->related_topic_handle());
  if (entry == by_handle->end()) return {};
  // Locking a weak reference may make this the last owner, so each one locked is moved to
  // `released` and let go after the lock. With [expired, `filtered`, B] the list becomes [B],
  // while `released` holds `filtered` and B.
  std::erase_if(entry->second, [&](const std::weak_ptr<ContentFilteredTopic>& weak) {
    auto other = weak.lock();
    const bool drop = !other || other.get() == filtered.get();
    if (other) released.push_back(std::move(other));
    return drop;
  });
  // A topic with no filtered topics left has no entry, so the map does not grow with topics that
  // once had some.
  if (entry->second.empty()) by_handle->erase(entry);
  return {};
}

// Matches by GUID, not by pointer, and returns the participant's own live object. BadParameter
// when no live one has that GUID.
DdsResult<std::shared_ptr<ContentFilteredTopic>>
DomainParticipant::lookup_content_filtered_topic_by_guid(
    const ContentFilteredTopic& filtered) const {
  for (auto& own : live_content_filtered_topics()) {
    if (own->guid() == filtered.guid()) return own;
  }
  return fail(DdsError::Kind::BadParameter);
}

// Tidies the record while it answers: [expired, expired] is emptied, its entry erased, and the
// answer is false. `expired` takes no reference, so no filtered topic can be destroyed under this
// lock.
bool DomainParticipant::has_content_filtered_topics(const types::InstanceHandle& topic) const {
  auto by_handle = content_filtered_topics_by_handle_.lock();
  const auto entry = by_handle->find(topic);
  if (entry == by_handle->end()) return false;
  // One released without being deleted is no longer there to refuse for.
  std::erase_if(entry->second, [](const auto& weak) { return weak.expired(); });
  if (!entry->second.empty()) return true;
  by_handle->erase(entry);
  return false;
}

void DomainParticipant::retain_content_filtered_topic(const types::InstanceHandle& handle) {
  content_filtered_topics_.retain(handle);
}

}  // namespace zorvane::dcps::domain
