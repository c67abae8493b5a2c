/* The handles: a handle of another kind or one already freed is refused with 11 and the last
 * error kept; a failed call leaves its output as it was. */
#include "check.h"
#include "zorvane/zorvane.h"

/* Passes live objects under the wrong type. The casts change what the compiler sees and not the
   object, so the library itself has to notice the mismatch at run time. */
static void a_handle_of_another_kind_is_refused(void) {
  ZorvaneTopicQos* topic_qos = NULL;
  ZorvaneDomainParticipantQos* participant_qos = NULL;
  CHECK_INT(zorvane_topic_qos_create_default(&topic_qos), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_create_default(&participant_qos), ZorvaneOk);
  /* None of the refusals that follow may replace this message, which is compared after the last of
     them. */
  store_profile_error("kept");
  ZorvaneDataWriterQos* as_writer_qos = (ZorvaneDataWriterQos*)topic_qos;
  /* -1 marks the output as unwritten; the refused getter must leave it so. */
  int32_t kind = -1;
  int64_t ns = -1;
  CHECK_INT(zorvane_datawriter_qos_set_reliability(as_writer_qos, 1, 0), ZorvaneBadParameter);
  CHECK_INT(zorvane_datawriter_qos_get_reliability(as_writer_qos, &kind, &ns), ZorvaneBadParameter);
  CHECK_INT(kind, -1);
  CHECK_INT(zorvane_datawriter_qos_destroy(as_writer_qos), ZorvaneBadParameter);
  ZorvaneDomainParticipant* as_participant = (ZorvaneDomainParticipant*)participant_qos;
  int32_t domain = -1;
  CHECK_INT(zorvane_participant_get_domain_id(as_participant, &domain), ZorvaneBadParameter);
  CHECK_INT(zorvane_delete_participant(as_participant), ZorvaneBadParameter);
  /* The variable's own address serves as a recognisable non-null value, so a changed output would
     be noticed even if the call stored NULL. */
  ZorvaneTopic* topic = (ZorvaneTopic*)&topic;
  CHECK_INT(zorvane_create_topic(as_participant, "T", "Foo", -1, NULL, &topic),
            ZorvaneBadParameter);
  CHECK(topic == (ZorvaneTopic*)&topic);
  /* A QoS object of the wrong kind where an optional one is taken. */
  ZorvaneDomainParticipant* participant = (ZorvaneDomainParticipant*)&participant;
  /* A mismatched QoS must be refused, not treated like an absent one, even though NULL would be
     allowed in its place. */
  CHECK_INT(zorvane_create_participant(NULL, 0, (const ZorvaneDomainParticipantQos*)topic_qos,
                                       &participant),
            ZorvaneBadParameter);
  CHECK(participant == (ZorvaneDomainParticipant*)&participant);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
  /* Destroying under the right type succeeds, which shows that the refused destroy and delete
     calls released nothing. */
  CHECK_INT(zorvane_topic_qos_destroy(topic_qos), ZorvaneOk);
  CHECK_INT(zorvane_participant_qos_destroy(participant_qos), ZorvaneOk);
}

/* Keeps the old pointers after their objects are gone and passes them in again, to be refused both
   by a second destroy and by ordinary calls. */
static void a_freed_handle_is_refused(void) {
  ZorvaneDataReaderQos* qos = NULL;
  CHECK_INT(zorvane_datareader_qos_create_default(&qos), ZorvaneOk);
  CHECK_INT(zorvane_datareader_qos_destroy(qos), ZorvaneOk);
  store_profile_error("kept");
  CHECK_INT(zorvane_datareader_qos_destroy(qos), ZorvaneBadParameter);
  CHECK_INT(zorvane_datareader_qos_set_durability(qos, 1), ZorvaneBadParameter);
  /* The factory handle follows the same rule: the first finalize gives it up and the second is
     refused. */
  ZorvaneDomainParticipantFactory* factory = NULL;
  CHECK_INT(zorvane_domain_participant_factory_get_instance(&factory), ZorvaneOk);
  CHECK_INT(zorvane_domain_participant_factory_finalize(factory), ZorvaneOk);
  CHECK_INT(zorvane_domain_participant_factory_finalize(factory), ZorvaneBadParameter);

  ZorvaneDomainParticipant* participant = new_participant(11);
  ZorvanePublisher* publisher = NULL;
  CHECK_INT(zorvane_create_publisher(participant, NULL, &publisher), ZorvaneOk);
  /* The publisher goes first while its participant is alive, so the refusals below come from the
     publisher's own handle and not from a deleted parent. */
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneOk);
  CHECK_INT(zorvane_delete_publisher(publisher), ZorvaneBadParameter);
  CHECK_INT(zorvane_publisher_delete_contained_entities(publisher), ZorvaneBadParameter);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
  /* Now the participant's handle is stale as well, for a getter and for a second delete. */
  int32_t domain = -1;
  CHECK_INT(zorvane_participant_get_domain_id(participant, &domain), ZorvaneBadParameter);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneBadParameter);
  CHECK_TEXT(last_error(), "QoS profile not found: kept");
}

/* A failed call writes none of its outputs. */
static void failures_leave_the_outputs(void) {
  ZorvaneDomainParticipant* participant = new_participant(12);
  ZorvaneTopic* topic = (ZorvaneTopic*)&topic;
  /* The topic name and the type name are emptied in turn, so each is shown to be refused by
     itself. */
  CHECK_INT(zorvane_create_topic(participant, "", "Foo", -1, NULL, &topic), ZorvaneBadParameter);
  CHECK_INT(zorvane_create_topic(participant, "T", "", -1, NULL, &topic), ZorvaneBadParameter);
  CHECK(topic == (ZorvaneTopic*)&topic);
  ZorvanePublisher* publisher = (ZorvanePublisher*)&publisher;
  /* Covers a failure found after the arguments are accepted: the path is readable but names no
     profile, and the output still keeps its marker. */
  CHECK_INT(zorvane_create_publisher_with_profile(participant, "L::P", &publisher), ZorvaneError);
  CHECK(publisher == (ZorvanePublisher*)&publisher);
  int32_t kind = -3;
  int64_t ns = -3;
  ZorvaneDataWriterQos* qos = NULL;
  CHECK_INT(zorvane_datawriter_qos_create_default(&qos), ZorvaneOk);
  /* One output is valid and the other NULL. The valid one must stay at -3, so both pointers have
     to be checked before either is written. */
  CHECK_INT(zorvane_datawriter_qos_get_reliability(qos, &kind, NULL), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: max_blocking_time_ns_out");
  CHECK_INT(kind, -3);
  /* The same with the roles swapped, which rules out writing the second output before the first is
     checked. */
  CHECK_INT(zorvane_datawriter_qos_get_reliability(qos, NULL, &ns), ZorvaneNullPointer);
  CHECK_TEXT(last_error(), "null pointer argument: kind_out");
  CHECK_INT(ns, -3);
  CHECK_INT(zorvane_datawriter_qos_destroy(qos), ZorvaneOk);
  CHECK_INT(zorvane_delete_participant(participant), ZorvaneOk);
}

int main(void) {
  static const TestCase cases[] = {
      {"a handle of another kind is refused", a_handle_of_another_kind_is_refused},
      {"a freed handle is refused", a_freed_handle_is_refused},
      {"failures leave the outputs", failures_leave_the_outputs},
  };
  return RUN_CASES(cases);
}
