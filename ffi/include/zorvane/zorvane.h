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
typedef struct ZorvaneDataWriter ZorvaneDataWriter;
typedef struct ZorvaneDataReader ZorvaneDataReader;
/* A writer's buffer lent for one sample (prepare, fill, commit or abort). */
typedef struct ZorvaneSerializedWriteLoan ZorvaneSerializedWriteLoan;
/* A received sample's bytes lent until returned. */
typedef struct ZorvaneSerializedReadLoan ZorvaneSerializedReadLoan;
/* The samples of one batch read or take, never empty. */
typedef struct ZorvaneSampleSeq ZorvaneSampleSeq;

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

/* Status records: counts are signed 32-bit; a handle is the 16 bytes of an instance handle or
 * GUID, all zero for none. */
typedef struct ZorvanePublicationMatchedStatus {
  int32_t total_count;
  int32_t total_count_change;
  int32_t current_count;
  int32_t current_count_change;
  uint8_t last_subscription_handle[16];
} ZorvanePublicationMatchedStatus;

typedef struct ZorvaneLivelinessLostStatus {
  int32_t total_count;
  int32_t total_count_change;
} ZorvaneLivelinessLostStatus;

typedef struct ZorvaneOfferedDeadlineMissedStatus {
  int32_t total_count;
  int32_t total_count_change;
  uint8_t last_instance_handle[16];
} ZorvaneOfferedDeadlineMissedStatus;

/* last_policy_id is the QoS policy id number; reserved is always 0. */
typedef struct ZorvaneOfferedIncompatibleQosStatus {
  int32_t total_count;
  int32_t total_count_change;
  uint32_t last_policy_id;
  uint32_t reserved;
} ZorvaneOfferedIncompatibleQosStatus;

typedef struct ZorvaneOfferedIncompatibleTypeStatus {
  int32_t total_count;
  int32_t total_count_change;
} ZorvaneOfferedIncompatibleTypeStatus;

typedef struct ZorvaneSubscriptionMatchedStatus {
  int32_t total_count;
  int32_t total_count_change;
  int32_t current_count;
  int32_t current_count_change;
  uint8_t last_publication_handle[16];
} ZorvaneSubscriptionMatchedStatus;

typedef struct ZorvaneLivelinessChangedStatus {
  int32_t alive_count;
  int32_t not_alive_count;
  int32_t alive_count_change;
  int32_t not_alive_count_change;
  uint8_t last_publication_handle[16];
} ZorvaneLivelinessChangedStatus;

/* last_reason: 0 not rejected, 1 by the instances limit, 2 by the samples limit, 3 by the
 * samples-per-instance limit. */
typedef struct ZorvaneSampleRejectedStatus {
  int32_t total_count;
  int32_t total_count_change;
  uint32_t last_reason;
  uint8_t last_instance_handle[16];
} ZorvaneSampleRejectedStatus;

typedef struct ZorvaneSampleLostStatus {
  int32_t total_count;
  int32_t total_count_change;
} ZorvaneSampleLostStatus;

typedef struct ZorvaneRequestedDeadlineMissedStatus {
  int32_t total_count;
  int32_t total_count_change;
  uint8_t last_instance_handle[16];
} ZorvaneRequestedDeadlineMissedStatus;

typedef struct ZorvaneRequestedIncompatibleQosStatus {
  int32_t total_count;
  int32_t total_count_change;
  uint32_t last_policy_id;
  uint32_t reserved;
} ZorvaneRequestedIncompatibleQosStatus;

typedef struct ZorvaneRequestedIncompatibleTypeStatus {
  int32_t total_count;
  int32_t total_count_change;
} ZorvaneRequestedIncompatibleTypeStatus;

