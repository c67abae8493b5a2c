/* What the two halves of the dynamic-data demonstration share: the type, as XML, and their
 * checks. */
#ifndef ZORVANE_FFI_TESTS_DYNAMIC_DEMO_H
#define ZORVANE_FFI_TESTS_DYNAMIC_DEMO_H

#include <stdio.h>

#include "zorvane/zorvane.h"

static const char kDemoTypes[] =
    "<types><struct name=\"Demo::Sample\" extensibility=\"appendable\">"
    "<member name=\"id\" type=\"int32\" key=\"true\"/>"
    "<member name=\"name\" type=\"string\" stringMaxLength=\"64\"/>"
    "<member name=\"data\" type=\"float64\" sequenceMaxLength=\"-1\"/>"
    "</struct></types>";

static int g_failed;

static void expect(const char* half, int ok, const char* what) {
  printf("%s: %s %s\n", half, ok ? "ok    " : "FAILED", what);
  fflush(stdout);
  if (!ok) g_failed = 1;
}

/* The participant, the topic "DynamicDemo" of the XML type, and its type support (the caller
 * destroys it). */
static ZorvaneDynamicTypeSupport* demo_open(const char* half,
                                            ZorvaneDomainParticipant** participant,
                                            ZorvaneTopic** topic) {
  ZorvaneXmlTypeRegistry* registry = NULL;
  ZorvaneDynamicTypeSupport* support = NULL;
  expect(half,
         zorvane_xml_type_registry_create(&registry) == ZorvaneOk &&
             zorvane_xml_type_registry_load_str(registry, kDemoTypes) == ZorvaneOk &&
             zorvane_xml_type_registry_get_type_support(registry, "Demo::Sample", &support) ==
                 ZorvaneOk,
         "the type support of Demo::Sample from XML");
  zorvane_xml_type_registry_destroy(registry);
  expect(half,
         zorvane_create_participant(NULL, -1, NULL, participant) == ZorvaneOk &&
             zorvane_create_topic_dynamic(*participant, "DynamicDemo", support, NULL, topic) ==
                 ZorvaneOk,
         "participant and dynamic topic");
  return support;
}

#endif
