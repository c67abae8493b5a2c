/* The layout of the C records of statuses, sample information and listeners: offsets and sizes
 * as the C API fixes them, so that programs built against other copies of the header agree. */
#include <stddef.h>

#include "check.h"
#include "zorvane/zorvane.h"

/* Compares the memory layout of the C API's status, sample information and listener records with
   fixed numbers. The macros FIELD and SIZE turn a member or a whole type into a Field row, and one
   loop checks the rows under their own names. A changed number means that programs built against
   another copy of the header would read the wrong bytes. */
typedef struct Field {
  const char* name;
  /* The measured figure: a member's offset, or the type's size in a row made by SIZE. */
  size_t offset;
  size_t want;
} Field;

/* The label is built from the arguments, for example "CSampleInfo.valid_data", so a failing row
   tells which member moved. */
#define FIELD(type, member, want) \
  { #type "." #member, offsetof(type, member), (want) }
#define SIZE(type, want) \
  { "sizeof " #type, sizeof(type), (want) }

static void offsets_and_sizes(void) {
  /* Handles take 16 bytes: in CSampleInfo, instance_handle at 20 runs up to publication_handle at
     36, which runs up to 52. Listener rows count in pointers, so they hold for 32-bit and 64-bit
     builds alike; eight pointers are 64 bytes on the latter. */
  static const Field kFields[] = {
      FIELD(ZorvanePublicationMatchedStatus, current_count, 8),
      FIELD(ZorvanePublicationMatchedStatus, last_subscription_handle, 16),
      SIZE(ZorvanePublicationMatchedStatus, 32),
      SIZE(ZorvaneLivelinessLostStatus, 8),
      FIELD(ZorvaneOfferedDeadlineMissedStatus, last_instance_handle, 8),
      SIZE(ZorvaneOfferedDeadlineMissedStatus, 24),
      FIELD(ZorvaneOfferedIncompatibleQosStatus, last_policy_id, 8),
      FIELD(ZorvaneOfferedIncompatibleQosStatus, reserved, 12),
      SIZE(ZorvaneOfferedIncompatibleQosStatus, 16),
      SIZE(ZorvaneOfferedIncompatibleTypeStatus, 8),
      FIELD(ZorvaneSubscriptionMatchedStatus, last_publication_handle, 16),
      SIZE(ZorvaneSubscriptionMatchedStatus, 32),
      FIELD(ZorvaneLivelinessChangedStatus, alive_count_change, 8),
      FIELD(ZorvaneLivelinessChangedStatus, last_publication_handle, 16),
      SIZE(ZorvaneLivelinessChangedStatus, 32),
      FIELD(ZorvaneSampleRejectedStatus, last_reason, 8),
      FIELD(ZorvaneSampleRejectedStatus, last_instance_handle, 12),
      SIZE(ZorvaneSampleRejectedStatus, 28),
      SIZE(ZorvaneSampleLostStatus, 8),
      FIELD(ZorvaneRequestedDeadlineMissedStatus, last_instance_handle, 8),
      SIZE(ZorvaneRequestedDeadlineMissedStatus, 24),
      FIELD(ZorvaneRequestedIncompatibleQosStatus, reserved, 12),
      SIZE(ZorvaneRequestedIncompatibleQosStatus, 16),
      SIZE(ZorvaneRequestedIncompatibleTypeStatus, 8),
      FIELD(CSampleInfo, source_timestamp_nanosec, 4),
      FIELD(CSampleInfo, sample_state, 8),
      FIELD(CSampleInfo, view_state, 12),
      FIELD(CSampleInfo, instance_state, 16),
      FIELD(CSampleInfo, instance_handle, 20),
      FIELD(CSampleInfo, publication_handle, 36),
      FIELD(CSampleInfo, disposed_generation_count, 52),
      FIELD(CSampleInfo, no_writers_generation_count, 56),
      FIELD(CSampleInfo, sample_rank, 60),
      FIELD(CSampleInfo, generation_rank, 64),
      FIELD(CSampleInfo, absolute_generation_rank, 68),
      FIELD(CSampleInfo, valid_data, 72),
      SIZE(CSampleInfo, 76),
      FIELD(CDataWriterListener, on_liveliness_lost, 3 * sizeof(void*)),
      FIELD(CDataWriterListener, user_data, 4 * sizeof(void*)),
      SIZE(CDataWriterListener, 5 * sizeof(void*)),
      FIELD(CDataReaderListener, on_subscription_matched, 1 * sizeof(void*)),
      FIELD(CDataReaderListener, on_sample_lost, 6 * sizeof(void*)),
      SIZE(CDataReaderListener, 8 * sizeof(void*)),
  };
  for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; ++i) {
    check_row(kFields[i].name);
    CHECK_INT(kFields[i].offset, kFields[i].want);
  }
  check_row(NULL);
  /* A size of 76 already rules out 8-byte alignment, but a packed record aligned to 1 or 2 could
     have that size too, so the alignment is checked separately. */
  CHECK_INT(_Alignof(CSampleInfo), 4);
}

int main(void) {
  static const TestCase cases[] = {
      {"offsets and sizes", offsets_and_sizes},
  };
  return RUN_CASES(cases);
}