/* Status bits of the listener masks. */
#define ZORVANE_OFFERED_DEADLINE_MISSED_STATUS 0x2u
#define ZORVANE_REQUESTED_DEADLINE_MISSED_STATUS 0x4u
#define ZORVANE_OFFERED_INCOMPATIBLE_QOS_STATUS 0x20u
#define ZORVANE_REQUESTED_INCOMPATIBLE_QOS_STATUS 0x40u
#define ZORVANE_SAMPLE_LOST_STATUS 0x80u
#define ZORVANE_SAMPLE_REJECTED_STATUS 0x100u
#define ZORVANE_DATA_AVAILABLE_STATUS 0x400u
#define ZORVANE_LIVELINESS_LOST_STATUS 0x800u
#define ZORVANE_LIVELINESS_CHANGED_STATUS 0x1000u
#define ZORVANE_PUBLICATION_MATCHED_STATUS 0x2000u
#define ZORVANE_SUBSCRIPTION_MATCHED_STATUS 0x4000u
#define ZORVANE_STATUS_MASK_ALL 0x7fffu

/* Sample, view and instance states; a state-mask argument of 0 means any. */
#define ZORVANE_READ_SAMPLE_STATE 0x1u
#define ZORVANE_NOT_READ_SAMPLE_STATE 0x2u
#define ZORVANE_NEW_VIEW_STATE 0x1u
#define ZORVANE_NOT_NEW_VIEW_STATE 0x2u
#define ZORVANE_ALIVE_INSTANCE_STATE 0x1u
#define ZORVANE_NOT_ALIVE_DISPOSED_INSTANCE_STATE 0x2u
#define ZORVANE_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE 0x4u
#define ZORVANE_ANY_STATE 0xffffu

/* A writer's listener. Callbacks run on the library's threads (or, for the statuses present
 * when a writer is created with its listener, inside the create call); any may be NULL. The
 * status pointer is valid during the call only. The record is copied when installed. */
typedef struct CDataWriterListener {
  void (*on_publication_matched)(ZorvaneDataWriter* writer,
                                 const ZorvanePublicationMatchedStatus* status, void* user_data);
  void (*on_offered_deadline_missed)(ZorvaneDataWriter* writer,
                                     const ZorvaneOfferedDeadlineMissedStatus* status,
                                     void* user_data);
  void (*on_offered_incompatible_qos)(ZorvaneDataWriter* writer,
                                      const ZorvaneOfferedIncompatibleQosStatus* status,
                                      void* user_data);
  void (*on_liveliness_lost)(ZorvaneDataWriter* writer, const ZorvaneLivelinessLostStatus* status,
                             void* user_data);
  void* user_data;
} CDataWriterListener;

/* A reader's listener, as the writer's. on_data_available is called for every arrival,
 * whatever the mask. */
typedef struct CDataReaderListener {
  void (*on_data_available)(ZorvaneDataReader* reader, void* user_data);
  void (*on_subscription_matched)(ZorvaneDataReader* reader,
                                  const ZorvaneSubscriptionMatchedStatus* status, void* user_data);
  void (*on_sample_rejected)(ZorvaneDataReader* reader, const ZorvaneSampleRejectedStatus* status,
                             void* user_data);
  void (*on_liveliness_changed)(ZorvaneDataReader* reader,
                                const ZorvaneLivelinessChangedStatus* status, void* user_data);
  void (*on_requested_deadline_missed)(ZorvaneDataReader* reader,
                                       const ZorvaneRequestedDeadlineMissedStatus* status,
                                       void* user_data);
  void (*on_requested_incompatible_qos)(ZorvaneDataReader* reader,
                                        const ZorvaneRequestedIncompatibleQosStatus* status,
                                        void* user_data);
  void (*on_sample_lost)(ZorvaneDataReader* reader, const ZorvaneSampleLostStatus* status,
                         void* user_data);
  void* user_data;
} CDataReaderListener;

/* The information of one sample (76 bytes). The time stamp is the writer's: an invalid one
 * reads (-1, 0xffffffff), the infinite one (0x7fffffff, 0x7fffffff). The states are those of
 * the sample before the call and of its instance at the call; the ranks are 0. valid_data is 0
 * for a dispose or unregistration notice, whose bytes are its key. */
typedef struct CSampleInfo {
  int32_t source_timestamp_sec;
  uint32_t source_timestamp_nanosec;
  uint32_t sample_state;
  uint32_t view_state;
  uint32_t instance_state;
  uint8_t instance_handle[16];
  uint8_t publication_handle[16];
  int32_t disposed_generation_count;
  int32_t no_writers_generation_count;
  int32_t sample_rank;
  int32_t generation_rank;
  int32_t absolute_generation_rank;
  uint8_t valid_data;
} CSampleInfo;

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

