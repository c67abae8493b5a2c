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

/* Participant properties: named text and binary settings of the transport and security set-up
 * ("zorvane.transport", "zorvane.tls.ca_file", ...). Setting a name already present replaces its
 * value in place; text and binary properties are separate lists, and the find, remove and
 * listing calls see only the text ones. propagate is a boolean (non-zero: true). */
ZORVANE_API int32_t zorvane_participant_qos_add_property(ZorvaneDomainParticipantQos* qos,
                                                         const char* name, const char* value,
                                                         uint8_t propagate);
/* data may be NULL when length is 0. */
ZORVANE_API int32_t zorvane_participant_qos_add_binary_property(ZorvaneDomainParticipantQos* qos,
                                                                const char* name,
                                                                const uint8_t* data,
                                                                size_t length, uint8_t propagate);
/* The value's bytes, without a NUL; its length is always stored through out_len (0 and
 * ZorvaneNoData when there is no such property), and ZorvaneBufferTooSmall when buf_len is
 * shorter. out_buf may be NULL for an empty value. */
ZORVANE_API int32_t zorvane_participant_qos_find_property(ZorvaneDomainParticipantQos* qos,
                                                          const char* name, uint8_t* out_buf,
                                                          size_t buf_len, size_t* out_len);
/* ZorvaneNoData when there is no text property of that name. */
ZORVANE_API int32_t zorvane_participant_qos_remove_property(ZorvaneDomainParticipantQos* qos,
                                                            const char* name);
/* Called for each listed property with copies that live until it returns; non-zero stops the
 * listing. */
typedef int (*ZorvanePropertyCallback)(const char* name, const char* value, void* user_data);
/* Each text property whose name starts with prefix ("" lists all), in order. A NULL callback
 * gives ZorvaneNullPointer with no message; a name or value holding a NUL byte stops the
 * listing with ZorvaneBadParameter. */
ZORVANE_API int32_t zorvane_participant_qos_get_properties_with_prefix(
    ZorvaneDomainParticipantQos* qos, const char* prefix, ZorvanePropertyCallback callback,
    void* user_data);
/* The UDP multicast time-to-live of the participant's transport, as the property
 * "zorvane.transport.UDPv4.multicast_ttl". Without it the transport takes ZORVANE_MULTICAST_TTL,
 * then 1. */
ZORVANE_API int32_t zorvane_participant_qos_set_multicast_ttl(ZorvaneDomainParticipantQos* qos,
                                                              uint8_t ttl);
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
/* A filter over one topic of the same participant: an expression in the DDS SQL filter subset
 * with "%0", "%1", ... standing for the parameters, given in that order. With parameter_count 0
 * expression_parameters may be NULL; otherwise a NULL array or a NULL or non-UTF-8 text among
 * the first parameter_count returns ZorvaneBadParameter and changes nothing. An expression that
 * does not parse, or one naming a parameter beyond the count, returns ZorvaneError with the
 * filter's text (for instance "Parameter %1 not found: only 1 parameters provided"). Operations
 * on a deleted one return ZorvaneAlreadyDeleted. The caller frees the handle with
 * zorvane_delete_contentfilteredtopic. */
typedef struct ZorvaneContentFilteredTopic ZorvaneContentFilteredTopic;
ZORVANE_API int32_t zorvane_create_contentfilteredtopic(
    ZorvaneDomainParticipant* participant, const char* topic_name, ZorvaneTopic* related_topic,
    const char* filter_expression, const char* const* expression_parameters, size_t parameter_count,
    ZorvaneContentFilteredTopic** cft_out);
/* cft NULL returns ZorvaneNullPointer and stores nothing. */
ZORVANE_API int32_t zorvane_contentfilteredtopic_set_expression_parameters(
    ZorvaneContentFilteredTopic* cft, const char* const* expression_parameters,
    size_t parameter_count);
/* cft or filter_expression NULL returns ZorvaneNullPointer and stores nothing. Filtering is
 * switched on again. */
ZORVANE_API int32_t zorvane_contentfilteredtopic_set_filter_expression(
    ZorvaneContentFilteredTopic* cft, const char* filter_expression,
    const char* const* expression_parameters, size_t parameter_count);
/* enabled 0: the topic's readers take every sample without evaluating the filter. cft NULL
 * returns ZorvaneNullPointer and stores nothing. */
ZORVANE_API int32_t zorvane_contentfilteredtopic_set_enabled(ZorvaneContentFilteredTopic* cft,
                                                             int32_t enabled);
/* ZorvanePreconditionNotMet while a reader uses it; on failure the handle stays valid. */
ZORVANE_API int32_t zorvane_delete_contentfilteredtopic(ZorvaneContentFilteredTopic* cft);
/* A reader of the content-filtered topic, created as zorvane_create_datareader creates one;
 * ZorvaneError for a content-filtered topic of another participant. */
ZORVANE_API int32_t zorvane_create_datareader_cft(ZorvaneSubscriber* subscriber,
                                                  ZorvaneContentFilteredTopic* cft,
                                                  const ZorvaneDataReaderQos* qos,
                                                  const CDataReaderListener* listener,
                                                  uint32_t mask, ZorvaneDataReader** reader_out);

/* Conditions, wait-sets and condition sequences. */

/* Status-condition record: a caller-owned view of one entity's status condition. Every record
 * taken from one entity acts on the same masks and counts as one condition in a wait-set; a
 * record may outlive its entity. */
typedef struct ZorvaneStatusCondition ZorvaneStatusCondition;
/* Guard condition: a caller-owned reference to a condition whose trigger the caller sets. */
typedef struct ZorvaneGuardCondition ZorvaneGuardCondition;
/* Read or query condition of a data reader, caller-owned until zorvane_readcondition_delete. */
typedef struct ZorvaneReadCondition ZorvaneReadCondition;
/* Wait-set: a caller-owned reference; it holds its own reference to each attached condition,
 * so deleting a condition's handle leaves it attached. */
typedef struct ZorvaneWaitSet ZorvaneWaitSet;
/* The conditions one wait found triggered, never empty; caller-owned. */
typedef struct ZorvaneConditionSeq ZorvaneConditionSeq;
/* One condition of any kind taken out of a condition sequence; caller-owned. */
typedef struct ZorvaneCondition ZorvaneCondition;

/* A new record of the entity's status condition (enabled statuses 0x7fff at first) through
 * condition_out; 20 for a deleted entity. Released with zorvane_statuscondition_delete. */
ZORVANE_API int32_t zorvane_datareader_get_statuscondition(ZorvaneDataReader* reader,
                                                           ZorvaneStatusCondition** condition_out);
ZORVANE_API int32_t zorvane_datawriter_get_statuscondition(ZorvaneDataWriter* writer,
                                                           ZorvaneStatusCondition** condition_out);
ZORVANE_API int32_t zorvane_participant_get_statuscondition(ZorvaneDomainParticipant* participant,
                                                            ZorvaneStatusCondition** condition_out);
ZORVANE_API int32_t zorvane_publisher_get_statuscondition(ZorvanePublisher* publisher,
                                                          ZorvaneStatusCondition** condition_out);
