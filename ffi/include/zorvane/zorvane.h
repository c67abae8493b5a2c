/* The C API of zorvane (libzorvane_ffi.so.0).
 *
 * Conventions every function follows unless its comment says otherwise:
 * - Functions that can fail return an int32_t code (ZorvaneReturnCode). A failure with
 *   ZorvaneError stores a text that zorvane_last_error_message reads on the same thread; a
 *   failure with another code from the middleware empties it; the C layer's own refusals of an
 *   argument (ZorvaneBadParameter for text that is not UTF-8 or a value out of range,
 *   ZorvaneBufferTooSmall, ...) leave it as it was. Success leaves it as it was.
 * - A required pointer that is NULL returns ZorvaneNullPointer and stores "null pointer
 *   argument: <name>"; delete and destroy functions given NULL return ZorvaneNullPointer and
 *   store nothing.
 * - A handle of the wrong kind, or one already deleted, returns ZorvaneBadParameter without
 *   touching the last error (a best-effort check: a handle long freed may go unnoticed).
 * - Outputs, new handles included, are written only on success.
 * - Texts are NUL-terminated UTF-8 both ways.
 * - Every function may be called from any thread.
 */
#ifndef ZORVANE_ZORVANE_H
#define ZORVANE_ZORVANE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZORVANE_API __attribute__((visibility("default")))
#else
#define ZORVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes. */
typedef enum ZorvaneReturnCode {
  ZorvaneOk = 0,
  ZorvaneError = 1,
  ZorvaneTimeout = 2,
  ZorvaneUnsupported = 3,
  ZorvaneBadParameter = 11,
  ZorvaneAlreadyDeleted = 20,
  ZorvaneNotEnabled = 21,
  ZorvaneImmutablePolicy = 22,
  ZorvaneInconsistentPolicy = 23,
  ZorvanePreconditionNotMet = 24,
  ZorvaneOutOfResources = 25,
  ZorvaneIllegalOperation = 26,
  ZorvaneNoData = 27,
  ZorvaneNullPointer = 100,
  ZorvaneBufferTooSmall = 101,
  ZorvaneNotFound = 200,
  ZorvaneWrongValueKind = 201,
  ZorvaneWrongTypeObjectKind = 202,
  ZorvaneDiscoveryTimeout = 203,
  ZorvaneUndecodableSample = 204
} ZorvaneReturnCode;

/* Handles: opaque to C. */
typedef struct ZorvaneDomainParticipantFactory ZorvaneDomainParticipantFactory;
typedef struct ZorvaneDomainParticipant ZorvaneDomainParticipant;
typedef struct ZorvaneTopic ZorvaneTopic;
typedef struct ZorvanePublisher ZorvanePublisher;
typedef struct ZorvaneSubscriber ZorvaneSubscriber;

/* QoS objects: caller-owned copies of one entity QoS record. Publishers and subscribers share
 * one kind of object. */
typedef struct ZorvaneDataWriterQos ZorvaneDataWriterQos;
typedef struct ZorvaneDataReaderQos ZorvaneDataReaderQos;
typedef struct ZorvaneTopicQos ZorvaneTopicQos;
typedef struct ZorvaneDomainParticipantQos ZorvaneDomainParticipantQos;
typedef struct ZorvaneGroupQos ZorvaneGroupQos;
typedef struct ZorvaneGroupQos ZorvanePublisherQos;
typedef struct ZorvaneGroupQos ZorvaneSubscriberQos;

typedef struct ZorvaneInconsistentTopicStatus {
  int32_t total_count;
  int32_t total_count_change;
} ZorvaneInconsistentTopicStatus;

/* Last error ------------------------------------------------------------------------------ */

/* The length in bytes of this thread's last-error text (0 when there is none). With buf not
 * NULL and buf_len at least 1 it also copies as much of the text as fits without cutting a
 * character, followed by a NUL. Never fails and never changes the stored text. */
ZORVANE_API int32_t zorvane_last_error_message(char* buf, int32_t buf_len);

/* QoS objects ----------------------------------------------------------------------------- */

