/* A C program of the C API alone: a participant of the domain DDS_DOMAIN_ID names (0 when
 * unset), a topic and a publisher and subscriber in it, the participant's deletion refused
 * while they exist, and writer and reader QoS objects set and read back. Prints what it did
 * and exits 0 when everything answered as it should. The package test builds it against the
 * installed library. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zorvane/zorvane.h"

/* Brings up a participant, then its topic, publisher and subscriber, tries to delete the
   participant too early, empties and deletes it, and then goes through the QoS objects. The checks
   go through expect, which prints a line and carries on, while g_failed takes a failure on to the
   exit status. Calls inside one expect are joined with &&, so after a failed call the rest of that
   group is not made and their outputs keep their old values. Only a missing participant ends the
   run early. */
static int g_failed;

/* Raises g_failed and never clears it, so a later success cannot hide a failure. "ok" is padded to
   the width of "FAILED" to keep the printed lines aligned. */
static void expect(int ok, const char* what) {
  printf("%s %s\n", ok ? "ok    " : "FAILED", what);
  if (!ok) g_failed = 1;
}

static void qos_objects(void) {
  ZorvaneDataWriterQos* writer = NULL;
  ZorvaneDataReaderQos* reader = NULL;
  expect(zorvane_datawriter_qos_create_default(&writer) == ZorvaneOk &&
             zorvane_datareader_qos_create_default(&reader) == ZorvaneOk,
         "QoS objects with the defaults");
  /* Start values that none of the checks below accepts, so a getter that writes nothing is
     noticed. */
  int32_t kind = -1, depth = -1;
  int64_t ns = -1;
  /* 2147483647 seconds written in nanoseconds stand for an infinite time. They read back as
     INT64_MAX, not as the number that was set. */
  expect(zorvane_datawriter_qos_set_reliability(writer, 1, 2147483647000000000) == ZorvaneOk &&
             zorvane_datawriter_qos_get_reliability(writer, &kind, &ns) == ZorvaneOk && kind == 1 &&
             ns == INT64_MAX,
         "writer reliability: reliable, infinite blocking time");
  /* The depth 7 has no meaning with keep all and is not kept: it reads back as 0. */
  expect(zorvane_datareader_qos_set_history(reader, 1, 7) == ZorvaneOk &&
             zorvane_datareader_qos_get_history(reader, &kind, &depth) == ZorvaneOk && kind == 1 &&
             depth == 0,
         "reader history: keep all reads (1, 0)");
  /* A negative time is accepted and raised to 0. ns still held INT64_MAX from the writer check, so
     the 0 is the getter's. */
  expect(zorvane_datareader_qos_set_deadline(reader, -5) == ZorvaneOk &&
             zorvane_datareader_qos_get_deadline(reader, &ns) == ZorvaneOk && ns == 0,
         "reader deadline: -5 ns reads 0");
  /* kind was left at 1 by the history check, so reading 0 shows that the refused value did not
     replace the old one. */
  expect(zorvane_datawriter_qos_set_data_representation(writer, 1) == ZorvaneBadParameter &&
             zorvane_datawriter_qos_get_data_representation(writer, &kind) == ZorvaneOk &&
             kind == 0,
         "writer data representation 1 refused, XCDR kept");
  zorvane_datawriter_qos_destroy(writer);
  zorvane_datareader_qos_destroy(reader);
}

int main(void) {
  ZorvaneDomainParticipantFactory* factory = NULL;
  ZorvaneDomainParticipant* participant = NULL;
  expect(zorvane_domain_participant_factory_get_instance(&factory) == ZorvaneOk &&
             zorvane_create_participant(factory, -1, NULL, &participant) == ZorvaneOk,
         "a participant of domain -1");
  /* What follows needs a participant, so there is nothing left to try. */
  if (participant == NULL) return 1;
  int32_t domain = -1;
  /* Domain -1 takes its number from DDS_DOMAIN_ID, so this holds only when the variable is unset
     or 0. */
  expect(zorvane_participant_get_domain_id(participant, &domain) == ZorvaneOk && domain == 0,
         "its domain is 0");

  ZorvaneTopic* topic = NULL;
  char name[8], type_name[8];
  expect(zorvane_create_topic(participant, "T", "Foo", -1, NULL, &topic) == ZorvaneOk &&
             zorvane_topic_get_name(topic, name, sizeof name) == ZorvaneOk &&
             zorvane_topic_get_type_name(topic, type_name, sizeof type_name) == ZorvaneOk &&
             strcmp(name, "T") == 0 && strcmp(type_name, "Foo") == 0,
         "topic T of type Foo");

  ZorvanePublisher* publisher = NULL;
  ZorvaneSubscriber* subscriber = NULL;
  uint8_t handle[16];
  uint8_t contained = 0;
  expect(zorvane_create_publisher(participant, NULL, &publisher) == ZorvaneOk &&
             zorvane_publisher_get_instance_handle(publisher, handle) == ZorvaneOk &&
             zorvane_participant_contains_entity(participant, handle, &contained) == ZorvaneOk &&
             contained == 1,
         "the participant contains its publisher");
  /* Reset, or the 1 from the publisher's check could pass for the subscriber's answer. */
  contained = 0;
  expect(zorvane_create_subscriber(participant, NULL, &subscriber) == ZorvaneOk &&
             zorvane_subscriber_get_instance_handle(subscriber, handle) == ZorvaneOk &&
             zorvane_participant_contains_entity(participant, handle, &contained) == ZorvaneOk &&
             contained == 1,
         "the participant contains its subscriber");

  /* A refused deletion must not use up the handle: the domain query goes through it straight away,
     and the next step deletes through it. */
  expect(zorvane_delete_participant(participant) == ZorvanePreconditionNotMet &&
             zorvane_last_error_message(NULL, 0) == 0 &&
             zorvane_participant_get_domain_id(participant, &domain) == ZorvaneOk,
         "deleting it is refused (24), the last error empty, the handle usable");
  expect(zorvane_participant_delete_contained_entities(participant) == ZorvaneOk &&
             zorvane_delete_participant(participant) == ZorvaneOk,
         "after its entities are deleted it is deleted");
  /* The entities went with the participant's: their handles are given back. */
  zorvane_delete_topic(topic);
  zorvane_delete_publisher(publisher);
  zorvane_delete_subscriber(subscriber);

  qos_objects();
  /* Comes last, after the participant made through this factory is gone. */
  zorvane_domain_participant_factory_finalize(factory);
  return g_failed;
}