ZORVANE_API int32_t zorvane_subscriber_get_statuscondition(ZorvaneSubscriber* subscriber,
                                                           ZorvaneStatusCondition** condition_out);
ZORVANE_API int32_t zorvane_topic_get_statuscondition(ZorvaneTopic* topic,
                                                      ZorvaneStatusCondition** condition_out);
/* The entity's status-change bits (the ZORVANE_*_STATUS bits changed and not read since); 20
 * for a deleted entity. Reading a status clears its bit. */
ZORVANE_API int32_t zorvane_datareader_get_status_changes(ZorvaneDataReader* reader,
                                                          uint32_t* mask_out);
ZORVANE_API int32_t zorvane_datawriter_get_status_changes(ZorvaneDataWriter* writer,
                                                          uint32_t* mask_out);
ZORVANE_API int32_t zorvane_participant_get_status_changes(ZorvaneDomainParticipant* participant,
                                                           uint32_t* mask_out);
ZORVANE_API int32_t zorvane_publisher_get_status_changes(ZorvanePublisher* publisher,
                                                         uint32_t* mask_out);
ZORVANE_API int32_t zorvane_subscriber_get_status_changes(ZorvaneSubscriber* subscriber,
                                                          uint32_t* mask_out);
ZORVANE_API int32_t zorvane_topic_get_status_changes(ZorvaneTopic* topic, uint32_t* mask_out);
/* Stores mask & 0x7fff as the enabled statuses of every record of the entity; wakes the
 * wait-sets the condition is attached to when an enabled status has changed. */
ZORVANE_API int32_t zorvane_statuscondition_set_enabled_statuses(ZorvaneStatusCondition* condition,
                                                                 uint32_t mask);
ZORVANE_API int32_t zorvane_statuscondition_get_enabled_statuses(ZorvaneStatusCondition* condition,
                                                                 uint32_t* mask_out);
/* 1 while an enabled status has changed and not been read, else 0. */
ZORVANE_API int32_t zorvane_statuscondition_get_trigger_value(ZorvaneStatusCondition* condition,
                                                              uint8_t* value_out);
/* Releases the record only: the entity and its condition stay. */
ZORVANE_API int32_t zorvane_statuscondition_delete(ZorvaneStatusCondition* condition);

/* A new guard condition, not triggered, through condition_out. */
ZORVANE_API int32_t zorvane_guardcondition_new(ZorvaneGuardCondition** condition_out);
/* Stores the trigger (nonzero: triggered); triggering wakes every wait-set it is attached to. */
ZORVANE_API int32_t zorvane_guardcondition_set_trigger_value(ZorvaneGuardCondition* condition,
                                                             uint8_t value);
ZORVANE_API int32_t zorvane_guardcondition_get_trigger_value(ZorvaneGuardCondition* condition,
                                                             uint8_t* value_out);
/* Releases this handle's reference; an attached condition stays in its wait-sets. */
ZORVANE_API int32_t zorvane_guardcondition_delete(ZorvaneGuardCondition* condition);

/* Read condition: the reader's samples whose sample, view and instance states lie in the masks
 * (low 16 bits each; 0 matches nothing). Query condition: those of them that satisfy
 * query_expression with its parameters (%0, %1, ...; parameters may be NULL when
 * parameter_count is 0), returned in the order of its ORDER BY fields, else by sequence
 * number. 11 for text that is not UTF-8 or a NULL parameter; the query's own errors as 1 with
 * their text; 20 for a deleted reader. */
ZORVANE_API int32_t zorvane_datareader_create_readcondition(ZorvaneDataReader* reader,
                                                            uint32_t sample_states,
                                                            uint32_t view_states,
                                                            uint32_t instance_states,
                                                            ZorvaneReadCondition** condition_out);
ZORVANE_API int32_t zorvane_datareader_create_querycondition(
    ZorvaneDataReader* reader, uint32_t sample_states, uint32_t view_states,
    uint32_t instance_states, const char* query_expression, const char* const* parameters,
    size_t parameter_count, ZorvaneReadCondition** condition_out);
/* 1 while the reader holds a sample the condition selects, else 0. */
ZORVANE_API int32_t zorvane_readcondition_get_trigger_value(ZorvaneReadCondition* condition,
                                                            uint8_t* value_out);
/* Replaces a query condition's parameters for the reads and takes that follow; 11 for a read
 * condition or parameters as above; 1 with its text for too few parameters. */
ZORVANE_API int32_t zorvane_querycondition_set_query_parameters(ZorvaneReadCondition* condition,
                                                                const char* const* parameters,
                                                                size_t parameter_count);
/* Removes the condition from its reader (0 when the reader is gone, 20 when it was deleted) and
 * frees the handle in every case: unlike the other deletes, the handle is invalid afterwards
 * also when the result is not 0. */
ZORVANE_API int32_t zorvane_readcondition_delete(ZorvaneReadCondition* condition);
/* Takes or reads up to max_samples (-1: all) of the samples the condition selects, in its
 * order, into a new sequence; 24 for a condition of another reader (nothing read then), NULL
 * and 27 when none is selected. */
ZORVANE_API int32_t zorvane_datareader_take_serialized_batch_w_readcondition(
    ZorvaneDataReader* reader, ZorvaneReadCondition* condition, int32_t max_samples,
    ZorvaneSampleSeq** seq_out);
ZORVANE_API int32_t zorvane_datareader_read_serialized_batch_w_readcondition(
    ZorvaneDataReader* reader, ZorvaneReadCondition* condition, int32_t max_samples,
    ZorvaneSampleSeq** seq_out);

/* A new wait-set without conditions through waitset_out. */
ZORVANE_API int32_t zorvane_waitset_new(ZorvaneWaitSet** waitset_out);
/* Attaching an attached condition changes nothing and answers 0; a condition may be attached
 * to several wait-sets and wakes each. Detaching answers 24 when it is not attached; records
 * of one entity's status condition are one condition. */
ZORVANE_API int32_t zorvane_waitset_attach_guardcondition(ZorvaneWaitSet* waitset,
                                                          ZorvaneGuardCondition* condition);
ZORVANE_API int32_t zorvane_waitset_attach_statuscondition(ZorvaneWaitSet* waitset,
                                                           ZorvaneStatusCondition* condition);
ZORVANE_API int32_t zorvane_waitset_attach_readcondition(ZorvaneWaitSet* waitset,
                                                         ZorvaneReadCondition* condition);
ZORVANE_API int32_t zorvane_waitset_detach_guardcondition(ZorvaneWaitSet* waitset,
                                                          ZorvaneGuardCondition* condition);
ZORVANE_API int32_t zorvane_waitset_detach_statuscondition(ZorvaneWaitSet* waitset,
                                                           ZorvaneStatusCondition* condition);
ZORVANE_API int32_t zorvane_waitset_detach_readcondition(ZorvaneWaitSet* waitset,
                                                         ZorvaneReadCondition* condition);