/* New objects holding the defaults; the caller frees each with its destroy function. */
ZORVANE_API int32_t zorvane_datawriter_qos_create_default(ZorvaneDataWriterQos** qos_out);
ZORVANE_API int32_t zorvane_datareader_qos_create_default(ZorvaneDataReaderQos** qos_out);
ZORVANE_API int32_t zorvane_topic_qos_create_default(ZorvaneTopicQos** qos_out);
ZORVANE_API int32_t zorvane_participant_qos_create_default(ZorvaneDomainParticipantQos** qos_out);
ZORVANE_API int32_t zorvane_publisher_qos_create_default(ZorvanePublisherQos** qos_out);
ZORVANE_API int32_t zorvane_subscriber_qos_create_default(ZorvaneSubscriberQos** qos_out);
ZORVANE_API int32_t zorvane_datawriter_qos_destroy(ZorvaneDataWriterQos* qos);
ZORVANE_API int32_t zorvane_datareader_qos_destroy(ZorvaneDataReaderQos* qos);
ZORVANE_API int32_t zorvane_topic_qos_destroy(ZorvaneTopicQos* qos);
ZORVANE_API int32_t zorvane_participant_qos_destroy(ZorvaneDomainParticipantQos* qos);
ZORVANE_API int32_t zorvane_publisher_qos_destroy(ZorvanePublisherQos* qos);
ZORVANE_API int32_t zorvane_subscriber_qos_destroy(ZorvaneSubscriberQos* qos);

/* 0 (XCDR): the first entry of the default data representation list. */
ZORVANE_API int32_t zorvane_default_data_representation(void);
/* 1 (appendable), in the codes 0 final, 1 appendable, 2 mutable. */
ZORVANE_API int32_t zorvane_default_extensibility(void);

/* QoS policies. Durations are signed nanoseconds: a negative one sets zero, 2147483647000000000
 * or more sets the infinite duration, which reads back as INT64_MAX. Kind codes: reliability
 * 0 best effort, 1 reliable; durability 0 volatile, 1 transient local, 2 transient,
 * 3 persistent; history 0 keep last, 1 keep all; ownership 0 shared, 1 exclusive; destination
 * order 0 by reception, 1 by source timestamp; liveliness 0 automatic, 1 manual by
 * participant, 2 manual by topic; lifespan reference 0 by source, 1 by reception timestamp;
 * data representation 0 XCDR, 2 XCDR2. A kind outside its codes returns ZorvaneBadParameter
 * and changes nothing. */
