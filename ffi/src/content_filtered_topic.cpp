// Content-filtered topics of the C API: a filter over one of the participant's topics, its
// parameters, its switch and its deletion. Readers of one are made in datareader.cpp.

#include "content_filtered_topic.hpp"

#include <optional>
#include <string>
#include <vector>

#include "dcps/domain/domain_participant.hpp"
#include "dcps/topic/content_filtered_topic.hpp"
#include "dcps/topic/topic.hpp"
#include "deletion.hpp"
#include "entry.hpp"

using namespace zorvane::ffi;
using zorvane::dcps::domain::DomainParticipant;
using zorvane::dcps::topic::ContentFilteredTopic;

namespace {

// The body of an operation on a content-filtered topic; NULL answers 100 without a message.
template <class Body>
std::int32_t on_filtered_topic(ZorvaneContentFilteredTopic* cft, Body&& body) {
  return entry([&]() -> std::int32_t {
    if (cft == nullptr) return ZorvaneNullPointer;
    // A handle that does not open as a content-filtered topic ends the call here, so a body below
    // can rely on having a real filtered topic.
    auto* cell = open<ContentFilteredTopicCell>(cft);
    if (cell == nullptr) return ZorvaneBadParameter;
    // The body borrows the filtered topic by reference from the handle's cell for the length of
    // the call and does not take a share of it.
    return body(*cell->value.filtered);
  });
}

}  // namespace

extern "C" {

// Makes the filter through the participant and wraps it in a new handle. `*cft_out` is written on
// success alone, so after any other return code the caller's variable holds what it held before.
std::int32_t zorvane_create_contentfilteredtopic(
    ZorvaneDomainParticipant* participant, const char* topic_name, ZorvaneTopic* related_topic,
    const char* filter_expression, const char* const* expression_parameters,
    std::size_t parameter_count, ZorvaneContentFilteredTopic** cft_out) {
  return entry([&]() -> std::int32_t {
    // A non-zero code names a pointer that was NULL. `expression_parameters` is not in the list:
    // its pointer and count go together to `parameters_in`, which decides whether the pair is
    // usable.
    if (auto code = check_required({{participant, "participant"},
                                    {topic_name, "topic_name"},
                                    {related_topic, "related_topic"},
                                    {filter_expression, "filter_expression"},
                                    {cft_out, "cft_out"}})) {
      return code;
    }
    // Texts, parameters and handles are all converted before the single test below, so nothing has
    // been created yet when one of them turns out bad.
    const auto name = text_in(topic_name);
    const auto expression = text_in(filter_expression);
    auto parameters = parameters_in(expression_parameters, parameter_count);
    auto* cell = open<ParticipantCell>(participant);
    auto* topic_cell = open<TopicCell>(related_topic);
    if (!name || !expression || !parameters || !cell || !topic_cell) return ZorvaneBadParameter;
    auto created = cell->value->create_contentfilteredtopic(
        *name, topic_cell->value.topic, std::string(*expression), std::move(*parameters));
    // On success the new handle gets its own copy of the topic handle's type name, next to the
    // shared pointer to the filtered topic.
    if (!created) return error_to_return_code(created.error());
    *cft_out = make_handle<ZorvaneContentFilteredTopic, ContentFilteredTopicCell>(
        ContentFilteredTopicHandle{topic_cell->value.type_name, std::move(*created)});
    return ZorvaneOk;
  });
}

// Replaces the parameters and leaves the filter expression as it is;
// `zorvane_contentfilteredtopic_set_filter_expression` changes both.
std::int32_t zorvane_contentfilteredtopic_set_expression_parameters(
    ZorvaneContentFilteredTopic* cft, const char* const* expression_parameters,
    std::size_t parameter_count) {
  return on_filtered_topic(cft, [&](ContentFilteredTopic& filtered) -> std::int32_t {
    // Converted inside the body, so a NULL or wrong `cft` is answered before the parameters are
    // looked at.
    auto parameters = parameters_in(expression_parameters, parameter_count);
    if (!parameters) return ZorvaneBadParameter;
    return to_return_code(filtered.set_expression_parameters(std::move(*parameters)));
  });
}

std::int32_t zorvane_contentfilteredtopic_set_filter_expression(
    ZorvaneContentFilteredTopic* cft, const char* filter_expression,
    const char* const* expression_parameters, std::size_t parameter_count) {
  return on_filtered_topic(cft, [&](ContentFilteredTopic& filtered) -> std::int32_t {
    // Tested after the handle was opened: a wrong `cft` together with a NULL expression answers
    // ZorvaneBadParameter, not ZorvaneNullPointer.
    if (filter_expression == nullptr) return ZorvaneNullPointer;
    const auto expression = text_in(filter_expression);
    auto parameters = parameters_in(expression_parameters, parameter_count);
    if (!expression || !parameters) return ZorvaneBadParameter;
    // Expression and parameters go over in one call, so the new expression is not paired with the
    // old parameters in between.
    return to_return_code(
        filtered.set_filter_expression(std::string(*expression), std::move(*parameters)));
  });
}

std::int32_t zorvane_contentfilteredtopic_set_enabled(ZorvaneContentFilteredTopic* cft,
                                                      std::int32_t enabled) {
  return on_filtered_topic(cft, [&](ContentFilteredTopic& filtered) {
    // Any non-zero value switches the filter on: 1, 2 and -1 all mean true, 0 means false.
    return to_return_code(filtered.set_enabled(enabled != 0));
  });
}

std::int32_t zorvane_delete_contentfilteredtopic(ZorvaneContentFilteredTopic* cft) {
  return delete_handle<ContentFilteredTopicCell>(
      cft, [](const std::shared_ptr<ContentFilteredTopic>& deleting) {
        // The participant is asked of the filtered topic itself, so the C caller need not pass it.
        // If it cannot be had, `and_then` skips the deletion and hands that error on as the
        // result.
        return deleting->get_participant().and_then(
            [&](const std::shared_ptr<DomainParticipant>& participant) {
              return participant->delete_contentfilteredtopic(deleting);
            });
      });
}

}  // extern "C"