/* Blocks until an attached condition is triggered (at once when one is) and stores the
 * triggered ones in a new sequence through conditions_out, unless it is NULL; 2 with nothing
 * stored once the time-out has passed. A negative time-out, or one beyond 2^31 - 1 seconds,
 * waits without limit. */
ZORVANE_API int32_t zorvane_waitset_wait_ex(ZorvaneWaitSet* waitset, int64_t timeout_ms,
                                            ZorvaneConditionSeq** conditions_out);
ZORVANE_API int32_t zorvane_waitset_wait_ex_ns(ZorvaneWaitSet* waitset, int64_t timeout_ns,
                                               ZorvaneConditionSeq** conditions_out);
/* Releases this handle's reference; not while a wait through it runs. */
ZORVANE_API int32_t zorvane_waitset_delete(ZorvaneWaitSet* waitset);

ZORVANE_API int32_t zorvane_condition_seq_length(const ZorvaneConditionSeq* seq, size_t* count_out);
/* A new handle of the entry at index; 11 without a message past the end. */
ZORVANE_API int32_t zorvane_condition_seq_get(const ZorvaneConditionSeq* seq, size_t index,
                                              ZorvaneCondition** condition_out);
/* Releases the sequence; handles taken out of it stay valid. */
ZORVANE_API int32_t zorvane_condition_seq_delete(ZorvaneConditionSeq* seq);
/* The condition's trigger as its kind has it: 1 or 0. */
ZORVANE_API int32_t zorvane_condition_get_trigger_value(const ZorvaneCondition* condition,
                                                        uint8_t* triggered_out);
ZORVANE_API int32_t zorvane_condition_delete(ZorvaneCondition* condition);


/* Type information, dynamic values and dynamic data. */

/* A type-information builder: a structure, enumeration or bitmask described field by field.
 * Owned by the caller, freed with zorvane_type_info_destroy (NULL ignored); later changes do not
 * reach topics or builders that already used it. Texts that are not UTF-8 return
 * ZorvaneBadParameter; nothing else is checked (repeated names and values are kept). */
typedef struct ZorvaneTypeInfo ZorvaneTypeInfo;

/* Structures: extensibility -1 (appendable), 0 final, 1 appendable, 2 mutable; else
 * ZorvaneBadParameter. Enumerations and bitmasks keep the low 16 bits of bit_bound. */
ZORVANE_API int32_t zorvane_type_info_create(const char* type_name, int32_t extensibility,
                                             ZorvaneTypeInfo** out);
ZORVANE_API int32_t zorvane_type_info_create_enum(const char* type_name, int32_t bit_bound,
                                                  ZorvaneTypeInfo** out);
ZORVANE_API int32_t zorvane_type_info_create_bitmask(const char* type_name, int32_t bit_bound,
                                                     ZorvaneTypeInfo** out);
ZORVANE_API void zorvane_type_info_destroy(ZorvaneTypeInfo* type_info);

/* Literals (is_default non-zero marks the default) and flags (the low 16 bits of position); on
 * a builder of another kind nothing is added and ZorvaneOk is returned. */
ZORVANE_API int32_t zorvane_type_info_add_enum_literal(ZorvaneTypeInfo* type_info,
                                                       const char* literal_name, int32_t value,
                                                       int32_t is_default);
ZORVANE_API int32_t zorvane_type_info_add_bitmask_flag(ZorvaneTypeInfo* type_info,
                                                       const char* flag_name, int32_t position);

/* Structure fields, in the order added; member ids count from 0. Flags: 1 key (key and must
 * understand), 2 optional, 4 must understand, 8 external; other bits are ignored. Element type
 * codes: 0 boolean, 1 byte, 2 char8, 3 int8, 4 int16, 5 int32, 6 int64, 7 uint8, 8 uint16,
 * 9 uint32, 10 uint64, 11 float32, 12 float64, 13 string, 14 char16, 15 wstring; above 15
 * ZorvaneBadParameter. A string's max_length 0 is unbounded; a sequence bound 0 unbounded; an
 * array has one dimension. */
