# The C programs of this folder, made alike by the tree (ffi/tests/CMakeLists.txt) and by the
# installed-package check (consumer/CMakeLists.txt): C11 programs over the public header and the
# C API library alone, with the small table helper check.c.
#   zorvane_ffi_c_programs(<library target> <tests out> <demonstrations out>)
# makes them and registers their tests, each in a network namespace of its own: one for each
# test program, listed in <tests out>, and one for each two-process demonstration, whose names
# <demonstrations out> lists (the programs ffi_<name>_demo_writer and _reader, run together by
# roads_demo.sh).
set(ZORVANE_FFI_TESTS
    last_error
    handles
    xml_types
    participant
    topic
    groups
    qos
    properties
    records
    profiles
    cft
    waitset
    waitset_stress
    type_info
    dynamic_value
    dynamic_sample
    configured)
# The tests of the write and take roads share a fixture of matched endpoints.
set(ZORVANE_FFI_ROAD_TESTS
    writer
    take
    listener
    conditions
    query_order
    discovery_records
    discovery_snapshots
    discovery_type_object)
set(ZORVANE_FFI_DEMOS
    roads
    dynamic)

function(zorvane_ffi_c_programs library tests_out demos_out)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(tests "")
  foreach(name ${ZORVANE_FFI_TESTS} ${ZORVANE_FFI_ROAD_TESTS})
    add_executable(ffi_${name}_test ${dir}/${name}_test.c ${dir}/check.c)
    list(APPEND tests ffi_${name}_test)
  endforeach()
  foreach(name ${ZORVANE_FFI_ROAD_TESTS} cft type_info dynamic_sample configured)
    target_sources(ffi_${name}_test PRIVATE ${dir}/roads.c)
  endforeach()
  add_executable(ffi_participant_demo ${dir}/participant_demo.c)
  list(APPEND tests ffi_participant_demo)
  find_package(Threads REQUIRED)
  foreach(name last_error waitset waitset_stress conditions discovery_records)
    target_link_libraries(ffi_${name}_test PRIVATE Threads::Threads)
  endforeach()
  # The XML type documents the C++ tests of the registry share.
  get_filename_component(xml_types ${dir}/../../dds/tests/config/xml_types ABSOLUTE)
  target_compile_definitions(ffi_xml_types_test PRIVATE XML_TYPES_DIR="${xml_types}")
  set(programs ${tests})
  foreach(demo ${ZORVANE_FFI_DEMOS})
    foreach(half writer reader)
      add_executable(ffi_${demo}_demo_${half} ${dir}/${demo}_demo_${half}.c)
      list(APPEND programs ffi_${demo}_demo_${half})
    endforeach()
  endforeach()
  foreach(program ${programs})
    set_target_properties(${program} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                                                C_EXTENSIONS OFF UNITY_BUILD OFF)
    target_compile_options(${program} PRIVATE -Wall -Wextra -Werror)
    target_link_libraries(${program} PRIVATE ${library})
  endforeach()
  set(netns ${dir}/in_network_namespace.sh)
  foreach(program ${tests})
    add_test(NAME ${program} COMMAND ${netns} $<TARGET_FILE:${program}>)
    set_tests_properties(${program} PROPERTIES SKIP_RETURN_CODE 77)
  endforeach()
  foreach(demo ${ZORVANE_FFI_DEMOS})
    add_test(NAME ffi_${demo}_demo
             COMMAND ${netns} ${dir}/roads_demo.sh $<TARGET_FILE:ffi_${demo}_demo_writer>
                     $<TARGET_FILE:ffi_${demo}_demo_reader>)
    set_tests_properties(ffi_${demo}_demo PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
  set(${tests_out} ${tests} PARENT_SCOPE)
  set(${demos_out} ${ZORVANE_FFI_DEMOS} PARENT_SCOPE)
endfunction()