/* Data writers ---------------------------------------------------------------------------
 * Writers of serialized samples: each sample is the CDR bytes of one value with their 4-byte
 * encapsulation header. qos and listener may be NULL; the mask selects the statuses the
 * listener hears. A listener given at creation first hears, inside the create call, the
 * publication-matched and offered-incompatible-QoS statuses the writer already has. */

ZORVANE_API int32_t zorvane_create_datawriter(ZorvanePublisher* publisher, ZorvaneTopic* topic,
                                              const ZorvaneDataWriterQos* qos,
                                              const CDataWriterListener* listener, uint32_t mask,
                                              ZorvaneDataWriter** writer_out);
ZORVANE_API int32_t zorvane_create_datawriter_with_profile(
    ZorvanePublisher* publisher, ZorvaneTopic* topic, const char* qos_path,
    const CDataWriterListener* listener, uint32_t mask, ZorvaneDataWriter** writer_out);
/* Once deleted, the writer's listener is called no more. A writer already deleted with its
 * publisher's entities only has its handle given back. */
ZORVANE_API int32_t zorvane_delete_datawriter(ZorvaneDataWriter* writer);
ZORVANE_API int32_t zorvane_datawriter_set_qos(ZorvaneDataWriter* writer,
                                               const ZorvaneDataWriterQos* qos);
ZORVANE_API int32_t zorvane_datawriter_get_qos(ZorvaneDataWriter* writer,
                                               ZorvaneDataWriterQos** qos_out);
/* guid_out: 16 bytes, the prefix then the entity id. */
ZORVANE_API int32_t zorvane_datawriter_get_guid(ZorvaneDataWriter* writer, uint8_t* guid_out);
/* Not a code: 0 (XCDR) or 2 (XCDR2), from the first entry of the writer's representation list,
 * else of the default list. */
ZORVANE_API int32_t zorvane_datawriter_data_representation(ZorvaneDataWriter* writer);
/* Status getters: the status with its change counts, which then start again from 0. */
ZORVANE_API int32_t zorvane_datawriter_get_publication_matched_status(
    ZorvaneDataWriter* writer, ZorvanePublicationMatchedStatus* status_out);
ZORVANE_API int32_t zorvane_datawriter_get_liveliness_lost_status(
    ZorvaneDataWriter* writer, ZorvaneLivelinessLostStatus* status_out);
ZORVANE_API int32_t zorvane_datawriter_get_offered_deadline_missed_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedDeadlineMissedStatus* status_out);
ZORVANE_API int32_t zorvane_datawriter_get_offered_incompatible_qos_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedIncompatibleQosStatus* status_out);
ZORVANE_API int32_t zorvane_datawriter_get_offered_incompatible_type_status(
    ZorvaneDataWriter* writer, ZorvaneOfferedIncompatibleTypeStatus* status_out);
/* listener NULL removes it. No status is replayed. */
ZORVANE_API int32_t zorvane_datawriter_set_listener(ZorvaneDataWriter* writer,
                                                    const CDataWriterListener* listener,
                                                    uint32_t mask);
/* All fields zero when none is installed. */
ZORVANE_API int32_t zorvane_datawriter_get_listener(ZorvaneDataWriter* writer,
                                                    CDataWriterListener* listener_out);

/* Writing. The bytes are copied or sent before the call returns. Time stamps: negative seconds
 * or (0x7fffffff, 0x7fffffff) return ZorvaneBadParameter. Instance handles are 16 bytes; NULL
 * or 16 zero bytes is none. */
ZORVANE_API int32_t zorvane_datawriter_write_serialized(ZorvaneDataWriter* writer,
                                                        const uint8_t* data, size_t length);
ZORVANE_API int32_t zorvane_datawriter_write_serialized_w_timestamp(ZorvaneDataWriter* writer,
                                                                    const uint8_t* data,
                                                                    size_t length, int32_t sec,
                                                                    uint32_t nanosec);