ZORVANE_API int32_t zorvane_datawriter_qos_set_reliability(ZorvaneDataWriterQos* qos, int32_t kind,
                                                           int64_t max_blocking_time_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_reliability(ZorvaneDataReaderQos* qos, int32_t kind,
                                                           int64_t max_blocking_time_ns);
ZORVANE_API int32_t zorvane_topic_qos_set_reliability(ZorvaneTopicQos* qos, int32_t kind,
                                                      int64_t max_blocking_time_ns);
ZORVANE_API int32_t zorvane_datawriter_qos_set_durability(ZorvaneDataWriterQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_datareader_qos_set_durability(ZorvaneDataReaderQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_topic_qos_set_durability(ZorvaneTopicQos* qos, int32_t kind);
/* The depth is kept with either kind; keep all reads back depth 0. */
ZORVANE_API int32_t zorvane_datawriter_qos_set_history(ZorvaneDataWriterQos* qos, int32_t kind,
                                                       int32_t depth);
ZORVANE_API int32_t zorvane_datareader_qos_set_history(ZorvaneDataReaderQos* qos, int32_t kind,
                                                       int32_t depth);
ZORVANE_API int32_t zorvane_topic_qos_set_history(ZorvaneTopicQos* qos, int32_t kind,
                                                  int32_t depth);
ZORVANE_API int32_t zorvane_datawriter_qos_set_ownership(ZorvaneDataWriterQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_datareader_qos_set_ownership(ZorvaneDataReaderQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_topic_qos_set_ownership(ZorvaneTopicQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_datawriter_qos_set_destination_order(ZorvaneDataWriterQos* qos,
                                                                 int32_t kind);
ZORVANE_API int32_t zorvane_datareader_qos_set_destination_order(ZorvaneDataReaderQos* qos,
                                                                 int32_t kind);
ZORVANE_API int32_t zorvane_topic_qos_set_destination_order(ZorvaneTopicQos* qos, int32_t kind);
ZORVANE_API int32_t zorvane_datawriter_qos_set_liveliness(ZorvaneDataWriterQos* qos, int32_t kind,
                                                          int64_t lease_duration_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_liveliness(ZorvaneDataReaderQos* qos, int32_t kind,
                                                          int64_t lease_duration_ns);
ZORVANE_API int32_t zorvane_topic_qos_set_liveliness(ZorvaneTopicQos* qos, int32_t kind,
                                                     int64_t lease_duration_ns);
ZORVANE_API int32_t zorvane_datawriter_qos_set_resource_limits(ZorvaneDataWriterQos* qos,
                                                               int32_t max_samples,
                                                               int32_t max_instances,
                                                               int32_t max_samples_per_instance);
ZORVANE_API int32_t zorvane_datareader_qos_set_resource_limits(ZorvaneDataReaderQos* qos,
                                                               int32_t max_samples,
                                                               int32_t max_instances,
                                                               int32_t max_samples_per_instance);
ZORVANE_API int32_t zorvane_topic_qos_set_resource_limits(ZorvaneTopicQos* qos, int32_t max_samples,
                                                          int32_t max_instances,
                                                          int32_t max_samples_per_instance);
ZORVANE_API int32_t zorvane_datawriter_qos_set_deadline(ZorvaneDataWriterQos* qos,
                                                        int64_t period_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_deadline(ZorvaneDataReaderQos* qos,
                                                        int64_t period_ns);
ZORVANE_API int32_t zorvane_topic_qos_set_deadline(ZorvaneTopicQos* qos, int64_t period_ns);
ZORVANE_API int32_t zorvane_datawriter_qos_set_latency_budget(ZorvaneDataWriterQos* qos,
                                                              int64_t duration_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_latency_budget(ZorvaneDataReaderQos* qos,
                                                              int64_t duration_ns);
ZORVANE_API int32_t zorvane_datawriter_qos_set_lifespan(ZorvaneDataWriterQos* qos,
                                                        int64_t duration_ns);
ZORVANE_API int32_t zorvane_topic_qos_set_lifespan(ZorvaneTopicQos* qos, int64_t duration_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_time_based_filter(ZorvaneDataReaderQos* qos,
                                                                 int64_t min_separation_ns);
/* The representation list becomes the one entry. */
ZORVANE_API int32_t zorvane_datawriter_qos_set_data_representation(ZorvaneDataWriterQos* qos,
                                                                   int32_t kind);
ZORVANE_API int32_t zorvane_datareader_qos_set_data_representation(ZorvaneDataReaderQos* qos,
                                                                   int32_t kind);
ZORVANE_API int32_t zorvane_topic_qos_set_data_representation(ZorvaneTopicQos* qos, int32_t kind);
/* The bytes are copied; data may be NULL when length is 0. */
ZORVANE_API int32_t zorvane_datawriter_qos_set_user_data(ZorvaneDataWriterQos* qos,
                                                         const uint8_t* data, size_t length);
ZORVANE_API int32_t zorvane_datareader_qos_set_user_data(ZorvaneDataReaderQos* qos,
                                                         const uint8_t* data, size_t length);
ZORVANE_API int32_t zorvane_participant_qos_set_user_data(ZorvaneDomainParticipantQos* qos,
                                                          const uint8_t* data, size_t length);
ZORVANE_API int32_t zorvane_datawriter_qos_set_ownership_strength(ZorvaneDataWriterQos* qos,
                                                                  int32_t value);
ZORVANE_API int32_t zorvane_datawriter_qos_set_transport_priority(ZorvaneDataWriterQos* qos,
                                                                  int32_t value);
ZORVANE_API int32_t zorvane_topic_qos_set_transport_priority(ZorvaneTopicQos* qos, int32_t value);
ZORVANE_API int32_t zorvane_datawriter_qos_set_writer_data_lifecycle(ZorvaneDataWriterQos* qos,
                                                                     uint8_t autodispose);
ZORVANE_API int32_t zorvane_datawriter_qos_set_data_frag(ZorvaneDataWriterQos* qos,
                                                         int32_t max_size);
ZORVANE_API int32_t zorvane_datareader_qos_set_reader_data_lifecycle(ZorvaneDataReaderQos* qos,
                                                                     int64_t autopurge_nowriter_ns,
                                                                     int64_t autopurge_disposed_ns);
ZORVANE_API int32_t zorvane_datareader_qos_set_lifespan_reference(ZorvaneDataReaderQos* qos,
                                                                  int32_t kind);
/* The partition list becomes the count names, in order; with count 0 partitions may be NULL.
 * A NULL entry returns ZorvaneNullPointer without a message, one not UTF-8
 * ZorvaneBadParameter; either way the old list stays. */
ZORVANE_API int32_t zorvane_publisher_qos_set_partition(ZorvanePublisherQos* qos,
                                                        const char* const* partitions,
                                                        size_t count);
ZORVANE_API int32_t zorvane_subscriber_qos_set_partition(ZorvaneSubscriberQos* qos,
                                                         const char* const* partitions,
                                                         size_t count);

/* Getters: every out pointer is required; nothing is written unless all are there. */
ZORVANE_API int32_t zorvane_datawriter_qos_get_reliability(const ZorvaneDataWriterQos* qos,
                                                           int32_t* kind_out,
                                                           int64_t* max_blocking_time_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_reliability(const ZorvaneDataReaderQos* qos,
                                                           int32_t* kind_out,
                                                           int64_t* max_blocking_time_ns_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_durability(const ZorvaneDataWriterQos* qos,
                                                          int32_t* kind_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_durability(const ZorvaneDataReaderQos* qos,
                                                          int32_t* kind_out);
/* Keep all reads (1, 0), keep last (0, depth). */
ZORVANE_API int32_t zorvane_datawriter_qos_get_history(const ZorvaneDataWriterQos* qos,
                                                       int32_t* kind_out, int32_t* depth_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_history(const ZorvaneDataReaderQos* qos,
                                                       int32_t* kind_out, int32_t* depth_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_ownership(const ZorvaneDataWriterQos* qos,
                                                         int32_t* kind_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_ownership(const ZorvaneDataReaderQos* qos,
                                                         int32_t* kind_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_destination_order(const ZorvaneDataWriterQos* qos,
                                                                 int32_t* kind_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_destination_order(const ZorvaneDataReaderQos* qos,
                                                                 int32_t* kind_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_liveliness(const ZorvaneDataWriterQos* qos,
                                                          int32_t* kind_out,
                                                          int64_t* lease_duration_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_liveliness(const ZorvaneDataReaderQos* qos,
                                                          int32_t* kind_out,
                                                          int64_t* lease_duration_ns_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_resource_limits(const ZorvaneDataWriterQos* qos,
                                                               int32_t* max_samples_out,
                                                               int32_t* max_instances_out,
                                                               int32_t* max_per_instance_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_resource_limits(const ZorvaneDataReaderQos* qos,
                                                               int32_t* max_samples_out,
                                                               int32_t* max_instances_out,
                                                               int32_t* max_per_instance_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_deadline(const ZorvaneDataWriterQos* qos,
                                                        int64_t* period_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_deadline(const ZorvaneDataReaderQos* qos,
                                                        int64_t* period_ns_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_latency_budget(const ZorvaneDataWriterQos* qos,
                                                              int64_t* duration_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_latency_budget(const ZorvaneDataReaderQos* qos,
                                                              int64_t* duration_ns_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_lifespan(const ZorvaneDataWriterQos* qos,
                                                        int64_t* duration_ns_out);
/* Writer: 0 for an empty list or a first entry XCDR, else 2. Reader: 2 for an empty list. */
ZORVANE_API int32_t zorvane_datawriter_qos_get_data_representation(const ZorvaneDataWriterQos* qos,
                                                                   int32_t* kind_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_data_representation(const ZorvaneDataReaderQos* qos,
                                                                   int32_t* kind_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_ownership_strength(const ZorvaneDataWriterQos* qos,
                                                                  int32_t* value_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_transport_priority(const ZorvaneDataWriterQos* qos,
                                                                  int32_t* value_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_data_frag(const ZorvaneDataWriterQos* qos,
                                                         int32_t* value_out);
ZORVANE_API int32_t zorvane_datawriter_qos_get_writer_data_lifecycle(
    const ZorvaneDataWriterQos* qos, uint8_t* autodispose_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_time_based_filter(const ZorvaneDataReaderQos* qos,
                                                                 int64_t* min_separation_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_reader_data_lifecycle(
    const ZorvaneDataReaderQos* qos, int64_t* autopurge_nowriter_ns_out,
    int64_t* autopurge_disposed_ns_out);
ZORVANE_API int32_t zorvane_datareader_qos_get_lifespan_reference(const ZorvaneDataReaderQos* qos,
                                                                  int32_t* kind_out);

/* Participant factory and participants ---------------------------------------------------- */

/* A token for the one process-wide factory. The factory argument of the other functions is
 * ignored and may be NULL. */
ZORVANE_API int32_t
zorvane_domain_participant_factory_get_instance(ZorvaneDomainParticipantFactory** factory_out);
ZORVANE_API int32_t
zorvane_domain_participant_factory_finalize(ZorvaneDomainParticipantFactory* factory);
/* Stores NULL and returns ZorvaneOk when the domain has no participant. */
ZORVANE_API int32_t zorvane_domain_participant_factory_lookup_participant(
    ZorvaneDomainParticipantFactory* factory, int32_t domain_id,
    ZorvaneDomainParticipant** participant_out);
ZORVANE_API int32_t zorvane_domain_participant_factory_set_qos(
    ZorvaneDomainParticipantFactory* factory, int autoenable);
ZORVANE_API int32_t zorvane_domain_participant_factory_get_qos(
    ZorvaneDomainParticipantFactory* factory, uint8_t* autoenable_out);
/* NULL forgets the stored default. */
ZORVANE_API int32_t zorvane_domain_participant_factory_set_default_participant_qos(
    ZorvaneDomainParticipantFactory* factory, const ZorvaneDomainParticipantQos* qos);
ZORVANE_API int32_t zorvane_domain_participant_factory_get_default_participant_qos(
    ZorvaneDomainParticipantFactory* factory, ZorvaneDomainParticipantQos** qos_out);

/* Domain -1 takes DDS_DOMAIN_ID (0 when unset or not a number). qos may be NULL. */
ZORVANE_API int32_t zorvane_create_participant(ZorvaneDomainParticipantFactory* factory,
                                               int32_t domain_id,
                                               const ZorvaneDomainParticipantQos* qos,
                                               ZorvaneDomainParticipant** participant_out);
ZORVANE_API int32_t zorvane_create_participant_with_profile(
    ZorvaneDomainParticipantFactory* factory, int32_t domain_id, const char* qos_path,
    ZorvaneDomainParticipant** participant_out);
/* ZorvanePreconditionNotMet while it contains entities; the handle then stays valid. */
ZORVANE_API int32_t zorvane_delete_participant(ZorvaneDomainParticipant* participant);
ZORVANE_API int32_t zorvane_participant_assert_liveliness(ZorvaneDomainParticipant* participant);
ZORVANE_API int32_t zorvane_participant_get_domain_id(ZorvaneDomainParticipant* participant,
                                                      int32_t* domain_id_out);
ZORVANE_API int32_t zorvane_participant_set_qos(ZorvaneDomainParticipant* participant,
                                                const ZorvaneDomainParticipantQos* qos);
ZORVANE_API int32_t zorvane_participant_get_qos(ZorvaneDomainParticipant* participant,
                                                ZorvaneDomainParticipantQos** qos_out);
ZORVANE_API int32_t
zorvane_participant_delete_contained_entities(ZorvaneDomainParticipant* participant);
ZORVANE_API int32_t zorvane_participant_get_current_time(ZorvaneDomainParticipant* participant,
                                                         int32_t* sec_out, uint32_t* nanosec_out);
/* handle: 16 bytes. */
ZORVANE_API int32_t zorvane_participant_contains_entity(ZorvaneDomainParticipant* participant,
                                                        const uint8_t* handle, uint8_t* result_out);
/* Released with zorvane_delete_subscriber, which only frees the handle. */
ZORVANE_API int32_t zorvane_participant_get_builtin_subscriber(
    ZorvaneDomainParticipant* participant, ZorvaneSubscriber** out);

/* Topics ---------------------------------------------------------------------------------- */

/* extensibility: -1 (default) or 1 appendable, 0 final, 2 mutable. qos may be NULL. */
ZORVANE_API int32_t zorvane_create_topic(ZorvaneDomainParticipant* participant,
                                         const char* topic_name, const char* dds_type_name,
                                         int32_t extensibility, const ZorvaneTopicQos* qos,
                                         ZorvaneTopic** topic_out);
ZORVANE_API int32_t zorvane_create_topic_with_profile(ZorvaneDomainParticipant* participant,
                                                      const char* topic_name,
                                                      const char* dds_type_name,
                                                      int32_t extensibility, const char* qos_path,
                                                      ZorvaneTopic** topic_out);
/* A negative time-out waits without limit; ZorvaneTimeout when none comes in time. */
ZORVANE_API int32_t zorvane_participant_find_topic(ZorvaneDomainParticipant* participant,
                                                   const char* topic_name,
                                                   const char* dds_type_name, int32_t timeout_ms,
                                                   ZorvaneTopic** topic_out);
ZORVANE_API int32_t zorvane_topic_set_qos(ZorvaneTopic* topic, const ZorvaneTopicQos* qos);
ZORVANE_API int32_t zorvane_topic_get_qos(ZorvaneTopic* topic, ZorvaneTopicQos** qos_out);
ZORVANE_API int32_t zorvane_topic_get_inconsistent_topic_status(
    ZorvaneTopic* topic, ZorvaneInconsistentTopicStatus* status_out);
/* ZorvaneBufferTooSmall unless buf_len holds the name and its NUL. */
ZORVANE_API int32_t zorvane_topic_get_name(ZorvaneTopic* topic, char* name_out, size_t buf_len);
ZORVANE_API int32_t zorvane_topic_get_type_name(ZorvaneTopic* topic, char* type_name_out,
                                                size_t buf_len);
ZORVANE_API int32_t zorvane_delete_topic(ZorvaneTopic* topic);

/* Publishers ------------------------------------------------------------------------------ */

ZORVANE_API int32_t zorvane_create_publisher(ZorvaneDomainParticipant* participant,
                                             const ZorvanePublisherQos* qos,
                                             ZorvanePublisher** publisher_out);
ZORVANE_API int32_t zorvane_create_publisher_with_profile(ZorvaneDomainParticipant* participant,
                                                          const char* qos_path,
                                                          ZorvanePublisher** publisher_out);
ZORVANE_API int32_t zorvane_publisher_set_qos(ZorvanePublisher* publisher,
                                              const ZorvanePublisherQos* qos);
ZORVANE_API int32_t zorvane_publisher_get_qos(ZorvanePublisher* publisher,
                                              ZorvanePublisherQos** qos_out);
/* handle_out: 16 bytes. */
ZORVANE_API int32_t zorvane_publisher_get_instance_handle(ZorvanePublisher* publisher,
                                                          uint8_t* handle_out);
ZORVANE_API int32_t zorvane_publisher_delete_contained_entities(ZorvanePublisher* publisher);
/* A negative time-out returns ZorvaneBadParameter. */
ZORVANE_API int32_t zorvane_publisher_wait_for_acknowledgments(ZorvanePublisher* publisher,
                                                               int64_t timeout_ms);
ZORVANE_API int32_t zorvane_delete_publisher(ZorvanePublisher* publisher);

/* Subscribers ----------------------------------------------------------------------------- */

ZORVANE_API int32_t zorvane_create_subscriber(ZorvaneDomainParticipant* participant,
                                              const ZorvaneSubscriberQos* qos,
                                              ZorvaneSubscriber** subscriber_out);
ZORVANE_API int32_t zorvane_create_subscriber_with_profile(ZorvaneDomainParticipant* participant,
                                                           const char* qos_path,
                                                           ZorvaneSubscriber** subscriber_out);
ZORVANE_API int32_t zorvane_subscriber_set_qos(ZorvaneSubscriber* subscriber,
                                               const ZorvaneSubscriberQos* qos);
ZORVANE_API int32_t zorvane_subscriber_get_qos(ZorvaneSubscriber* subscriber,
                                               ZorvaneSubscriberQos** qos_out);
ZORVANE_API int32_t zorvane_subscriber_get_instance_handle(ZorvaneSubscriber* subscriber,
                                                           uint8_t* handle_out);
ZORVANE_API int32_t zorvane_subscriber_delete_contained_entities(ZorvaneSubscriber* subscriber);
ZORVANE_API int32_t zorvane_delete_subscriber(ZorvaneSubscriber* subscriber);

#ifdef __cplusplus
}
#endif

#endif /* ZORVANE_ZORVANE_H */