ZORVANE_API int32_t zorvane_type_info_add_field(ZorvaneTypeInfo* type_info, const char* field_name,
                                                uint32_t type_code, uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_string_field(ZorvaneTypeInfo* type_info,
                                                       const char* field_name, uint32_t max_length,
                                                       uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_wstring_field(ZorvaneTypeInfo* type_info,
                                                        const char* field_name, uint32_t max_length,
                                                        uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_sequence_field(ZorvaneTypeInfo* type_info,
                                                         const char* field_name,
                                                         uint32_t element_type_code, uint32_t bound,
                                                         uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_array_field(ZorvaneTypeInfo* type_info,
                                                      const char* field_name,
                                                      uint32_t element_type_code, uint32_t length,
                                                      uint32_t flags);
/* A type known only by its name (the name hash of type_hash_name). */
ZORVANE_API int32_t zorvane_type_info_add_named_type_field(ZorvaneTypeInfo* type_info,
                                                           const char* field_name,
                                                           const char* type_hash_name,
                                                           uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_sequence_of_named_field(ZorvaneTypeInfo* type_info,
                                                                  const char* field_name,
                                                                  const char* element_hash_name,
                                                                  uint32_t bound, uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_array_of_named_field(ZorvaneTypeInfo* type_info,
                                                               const char* field_name,
                                                               const char* element_hash_name,
                                                               uint32_t length, uint32_t flags);
/* A type described by another builder, as it is now: its type object (and its own
 * dependencies) become this builder's dependencies, each once. The nested builder stays the
 * caller's and may be this one. */
ZORVANE_API int32_t zorvane_type_info_add_nested_field(ZorvaneTypeInfo* type_info,
                                                       const char* field_name,
                                                       const ZorvaneTypeInfo* nested_type_info,
                                                       uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_sequence_of_nested_field(
    ZorvaneTypeInfo* type_info, const char* field_name, const ZorvaneTypeInfo* element_type_info,
    uint32_t bound, uint32_t flags);
ZORVANE_API int32_t zorvane_type_info_add_array_of_nested_field(
    ZorvaneTypeInfo* type_info, const char* field_name, const ZorvaneTypeInfo* element_type_info,
    uint32_t length, uint32_t flags);

/* Topics of a described type, created as zorvane_create_topic creates them (qos may be NULL).
 * Their type support knows the complete type object (a keyed type also its keys) and, when the
 * type is a structure that is not mutable whose fields are all integers, booleans or strings,
 * the field descriptors that content filters and ordering read. A type name already registered
 * by an earlier topic keeps that topic's type support (a warning is logged when this one knew
 * more). */
ZORVANE_API int32_t zorvane_create_topic_with_type_info(ZorvaneDomainParticipant* participant,
                                                        const char* topic_name,
                                                        const ZorvaneTypeInfo* type_info,
                                                        const ZorvaneTopicQos* qos,
                                                        ZorvaneTopic** topic_out);
/* field_count fields, in the order of the serialized body: names, type codes (0 string,
 * 1 int32, 2 uint32, 3 int16, 4 uint16, 5 int64, 6 uint64, 7 int8, 8 uint8, 9 boolean) and key
 * bytes (non-zero: a key). A NULL or non-UTF-8 name or a code above 9 returns
 * ZorvaneBadParameter before anything is registered. field_count 0 allows NULL arrays and makes
 * a topic as zorvane_create_topic does. */
ZORVANE_API int32_t zorvane_create_topic_with_field_descriptors(
    ZorvaneDomainParticipant* participant, const char* topic_name, const char* dds_type_name,
    int32_t extensibility, const ZorvaneTopicQos* qos, const char* const* field_names,
    const uint32_t* field_types, const uint8_t* field_is_key, size_t field_count,
    ZorvaneTopic** topic_out);

/* Dynamic values: one value of any kind, owning its whole tree (elements, union parts, a
 * structure's members). Kind codes: 0 bool, 1 int8, 2 int16, 3 int32, 4 int64, 5 uint8,
 * 6 uint16, 7 uint32, 8 uint64, 9 float32, 10 float64, 11 char8, 12 byte, 13 string, 14 wstring,
 * 15 enum, 16 union, 17 bitmask, 18 bitset, 19 struct, 20 sequence, 21 array, 22 map,
 * 23 optional, 24 null. Every value handed out is a new handle the caller destroys with
 * zorvane_dynamic_value_destroy (NULL ignored). ZorvaneWrongValueKind (a kind the call does not
 * take) and ZorvaneNotFound (an index past the end) leave the last error as it was. */
typedef struct ZorvaneDynamicValue ZorvaneDynamicValue;
/* A sample of a type known at run time (a structure's member values by name). */
typedef struct ZorvaneDynamicData ZorvaneDynamicData;

ZORVANE_API int32_t zorvane_dynamic_value_bool(uint8_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_i8(int8_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_i16(int16_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_i32(int32_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_i64(int64_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_u8(uint8_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_u16(uint16_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_u32(uint32_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_u64(uint64_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_f32(float value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_f64(double value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_byte(uint8_t value, ZorvaneDynamicValue** out);
/* The char's byte as a code point 0-255 (0xE9 is U+00E9). */
ZORVANE_API int32_t zorvane_dynamic_value_char8(char value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_bitmask(uint64_t value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_bitset(uint64_t value, ZorvaneDynamicValue** out);
/* The text is copied. */
ZORVANE_API int32_t zorvane_dynamic_value_string(const char* value, ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_wstring(const char* value, ZorvaneDynamicValue** out);
/* Name and value are not checked against any type. */
ZORVANE_API int32_t zorvane_dynamic_value_enum(const char* name, int32_t value,
                                               ZorvaneDynamicValue** out);
/* A copy of the data (its type shared); data stays the caller's. */
ZORVANE_API int32_t zorvane_dynamic_value_struct(const ZorvaneDynamicData* data,
                                                 ZorvaneDynamicValue** out);
/* Empty collections: sequences and arrays alike (no bound enforced), maps in insertion order. */
ZORVANE_API int32_t zorvane_dynamic_value_sequence(ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_array(ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_map(ZorvaneDynamicValue** out);

/* Hand-overs: on success the receiving value takes the given handles, which the caller must no
 * longer use or destroy. On failure they stay the caller's: ZorvaneWrongValueKind for a
 * collection of another kind, ZorvaneBadParameter for a handle given twice or given into
 * itself. */
ZORVANE_API int32_t zorvane_dynamic_value_union(ZorvaneDynamicValue* discriminator,
                                                ZorvaneDynamicValue* value,
                                                ZorvaneDynamicValue** out);
/* Appends to a sequence or an array. */
ZORVANE_API int32_t zorvane_dynamic_value_push(ZorvaneDynamicValue* collection,
                                               ZorvaneDynamicValue* element);
/* Appends a pair, equal keys allowed. */
ZORVANE_API int32_t zorvane_dynamic_value_map_insert(ZorvaneDynamicValue* map,
                                                     ZorvaneDynamicValue* key,
                                                     ZorvaneDynamicValue* value);
/* Frees the value and everything it owns, however deep. */
ZORVANE_API void zorvane_dynamic_value_destroy(ZorvaneDynamicValue* value);

/* Queries; the value is never changed. Conversions only widen: signed from narrower signed,
 * unsigned (and byte) from narrower unsigned, float64 from float32; nothing else. */
ZORVANE_API int32_t zorvane_dynamic_value_kind(const ZorvaneDynamicValue* value, int32_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_bool(const ZorvaneDynamicValue* value, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_i8(const ZorvaneDynamicValue* value, int8_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_i16(const ZorvaneDynamicValue* value, int16_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_i32(const ZorvaneDynamicValue* value, int32_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_i64(const ZorvaneDynamicValue* value, int64_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_u8(const ZorvaneDynamicValue* value, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_u16(const ZorvaneDynamicValue* value, uint16_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_u32(const ZorvaneDynamicValue* value, uint32_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_u64(const ZorvaneDynamicValue* value, uint64_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_f32(const ZorvaneDynamicValue* value, float* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_f64(const ZorvaneDynamicValue* value, double* out);
/* The code point as one byte; above 255, 0. */
ZORVANE_API int32_t zorvane_dynamic_value_as_char8(const ZorvaneDynamicValue* value, char* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_bitmask(const ZorvaneDynamicValue* value,
                                                     uint64_t* out);
ZORVANE_API int32_t zorvane_dynamic_value_as_bitset(const ZorvaneDynamicValue* value,
                                                    uint64_t* out);
/* Texts out: out_len receives the length without the NUL; ZorvaneBufferTooSmall when the text
 * and its NUL exceed buf_len, nothing copied. as_enum writes out_value before it checks buf and
 * out_len. */
ZORVANE_API int32_t zorvane_dynamic_value_as_string(const ZorvaneDynamicValue* value, char* buf,
                                                    size_t buf_len, size_t* out_len);
ZORVANE_API int32_t zorvane_dynamic_value_as_enum(const ZorvaneDynamicValue* value, char* buf,
                                                  size_t buf_len, size_t* out_len,
                                                  int32_t* out_value);
/* The display form: true, -5, 0.5, 'A', 0x0a, "text", L"text", RED(2), union(1 => "abc"),
 * bitmask(0xff), bitset(0x0), Type { ... }, [3 items], {2 entries}, Some(1), None, null; floats
 * in the shortest positional form, NaN, inf, -inf. */
ZORVANE_API int32_t zorvane_dynamic_value_to_string(const ZorvaneDynamicValue* value, char* buf,
                                                    size_t buf_len, size_t* out_len);
/* Number of elements of a sequence or array, of pairs of a map. */
ZORVANE_API int32_t zorvane_dynamic_value_len(const ZorvaneDynamicValue* value, size_t* out);
/* Deep copies of a part. */
ZORVANE_API int32_t zorvane_dynamic_value_element(const ZorvaneDynamicValue* value, size_t index,
                                                  ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_map_key(const ZorvaneDynamicValue* value, size_t index,
                                                  ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_map_value(const ZorvaneDynamicValue* value, size_t index,
                                                    ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_union_discriminator(const ZorvaneDynamicValue* value,
                                                              ZorvaneDynamicValue** out);
ZORVANE_API int32_t zorvane_dynamic_value_union_value(const ZorvaneDynamicValue* value,
                                                      ZorvaneDynamicValue** out);
/* A new dynamic data handle holding a copy of the structure. */
ZORVANE_API int32_t zorvane_dynamic_value_as_struct(const ZorvaneDynamicValue* value,
                                                    ZorvaneDynamicData** out);

/* Dynamic data. Reads take a member path: segments separated by ".", each a member name with at
 * most one element index ("list[2].x"; "+2" counts as 2; any other bracket text is part of no
 * index, the segment then naming the member whole). ZorvaneNotFound when the path reaches
 * nothing (a member never set included), ZorvaneWrongValueKind when the value there is of a
 * kind the call does not take; neither touches the last error. The getters convert as the
 * zorvane_dynamic_value_as_ calls do. */
ZORVANE_API void zorvane_dynamic_data_destroy(ZorvaneDynamicData* data);
/* A copy of the structure at the path, type shared. */
ZORVANE_API int32_t zorvane_dynamic_data_get_member(const ZorvaneDynamicData* data,
                                                    const char* field_path,
                                                    ZorvaneDynamicData** out);
/* A deep copy of the value at the path, whatever its kind. */
ZORVANE_API int32_t zorvane_dynamic_data_get_value(const ZorvaneDynamicData* data, const char* path,
                                                   ZorvaneDynamicValue** out);
/* Elements of a sequence or array (a map is ZorvaneWrongValueKind). */
ZORVANE_API int32_t zorvane_dynamic_data_get_len(const ZorvaneDynamicData* data,
                                                 const char* field_path, size_t* out);
/* out_len is set first; ZorvaneBufferTooSmall when the text and its NUL exceed buf_len. */
ZORVANE_API int32_t zorvane_dynamic_data_get_string(const ZorvaneDynamicData* data,
                                                    const char* field_path, char* out_buf,
                                                    size_t buf_len, size_t* out_len);
ZORVANE_API int32_t zorvane_dynamic_data_get_bool(const ZorvaneDynamicData* data,
                                                  const char* field_path, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_i8(const ZorvaneDynamicData* data,
                                                const char* field_path, int8_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_u8(const ZorvaneDynamicData* data,
                                                const char* field_path, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_i16(const ZorvaneDynamicData* data,
                                                 const char* field_path, int16_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_u16(const ZorvaneDynamicData* data,
                                                 const char* field_path, uint16_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_i32(const ZorvaneDynamicData* data,
                                                 const char* field_path, int32_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_u32(const ZorvaneDynamicData* data,
                                                 const char* field_path, uint32_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_i64(const ZorvaneDynamicData* data,
                                                 const char* field_path, int64_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_u64(const ZorvaneDynamicData* data,
                                                 const char* field_path, uint64_t* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_f32(const ZorvaneDynamicData* data,
                                                 const char* field_path, float* out);
ZORVANE_API int32_t zorvane_dynamic_data_get_f64(const ZorvaneDynamicData* data,
                                                 const char* field_path, double* out);
/* The code point's low byte. */
ZORVANE_API int32_t zorvane_dynamic_data_get_char8(const ZorvaneDynamicData* data,
                                                   const char* field_path, char* out);

/* Writes take the member name whole (dots and brackets included): ZorvaneNotFound when a
 * structure has no member of that name, ZorvaneWrongValueKind when the member's type refuses
 * the value; the data is then unchanged. set_u8 stores a uint8, never a byte. */
ZORVANE_API int32_t zorvane_dynamic_data_set_bool(ZorvaneDynamicData* data, const char* field,
                                                  uint8_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_i8(ZorvaneDynamicData* data, const char* field,
                                                int8_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_u8(ZorvaneDynamicData* data, const char* field,
                                                uint8_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_i16(ZorvaneDynamicData* data, const char* field,
                                                 int16_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_u16(ZorvaneDynamicData* data, const char* field,
                                                 uint16_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_i32(ZorvaneDynamicData* data, const char* field,
                                                 int32_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_u32(ZorvaneDynamicData* data, const char* field,
                                                 uint32_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_i64(ZorvaneDynamicData* data, const char* field,
                                                 int64_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_u64(ZorvaneDynamicData* data, const char* field,
                                                 uint64_t value);
ZORVANE_API int32_t zorvane_dynamic_data_set_f32(ZorvaneDynamicData* data, const char* field,
                                                 float value);
ZORVANE_API int32_t zorvane_dynamic_data_set_f64(ZorvaneDynamicData* data, const char* field,
                                                 double value);
/* The char's byte as a code point 0-255. */
ZORVANE_API int32_t zorvane_dynamic_data_set_char8(ZorvaneDynamicData* data, const char* field,
                                                   char value);
/* A copy of the text; the name is checked before the text. */
ZORVANE_API int32_t zorvane_dynamic_data_set_string(ZorvaneDynamicData* data, const char* field,
                                                    const char* value);
/* The data takes the value handle once data, field and value passed their NULL and text checks,
 * also when the store then fails. */
ZORVANE_API int32_t zorvane_dynamic_data_set_value(ZorvaneDynamicData* data, const char* field,
                                                   ZorvaneDynamicValue* value);

/* Type objects of builders, topics of type objects and serialized samples read against type
 * objects. The type-object handle is the one the XML type registries hand out. */
/* Type-object handles hold one type object (and the type objects it refers to, when their
 * creator gives them); each is the caller's, independent of where it came from, and freed with
 * zorvane_type_object_destroy (NULL ignored). The accessors read a complete structure's own
 * members, base members not included, and return ZorvaneWrongTypeObjectKind for any other type
 * object (a minimal one included); an index at or past the member count returns
 * ZorvaneBadParameter. */
typedef struct ZorvaneTypeObject ZorvaneTypeObject;
/* A new type-object handle of the builder's complete type object as it is now, with a copy of
 * its dependencies (the nested builders' type objects); the builder stays the caller's. */
ZORVANE_API int32_t zorvane_type_info_to_type_object(const ZorvaneTypeInfo* type_info,
                                                     ZorvaneTypeObject** out);
/* A topic of a complete structure type object registered under type_name (keyed when a member
 * is), created as zorvane_create_topic creates it (qos may be NULL). Any other type object, a
 * minimal one included, returns ZorvaneWrongTypeObjectKind before anything is registered. */
ZORVANE_API int32_t zorvane_create_topic_with_type_object(ZorvaneDomainParticipant* participant,
                                                          const char* topic_name,
                                                          const char* type_name,
                                                          const ZorvaneTypeObject* type_obj,
                                                          const ZorvaneTopicQos* qos,
                                                          ZorvaneTopic** out);
/* New dynamic data of one encapsulated sample (XCDR1 or XCDR2, either byte order), its type's
 * references resolved in the participant's type registry. A type object the participant cannot
 * make a dynamic type of returns its error (ZorvaneError "DynamicTypeSupport requires
 * CompleteTypeObject" for a minimal one); bytes that do not decode as the type (a short header,
 * another encapsulation) return ZorvaneUndecodableSample without a message. */
ZORVANE_API int32_t zorvane_dynamic_data_from_sample(const ZorvaneDomainParticipant* participant,
                                                     const uint8_t* bytes, size_t len,
                                                     const ZorvaneTypeObject* type_obj,
                                                     ZorvaneDynamicData** out);
/* One field of a serialized sample by member path, converted as the zorvane_dynamic_data_get_
 * calls convert. Each call is on its own: it makes the type object's dynamic type (its
 * references resolved through the handle's dependencies alone), decodes the whole sample and
 * keeps nothing. ZorvaneWrongTypeObjectKind when no dynamic type can be made of the object (a
 * minimal one), ZorvaneUndecodableSample when the bytes do not decode, then ZorvaneNotFound and
 * ZorvaneWrongValueKind as for dynamic data; none of them touches the last error.
 * zorvane_dynamic_sample_get_byte is zorvane_dynamic_sample_get_u8. */
ZORVANE_API int32_t zorvane_dynamic_sample_get_bool(const uint8_t* bytes, size_t len,
                                                    const ZorvaneTypeObject* type_obj,
                                                    const char* field_name, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_i8(const uint8_t* bytes, size_t len,
                                                  const ZorvaneTypeObject* type_obj,
                                                  const char* field_name, int8_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_i16(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, int16_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_i32(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, int32_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_i64(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, int64_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_u8(const uint8_t* bytes, size_t len,
                                                  const ZorvaneTypeObject* type_obj,
                                                  const char* field_name, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_byte(const uint8_t* bytes, size_t len,
                                                    const ZorvaneTypeObject* type_obj,
                                                    const char* field_name, uint8_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_u16(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, uint16_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_u32(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, uint32_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_u64(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, uint64_t* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_f32(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, float* out);
ZORVANE_API int32_t zorvane_dynamic_sample_get_f64(const uint8_t* bytes, size_t len,
                                                   const ZorvaneTypeObject* type_obj,
                                                   const char* field_name, double* out);
/* The code point's low byte. */
ZORVANE_API int32_t zorvane_dynamic_sample_get_char8(const uint8_t* bytes, size_t len,
                                                     const ZorvaneTypeObject* type_obj,
                                                     const char* field_name, char* out);
/* out_len is set first; ZorvaneBufferTooSmall when the text and its NUL exceed buf_len. */
ZORVANE_API int32_t zorvane_dynamic_sample_get_string(const uint8_t* bytes, size_t len,
                                                      const ZorvaneTypeObject* type_obj,
                                                      const char* field_name, char* out_buf,
                                                      size_t buf_len, size_t* out_len);


/* Dynamic-type topics, writers and readers. */

/* A dynamic type support: a type known at run time, shared by the topics, writers, readers and
 * data made with it, which keep it alive after zorvane_dynamic_type_support_destroy (NULL
 * ignored). */
typedef struct ZorvaneDynamicTypeSupport ZorvaneDynamicTypeSupport;
ZORVANE_API void zorvane_dynamic_type_support_destroy(ZorvaneDynamicTypeSupport* type_support);
/* New data of the type support's type, no member set. */
ZORVANE_API int32_t zorvane_dynamic_data_create(const ZorvaneDynamicTypeSupport* type_support,
                                                ZorvaneDynamicData** out);

/* A writer or reader of dynamic data: it holds the entity alone. Destroying the handle (NULL
 * ignored) leaves the entity working in its publisher or subscriber; no other call takes these
 * handles. */
typedef struct ZorvaneDynamicWriter ZorvaneDynamicWriter;
typedef struct ZorvaneDynamicReader ZorvaneDynamicReader;

/* A topic whose type is the type support's (its type name); a topic handle as any other, deleted
 * with zorvane_delete_topic. QoS objects may be NULL: the parent's defaults. */
ZORVANE_API int32_t zorvane_create_topic_dynamic(ZorvaneDomainParticipant* participant,
                                                 const char* topic_name,
                                                 const ZorvaneDynamicTypeSupport* type_support,
                                                 const ZorvaneTopicQos* qos, ZorvaneTopic** out);
ZORVANE_API int32_t zorvane_create_datawriter_dynamic(ZorvanePublisher* publisher,
                                                      ZorvaneTopic* topic,
                                                      const ZorvaneDynamicTypeSupport* type_support,
                                                      const ZorvaneDataWriterQos* qos,
                                                      ZorvaneDynamicWriter** out);
ZORVANE_API int32_t zorvane_create_datareader_dynamic(ZorvaneSubscriber* subscriber,
                                                      ZorvaneTopic* topic,
                                                      const ZorvaneDynamicTypeSupport* type_support,
                                                      const ZorvaneDataReaderQos* qos,
                                                      ZorvaneDynamicReader** out);
ZORVANE_API void zorvane_dynamic_writer_destroy(ZorvaneDynamicWriter* writer);
ZORVANE_API void zorvane_dynamic_reader_destroy(ZorvaneDynamicReader* reader);
/* New QoS objects the caller destroys. */
ZORVANE_API int32_t zorvane_dynamic_writer_get_qos(const ZorvaneDynamicWriter* writer,
                                                   ZorvaneDataWriterQos** qos_out);
ZORVANE_API int32_t zorvane_dynamic_reader_get_qos(const ZorvaneDynamicReader* reader,
                                                   ZorvaneDataReaderQos** qos_out);
/* The current match counts; reading one resets the status's change counts as the status
 * getters do. A deleted reader gives ZorvaneAlreadyDeleted. */
ZORVANE_API int32_t
zorvane_dynamic_writer_publication_matched_count(const ZorvaneDynamicWriter* writer, int32_t* out);
ZORVANE_API int32_t
zorvane_dynamic_reader_subscription_matched_count(const ZorvaneDynamicReader* reader, int32_t* out);
/* One sample, its instance from its key; data stays the caller's. */
ZORVANE_API int32_t zorvane_dynamic_writer_write(const ZorvaneDynamicWriter* writer,
                                                 const ZorvaneDynamicData* data);
/* Takes the first not yet read sample as new dynamic data. ZorvaneNoData when there is none,
 * outputs unwritten, and for a notice without data, which is taken with its information written
 * when info_out is not NULL. */
ZORVANE_API int32_t zorvane_dynamic_reader_take(const ZorvaneDynamicReader* reader,
                                                ZorvaneDynamicData** out_data,
                                                CSampleInfo* info_out);


/* XML type definitions. */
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


/* QoS profiles, configured participants and environment overrides. */
/* Loads QoS files (JSON or XML, by extension then content) into the process-wide factory,
 * then the XML type definitions of those whose extension is "xml" in any case. Stops at the
 * first failure with its code and text ("Failed to read QoS file: ..." and the like): the
 * files before it stay loaded, and when a QoS file fails no XML types are read. paths is
 * required even when count is 0; a NULL entry gives ZorvaneNullPointer ("null pointer
 * argument: entry") and loads nothing. */
ZORVANE_API int32_t zorvane_load_profiles(const char* const* paths, size_t count);
/* Overrides of DDS_QOS_PROFILE, DDS_DEFAULT_QOS_PROFILE and ZORVANE_MULTICAST_TTL as the
 * library reads them; the process environment is not written. DDS_QOS_PROFILE matters only
 * before the factory exists (the first factory, participant or profile call creates it). */
ZORVANE_API int32_t zorvane_env_set_qos_profile(const char* path);
ZORVANE_API int32_t zorvane_env_set_default_qos_profile(const char* profile);
ZORVANE_API int32_t zorvane_env_set_multicast_ttl(uint8_t ttl);
/* A set and valid ZORVANE_MULTICAST_TTL (decimal, at most 255) writes the value and 1;
 * otherwise only 0 is written through has_value_out. */
ZORVANE_API int32_t zorvane_env_get_multicast_ttl(uint8_t* ttl_out, uint8_t* has_value_out);
/* A participant made from a participant declaration ("ParticipantLibrary::Participant") of
 * the loaded QoS files, with its topics, publishers, subscribers, writers and readers; owned
 * by the caller until zorvane_configured_participant_destroy. */
typedef struct ZorvaneConfiguredParticipant ZorvaneConfiguredParticipant;
/* The named type of the XML type files the factory loaded, as a new dynamic type support
 * (released with zorvane_dynamic_type_support_destroy). An unknown name is ZorvaneError
 * "XML types: type '<name>' not found". */
ZORVANE_API int32_t zorvane_get_dynamic_type_support(const char* type_name,
                                                     ZorvaneDynamicTypeSupport** out);
/* factory is ignored (the process-wide factory serves). ZorvaneError "Participant declaration
 * not found: <path>", "QoS profile not found: ..." and the factory's other refusals; entities
 * made before a failure stay in their participant. */
ZORVANE_API int32_t zorvane_create_participant_from_config(ZorvaneDomainParticipantFactory* factory,
                                                           const char* path,
                                                           ZorvaneConfiguredParticipant** out);
/* The one declared writer (reader) whose key "Publisher::Writer" ("Subscriber::Reader") or bare
 * declared name is name, as a new ordinary writer (reader) handle with no listener: every
 * writer (reader) call takes it, and deleting it deletes the writer. None, or a bare name
 * declared in two groups, is ZorvaneNotFound with the last error unchanged. Its serialized
 * writes are decoded first: bytes the type cannot decode are ZorvaneError and are not sent. */
ZORVANE_API int32_t zorvane_configured_participant_get_datawriter(
    const ZorvaneConfiguredParticipant* configured, const char* name, ZorvaneDataWriter** out);
ZORVANE_API int32_t zorvane_configured_participant_get_datareader(
    const ZorvaneConfiguredParticipant* configured, const char* name, ZorvaneDataReader** out);
/* Deletes the participant's entities and the participant, and frees the record; NULL is
 * ignored and failures are only logged. Handles got from it stay allocated and answer
 * ZorvaneAlreadyDeleted; give each back with its delete call. */
ZORVANE_API void zorvane_configured_participant_destroy(ZorvaneConfiguredParticipant* configured);


/* Discovery data. */
/* Builtin topic data records: copies of what discovery knows of a remote participant,
 * publication or subscription. A record handed out by a call belongs to the caller until its
 * destroy call; one passed to the endpoint-discovery callback belongs to the library and lives
 * only for that call. Keys are 12 bytes (three 32-bit words, most significant byte first),
 * GUIDs 16 (prefix, then entity id); durations are the stored words, the infinite one
 * (0x7fffffff, 0x7fffffff); kinds are coded as for the QoS objects. */
typedef struct ZorvaneParticipantBuiltinTopicData ZorvaneParticipantBuiltinTopicData;
typedef struct ZorvanePublicationBuiltinTopicData ZorvanePublicationBuiltinTopicData;
typedef struct ZorvaneSubscriptionBuiltinTopicData ZorvaneSubscriptionBuiltinTopicData;

ZORVANE_API int32_t zorvane_participant_builtin_topic_data_get_key(
    const ZorvaneParticipantBuiltinTopicData* data, uint8_t* key_out);
/* The full length through size_out; as many bytes as buf_len holds are copied, and a short
 * buffer is not an error. */
ZORVANE_API int32_t zorvane_participant_builtin_topic_data_get_user_data(
    const ZorvaneParticipantBuiltinTopicData* data, uint8_t* buf, size_t buf_len,
    size_t* size_out);
ZORVANE_API int32_t zorvane_participant_builtin_topic_data_destroy(
    ZorvaneParticipantBuiltinTopicData* data);

/* The publication calls; each has a subscription twin below, lifespan excepted. Names: len_out
 * (may be NULL) gets the length with its NUL; a NULL buffer or buf_len 0 only asks the length;
 * a buffer too short gives ZorvaneBufferTooSmall and is not written. */
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_key(
    const ZorvanePublicationBuiltinTopicData* data, uint8_t* key_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_participant_key(
    const ZorvanePublicationBuiltinTopicData* data, uint8_t* key_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_endpoint_guid(
    const ZorvanePublicationBuiltinTopicData* data, uint8_t* guid_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_topic_name(
    const ZorvanePublicationBuiltinTopicData* data, char* buf, size_t buf_len, size_t* len_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_type_name(
    const ZorvanePublicationBuiltinTopicData* data, char* buf, size_t buf_len, size_t* len_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_reliability_kind(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_durability_kind(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_liveliness_kind(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_liveliness_lease_duration(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* sec_out, uint32_t* nanosec_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_deadline(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* sec_out, uint32_t* nanosec_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_lifespan(
    const ZorvanePublicationBuiltinTopicData* data, int32_t* sec_out, uint32_t* nanosec_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_get_user_data(
    const ZorvanePublicationBuiltinTopicData* data, uint8_t* buf, size_t buf_len,
    size_t* size_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_destroy(
    ZorvanePublicationBuiltinTopicData* data);

ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_key(
    const ZorvaneSubscriptionBuiltinTopicData* data, uint8_t* key_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_participant_key(
    const ZorvaneSubscriptionBuiltinTopicData* data, uint8_t* key_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_endpoint_guid(
    const ZorvaneSubscriptionBuiltinTopicData* data, uint8_t* guid_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_topic_name(
    const ZorvaneSubscriptionBuiltinTopicData* data, char* buf, size_t buf_len, size_t* len_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_type_name(
    const ZorvaneSubscriptionBuiltinTopicData* data, char* buf, size_t buf_len, size_t* len_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_reliability_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_durability_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_liveliness_kind(
    const ZorvaneSubscriptionBuiltinTopicData* data, int32_t* kind_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_liveliness_lease_duration(
    const ZorvaneSubscriptionBuiltinTopicData* data, int32_t* sec_out, uint32_t* nanosec_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_deadline(
    const ZorvaneSubscriptionBuiltinTopicData* data, int32_t* sec_out, uint32_t* nanosec_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_get_user_data(
    const ZorvaneSubscriptionBuiltinTopicData* data, uint8_t* buf, size_t buf_len,
    size_t* size_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_destroy(
    ZorvaneSubscriptionBuiltinTopicData* data);

/* Called on the participant's discovery thread for each remote writer or reader discovered
 * (is_alive 1, its record given) or gone (is_alive 0, both records NULL); guid is the
 * endpoint's 16 bytes. The records and guid live only for the call: copy what you keep, do not
 * destroy them, and return quickly, as discovery waits meanwhile. */
typedef void (*ZorvaneEndpointDiscoveryCallback)(
    void* user_data, uint8_t is_publication, uint8_t is_alive,
    const ZorvanePublicationBuiltinTopicData* publication,
    const ZorvaneSubscriptionBuiltinTopicData* subscription, const uint8_t* guid);
/* Replaces the participant's registration; a NULL callback unregisters. */
ZORVANE_API int32_t zorvane_participant_set_endpoint_discovery_callback(
    ZorvaneDomainParticipant* participant, ZorvaneEndpointDiscoveryCallback callback,
    void* user_data);

/* What discovery knows now. Handles are 16 bytes. count_out gets the full number; the first
 * min(capacity, count) handles are copied when handles is not NULL, and a short buffer is no
 * error. */
ZORVANE_API int32_t zorvane_participant_get_discovered_participants(
    ZorvaneDomainParticipant* participant, uint8_t* handles, size_t capacity, size_t* count_out);
ZORVANE_API int32_t zorvane_datawriter_get_matched_subscriptions(ZorvaneDataWriter* writer,
                                                                uint8_t* handles,
                                                                size_t capacity,
                                                                size_t* count_out);
ZORVANE_API int32_t zorvane_datareader_get_matched_publications(ZorvaneDataReader* reader,
                                                               uint8_t* handles,
                                                               size_t capacity,
                                                               size_t* count_out);
/* A new record the caller destroys. An unknown participant gives ZorvanePreconditionNotMet; an
 * endpoint that is not matched ZorvaneBadParameter. */
ZORVANE_API int32_t zorvane_participant_get_discovered_participant_data(
    ZorvaneDomainParticipant* participant, const uint8_t* handle,
    ZorvaneParticipantBuiltinTopicData** data_out);
ZORVANE_API int32_t zorvane_datawriter_get_matched_subscription_data(
    ZorvaneDataWriter* writer, const uint8_t* handle,
    ZorvaneSubscriptionBuiltinTopicData** data_out);
ZORVANE_API int32_t zorvane_datareader_get_matched_publication_data(
    ZorvaneDataReader* reader, const uint8_t* handle,
    ZorvanePublicationBuiltinTopicData** data_out);

/* Taking from the builtin readers. These calls wait on a condition of their own: a status
 * condition the application made on a builtin reader keeps its enabled statuses and wake-ups.
 * A negative time-out waits without limit; none arriving in time gives
 * ZorvaneDiscoveryTimeout. */
/* The first publication record with data (of topic_name, when it is not NULL) from the
 * subscriber's DCPSPublication reader, taken with any samples of its instance before it; the
 * samples of other topics stay for a later call. A subscriber without that reader gives
 * ZorvaneError "DataReader not found.". */
ZORVANE_API int32_t zorvane_subscriber_take_publication_data(
    ZorvaneSubscriber* builtin_sub, const char* topic_name, int32_t timeout_ms,
    ZorvanePublicationBuiltinTopicData** out);
/* Snapshots: what arrived since the last take, merged by instance (its newest record, the
 * instance state of its last sample), for instances in the state mask (1 alive, 2 disposed,
 * 4 no writers; none of these: alive). A finite time-out collects for its whole length (0: what
 * is there now, maybe nothing); a negative one until something arrives. The caller deletes the
 * sequence, which frees its records. */
typedef struct ZorvanePublicationBuiltinTopicDataSeq ZorvanePublicationBuiltinTopicDataSeq;
typedef struct ZorvaneSubscriptionBuiltinTopicDataSeq ZorvaneSubscriptionBuiltinTopicDataSeq;
ZORVANE_API int32_t zorvane_participant_take_discovered_publications_snapshot_filtered(
    ZorvaneDomainParticipant* participant, int32_t timeout_ms, int32_t mask,
    ZorvanePublicationBuiltinTopicDataSeq** seq_out);
ZORVANE_API int32_t zorvane_participant_take_discovered_publications_snapshot(
    ZorvaneDomainParticipant* participant, int32_t timeout_ms,
    ZorvanePublicationBuiltinTopicDataSeq** seq_out);
ZORVANE_API int32_t zorvane_participant_take_discovered_subscriptions_snapshot_filtered(
    ZorvaneDomainParticipant* participant, int32_t timeout_ms, int32_t mask,
    ZorvaneSubscriptionBuiltinTopicDataSeq** seq_out);
ZORVANE_API int32_t zorvane_participant_take_discovered_subscriptions_snapshot(
    ZorvaneDomainParticipant* participant, int32_t timeout_ms,
    ZorvaneSubscriptionBuiltinTopicDataSeq** seq_out);
/* Entries come in no particular order. An index at or past the end, or (for _get) an entry
 * that saw no data, gives ZorvanePreconditionNotMet without a message; _get gives a new record
 * the caller destroys. */
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_seq_length(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, size_t* count_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_seq_get(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, size_t index,
    ZorvanePublicationBuiltinTopicData** data_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_seq_get_instance_state(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, size_t index, int32_t* instance_state_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_seq_get_instance_handle(
    const ZorvanePublicationBuiltinTopicDataSeq* seq, size_t index, uint8_t* handle_out);
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_seq_delete(
    ZorvanePublicationBuiltinTopicDataSeq* seq);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_seq_length(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, size_t* count_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_seq_get(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, size_t index,
    ZorvaneSubscriptionBuiltinTopicData** data_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_seq_get_instance_state(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, size_t index, int32_t* instance_state_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_seq_get_instance_handle(
    const ZorvaneSubscriptionBuiltinTopicDataSeq* seq, size_t index, uint8_t* handle_out);
ZORVANE_API int32_t zorvane_subscription_builtin_topic_data_seq_delete(
    ZorvaneSubscriptionBuiltinTopicDataSeq* seq);

/* The type object a record carries, as a new handle the caller destroys (each call its own);
 * ZorvaneNotFound without a message when it carries none. */
ZORVANE_API int32_t zorvane_publication_builtin_topic_data_take_type_object(
    const ZorvanePublicationBuiltinTopicData* data, ZorvaneTypeObject** out);
/* Waits until a remote writer of the topic has been discovered with a type object, then gives
 * a new handle of it and the type's name (out_len gets the name's length without its NUL). A
 * type found before the call comes back at once. The publications are read, not taken: a
 * name buffer too short gives ZorvaneBufferTooSmall, no handle, and a retry with a larger
 * buffer finds the same type. A negative time-out waits without limit; none in time gives
 * ZorvaneDiscoveryTimeout. */
ZORVANE_API int32_t zorvane_participant_wait_for_type_object(
    ZorvaneDomainParticipant* participant, const char* topic_name, int32_t timeout_ms,
    ZorvaneTypeObject** type_obj_out, char* type_name_buf, size_t buf_len, size_t* out_len);


#ifdef __cplusplus
}
#endif

#endif /* ZORVANE_ZORVANE_H */