/* A loan: a buffer of at least size bytes (its whole capacity may be written) to serialize one
 * sample into, then commit (the first size bytes are written; stamped with the participant's
 * clock) or abort. A size above the largest sample the library carries (32 MiB) returns
 * ZorvaneOutOfResources. A successful commit frees the loan; a failed one leaves it for abort.
 * A loan is committed through the writer it came from, else ZorvaneBadParameter (it stays
 * full); committing a consumed loan returns ZorvaneError. */
ZORVANE_API int32_t zorvane_datawriter_prepare_serialized_write(
    ZorvaneDataWriter* writer, size_t size, uint8_t** data_out, size_t* capacity_out,
    ZorvaneSerializedWriteLoan** loan_out);
ZORVANE_API int32_t zorvane_datawriter_commit_serialized_write(ZorvaneDataWriter* writer,
                                                               ZorvaneSerializedWriteLoan* loan,
                                                               size_t size);
/* NULL does nothing. */
ZORVANE_API int32_t zorvane_datawriter_abort_serialized_write(ZorvaneSerializedWriteLoan* loan);
ZORVANE_API int32_t zorvane_datawriter_register_instance(ZorvaneDataWriter* writer,
                                                         const uint8_t* key, size_t length,
                                                         uint8_t* handle_out);
/* With data the instance is the data's key (and handle, when given, must be its); without
 * data it is the handle's, ZorvaneBadParameter for none or an unknown one. */
ZORVANE_API int32_t zorvane_datawriter_dispose(ZorvaneDataWriter* writer, const uint8_t* data,
                                               size_t length, const uint8_t* handle);
ZORVANE_API int32_t zorvane_datawriter_unregister_instance(ZorvaneDataWriter* writer,
                                                           const uint8_t* data, size_t length,
                                                           const uint8_t* handle);
/* 16 zero bytes when the sample's key has no instance. */
ZORVANE_API int32_t zorvane_datawriter_lookup_instance(ZorvaneDataWriter* writer,
                                                       const uint8_t* key, size_t length,
                                                       uint8_t* handle_out);
/* The instance's serialized key; its length is always written, ZorvaneBufferTooSmall when
 * buf_len is shorter. */
ZORVANE_API int32_t zorvane_datawriter_get_key_value(ZorvaneDataWriter* writer,
                                                     const uint8_t* handle, uint8_t* key_buf,
                                                     size_t buf_len, size_t* key_size_out);
ZORVANE_API int32_t zorvane_datawriter_assert_liveliness(ZorvaneDataWriter* writer);
/* ZorvaneTimeout unless every reliable reader acknowledged everything in time; a negative
 * time-out returns ZorvaneBadParameter. */
ZORVANE_API int32_t zorvane_datawriter_wait_for_acknowledgments(ZorvaneDataWriter* writer,
                                                                int64_t timeout_ms);

/* Data readers --------------------------------------------------------------------------- */

ZORVANE_API int32_t zorvane_create_datareader(ZorvaneSubscriber* subscriber, ZorvaneTopic* topic,
                                              const ZorvaneDataReaderQos* qos,
                                              const CDataReaderListener* listener, uint32_t mask,
                                              ZorvaneDataReader** reader_out);
ZORVANE_API int32_t zorvane_create_datareader_with_profile(
    ZorvaneSubscriber* subscriber, ZorvaneTopic* topic, const char* qos_path,
    const CDataReaderListener* listener, uint32_t mask, ZorvaneDataReader** reader_out);
ZORVANE_API int32_t zorvane_delete_datareader(ZorvaneDataReader* reader);
ZORVANE_API int32_t zorvane_datareader_set_qos(ZorvaneDataReader* reader,
                                               const ZorvaneDataReaderQos* qos);
ZORVANE_API int32_t zorvane_datareader_get_qos(ZorvaneDataReader* reader,
                                               ZorvaneDataReaderQos** qos_out);
ZORVANE_API int32_t zorvane_datareader_get_guid(ZorvaneDataReader* reader, uint8_t* guid_out);
/* key: the serialized key bytes, compared with what get_key_value answers. 16 zero bytes when
 * no instance has them. */
ZORVANE_API int32_t zorvane_datareader_lookup_instance(ZorvaneDataReader* reader,
                                                       const uint8_t* key, size_t length,
                                                       uint8_t* handle_out);
