/* What the writer and the reader of the getting-started guide share: the topic, the type from
 * hello.xml, and a check that prints the library's last error. */
#ifndef HELLO_H
#define HELLO_H

#include <stdio.h>
#include <stdlib.h>

#include <zorvane/zorvane.h>

#define HELLO_TOPIC "Greetings"
#define HELLO_TYPE "hello::Greeting"
#define HELLO_COUNT 6

/* Ends the program when a call did not return ZorvaneOk. */
static void check(int32_t code, const char* what) {
  if (code == ZorvaneOk) return;
  char text[256];
  zorvane_last_error_message(text, sizeof text);
  fprintf(stderr, "%s failed: code %d: %s\n", what, (int)code, text);
  exit(1);
}

/* The type object of hello::Greeting, read from the XML type file at `path`. */
static ZorvaneTypeObject* load_type(const char* path) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  ZorvaneTypeObject* type = NULL;
  check(zorvane_xml_type_registry_from_file(path, &registry), "reading the type file");
  check(zorvane_xml_type_registry_get_type_object(registry, HELLO_TYPE, &type),
        "finding " HELLO_TYPE);
  zorvane_xml_type_registry_destroy(registry);
  return type;
}

/* A participant, in the domain DDS_DOMAIN_ID names (else 0), and its topic of `type`. */
static ZorvaneTopic* open_topic(const ZorvaneTypeObject* type,
                                ZorvaneDomainParticipant** participant) {
  ZorvaneTopic* topic = NULL;
  check(zorvane_create_participant(NULL, -1, NULL, participant), "participant");
  check(zorvane_create_topic_with_type_object(*participant, HELLO_TOPIC, HELLO_TYPE, type, NULL,
                                              &topic),
        "topic");
  return topic;
}

#endif