ZORVANE_API int32_t zorvane_datareader_get_key_value(ZorvaneDataReader* reader,
                                                     const uint8_t* handle, uint8_t* key_buf,
                                                     size_t buf_len, size_t* key_size_out);
ZORVANE_API int32_t zorvane_datareader_has_data(ZorvaneDataReader* reader, uint8_t* has_data_out);
/* ZorvaneUnsupported: no historical data is fetched. Never waits. */
ZORVANE_API int32_t zorvane_datareader_wait_for_historical_data(ZorvaneDataReader* reader);
ZORVANE_API int32_t zorvane_datareader_get_subscription_matched_status(
    ZorvaneDataReader* reader, ZorvaneSubscriptionMatchedStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_liveliness_changed_status(
    ZorvaneDataReader* reader, ZorvaneLivelinessChangedStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_sample_rejected_status(
    ZorvaneDataReader* reader, ZorvaneSampleRejectedStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_sample_lost_status(ZorvaneDataReader* reader,
                                                              ZorvaneSampleLostStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_requested_deadline_missed_status(
    ZorvaneDataReader* reader, ZorvaneRequestedDeadlineMissedStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_requested_incompatible_qos_status(
    ZorvaneDataReader* reader, ZorvaneRequestedIncompatibleQosStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_get_requested_incompatible_type_status(
    ZorvaneDataReader* reader, ZorvaneRequestedIncompatibleTypeStatus* status_out);
ZORVANE_API int32_t zorvane_datareader_set_listener(ZorvaneDataReader* reader,
                                                    const CDataReaderListener* listener,
                                                    uint32_t mask);
ZORVANE_API int32_t zorvane_datareader_get_listener(ZorvaneDataReader* reader,
                                                    CDataReaderListener* listener_out);

/* Reads and takes. A read marks the samples READ, a take removes them. ZorvaneNoData when no
 * sample matches.
 *
 * One sample into the caller's buffer: the first not yet read sample (or, with the _w_states
 * forms, the first whose states lie in the masks). Its length is written to actual_size_out;
 * when it carries data longer than buf_len, ZorvaneBufferTooSmall and the sample stays as it
 * was (the plain forms then write valid_data 1). A notice without data is returned whatever
 * buf_len, its bytes not copied. */
ZORVANE_API int32_t zorvane_datareader_take_serialized(ZorvaneDataReader* reader, uint8_t* buffer,
                                                       size_t buf_len, size_t* actual_size_out,
                                                       uint8_t* valid_data_out);
ZORVANE_API int32_t zorvane_datareader_read_serialized(ZorvaneDataReader* reader, uint8_t* buffer,
                                                       size_t buf_len, size_t* actual_size_out,
                                                       uint8_t* valid_data_out);
ZORVANE_API int32_t zorvane_datareader_take_serialized_w_info(ZorvaneDataReader* reader,
                                                              uint8_t* buffer, size_t buf_len,
                                                              size_t* actual_size_out,
                                                              CSampleInfo* info_out);
ZORVANE_API int32_t zorvane_datareader_read_serialized_w_info(ZorvaneDataReader* reader,
                                                              uint8_t* buffer, size_t buf_len,
                                                              size_t* actual_size_out,
                                                              CSampleInfo* info_out);
ZORVANE_API int32_t zorvane_datareader_take_serialized_w_states(
    ZorvaneDataReader* reader, uint8_t* buffer, size_t buf_len, size_t* actual_size_out,
    CSampleInfo* info_out, uint32_t sample_states, uint32_t view_states, uint32_t instance_states);
ZORVANE_API int32_t zorvane_datareader_read_serialized_w_states(
    ZorvaneDataReader* reader, uint8_t* buffer, size_t buf_len, size_t* actual_size_out,
    CSampleInfo* info_out, uint32_t sample_states, uint32_t view_states, uint32_t instance_states);
/* Takes the first not yet read sample without copying: its bytes stay valid until the loan is
 * returned. A notice without data gives its length and valid_data 0, and no loan. */
ZORVANE_API int32_t zorvane_datareader_take_serialized_loaned(ZorvaneDataReader* reader,
                                                              const uint8_t** data_out,
                                                              size_t* actual_size_out,
                                                              uint8_t* valid_data_out,
                                                              ZorvaneSerializedReadLoan** loan_out);
/* NULL does nothing. */
ZORVANE_API int32_t zorvane_datareader_return_serialized_loan(ZorvaneSerializedReadLoan* loan);

/* Batches: at most max_samples samples (-1: all; 0 returns ZorvaneBadParameter) in the reader's
 * order, into a new sequence the caller deletes. Without masks every sample qualifies, read
 * ones too. The instance forms read one instance, its handle taken as given. */
ZORVANE_API int32_t zorvane_datareader_take_serialized_batch(ZorvaneDataReader* reader,
                                                             int32_t max_samples,
                                                             ZorvaneSampleSeq** seq_out);
ZORVANE_API int32_t zorvane_datareader_read_serialized_batch(ZorvaneDataReader* reader,
                                                             int32_t max_samples,
                                                             ZorvaneSampleSeq** seq_out);
ZORVANE_API int32_t zorvane_datareader_take_serialized_batch_w_states(
    ZorvaneDataReader* reader, int32_t max_samples, ZorvaneSampleSeq** seq_out,
    uint32_t sample_states, uint32_t view_states, uint32_t instance_states);
ZORVANE_API int32_t zorvane_datareader_read_serialized_batch_w_states(
    ZorvaneDataReader* reader, int32_t max_samples, ZorvaneSampleSeq** seq_out,
    uint32_t sample_states, uint32_t view_states, uint32_t instance_states);
ZORVANE_API int32_t zorvane_datareader_take_instance_serialized_batch(
    ZorvaneDataReader* reader, const uint8_t* handle, int32_t max_samples, uint32_t sample_states,
    uint32_t view_states, uint32_t instance_states, ZorvaneSampleSeq** seq_out);
ZORVANE_API int32_t zorvane_datareader_read_instance_serialized_batch(
    ZorvaneDataReader* reader, const uint8_t* handle, int32_t max_samples, uint32_t sample_states,
    uint32_t view_states, uint32_t instance_states, ZorvaneSampleSeq** seq_out);

/* Sample sequences. An index at or past the end returns ZorvaneBadParameter. */
ZORVANE_API size_t zorvane_sample_seq_length(const ZorvaneSampleSeq* seq);
ZORVANE_API int32_t zorvane_sample_seq_get_data(const ZorvaneSampleSeq* seq, size_t index,
                                                uint8_t* buffer, size_t buf_len,
                                                size_t* actual_size_out);
ZORVANE_API int32_t zorvane_sample_seq_get_info(const ZorvaneSampleSeq* seq, size_t index,
                                                CSampleInfo* info_out);
ZORVANE_API int32_t zorvane_sample_seq_delete(ZorvaneSampleSeq* seq);

/* Content-filtered topics. */


/* Conditions, wait-sets and condition sequences. */


/* Type information, dynamic values and dynamic data. */


/* Dynamic-type topics, writers and readers. */


/* XML type definitions. */
/* Type-object handles hold one type object (and the type objects it refers to, when their
 * creator gives them); each is the caller's, independent of where it came from, and freed with
 * zorvane_type_object_destroy (NULL ignored). The accessors read a complete structure's own
 * members, base members not included, and return ZorvaneWrongTypeObjectKind for any other type
 * object (a minimal one included); an index at or past the member count returns
 * ZorvaneBadParameter. */
typedef struct ZorvaneTypeObject ZorvaneTypeObject;
/* A shared reference to a dynamic type support; topics and data made with it keep their own.
 * Freed with zorvane_dynamic_type_support_destroy (NULL ignored). */
typedef struct ZorvaneDynamicTypeSupport ZorvaneDynamicTypeSupport;
/* An XML type registry of the caller's own, freed with zorvane_xml_type_registry_destroy (NULL
 * ignored) together with what it registered; handles taken from it outlive it. Not for loads
 * from one thread while another uses it. */
typedef struct ZorvaneXmlTypeRegistry ZorvaneXmlTypeRegistry;

/* type_code: 0 boolean, 1 byte, 2 char8, 3 int8, 4 int16, 5 int32, 6 int64, 7 uint8, 8 uint16,
 * 9 uint32, 10 uint64, 11 float32, 12 float64, 13 string, 14 char16, 15 wide string, 16 nested
 * or named type, 17 sequence, 18 array, 19 map. flags: 1 key, 2 optional, 4 must understand,
 * 8 external (a key reports 5). */
typedef struct ZorvaneTypeObjectMemberInfo {
  uint32_t member_id;
  uint32_t type_code;
  uint32_t flags;
} ZorvaneTypeObjectMemberInfo;

ZORVANE_API void zorvane_type_object_destroy(ZorvaneTypeObject* t);
/* 0 final, 1 appendable, 2 mutable. */
ZORVANE_API int32_t zorvane_type_object_extensibility(const ZorvaneTypeObject* t, int32_t* out);
ZORVANE_API int32_t zorvane_type_object_member_count(const ZorvaneTypeObject* t, int32_t* out);
/* ZorvaneWrongTypeObjectKind for a member of a type without a code (float128). */
ZORVANE_API int32_t zorvane_type_object_member_info(const ZorvaneTypeObject* t, uint32_t index,
                                                    ZorvaneTypeObjectMemberInfo* out);
/* The name's length in bytes is written to out_len even when buf is too small
 * (ZorvaneBufferTooSmall unless buf_len holds the name and its NUL). */
ZORVANE_API int32_t zorvane_type_object_member_name(const ZorvaneTypeObject* t, uint32_t index,
                                                    char* buf, size_t buf_len, size_t* out_len);
/* The position of the first member of that name; ZorvaneNotFound when none has it. */
ZORVANE_API int32_t zorvane_type_object_find_member(const ZorvaneTypeObject* t, const char* name,
                                                    int32_t* index_out);

ZORVANE_API int32_t zorvane_xml_type_registry_create(ZorvaneXmlTypeRegistry** out);
/* Loads the file and, first, the files it includes (a relative include beside its includer;
 * regular files up to 16 MiB, depth 32, a cycle refused). ZorvaneError with the registry's text,
 * e.g. "Failed to resolve XML types file <path>: <cause>"; out is then left alone. */
ZORVANE_API int32_t zorvane_xml_type_registry_from_file(const char* path,
                                                        ZorvaneXmlTypeRegistry** out);
/* Failures as above; what was registered before a failure stays. */
ZORVANE_API int32_t zorvane_xml_type_registry_load_file(ZorvaneXmlTypeRegistry* registry,
                                                        const char* path);
/* Include elements of the text are not followed. */
ZORVANE_API int32_t zorvane_xml_type_registry_load_str(ZorvaneXmlTypeRegistry* registry,
                                                       const char* xml);
/* ZorvaneError "XML types: type '<name>' not found" for an unknown or typedef name. */
ZORVANE_API int32_t zorvane_xml_type_registry_get_type_support(
    const ZorvaneXmlTypeRegistry* registry, const char* name, ZorvaneDynamicTypeSupport** out);
/* A copy of the complete type object; ZorvaneNotFound, no text, for an unknown or typedef
 * name. */
ZORVANE_API int32_t zorvane_xml_type_registry_get_type_object(
    const ZorvaneXmlTypeRegistry* registry, const char* name, ZorvaneTypeObject** out);
/* Registered types (typedefs are not), listed in registration order: included files first,
 * referenced types before those referring to them. */
ZORVANE_API int32_t zorvane_xml_type_registry_type_count(const ZorvaneXmlTypeRegistry* registry,
                                                         size_t* out);
/* Length and buffer as zorvane_type_object_member_name. */
ZORVANE_API int32_t zorvane_xml_type_registry_type_name(const ZorvaneXmlTypeRegistry* registry,
                                                        size_t index, char* buf, size_t buf_len,
                                                        size_t* out_len);
ZORVANE_API void zorvane_xml_type_registry_destroy(ZorvaneXmlTypeRegistry* registry);
ZORVANE_API void zorvane_dynamic_type_support_destroy(ZorvaneDynamicTypeSupport* support);


/* QoS profiles, configured participants and environment overrides. */


/* Discovery data. */


#ifdef __cplusplus
}
#endif

#endif /* ZORVANE_ZORVANE_H */
