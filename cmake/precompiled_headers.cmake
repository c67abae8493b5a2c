# Precompiled headers: the headers that most batches of the test code, of the fuzz targets or of
# the programs around the library parse are parsed once per tree instead of once per batch. Off
# without unity batches, where a file is compiled alone to show what it forgets to include.
include(CMakeDependentOption)
cmake_dependent_option(ZORVANE_PCH "Precompile the headers that most batches parse" ON
                       "ZORVANE_UNITY" OFF)

# The standard headers that every kind of code here parses.
set(ZORVANE_PCH_STD_HEADERS
    <algorithm> <any> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint>
    <cstring> <deque> <filesystem> <fstream> <functional> <future> <limits> <map> <memory>
    <mutex> <optional> <set> <shared_mutex> <span> <string> <string_view> <thread> <tuple>
    <unordered_map> <unordered_set> <utility> <variant> <vector>)

# zorvane_share_headers(TARGET HEADER...): TARGET, a library linked only into executables,
# precompiles HEADERs for itself and for the executables that reuse them (zorvane_reuse_headers).
# A precompiled header is shared only by code compiled the same way: TARGET is compiled as the
# executables are (position-independent executable code), and must have their compile options
# and link libraries.
function(zorvane_share_headers target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
  if(ZORVANE_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# zorvane_header_library(NAME HEADER...): NAME is an object library of no code of its own that
# only shares HEADERs (zorvane_share_headers) with executables. A library and not one of them,
# so that their objects wait for the headers and not for a link.
function(zorvane_header_library name)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp CONTENT "")
  add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  zorvane_share_headers(${name} ${ARGN})
endfunction()

# zorvane_reuse_headers(TARGET HEADER_LIBRARY): TARGET's sources see the precompiled headers of
# HEADER_LIBRARY (zorvane_share_headers).
function(zorvane_reuse_headers target header_library)
  if(ZORVANE_PCH)
    target_precompile_headers(${target} REUSE_FROM ${header_library})
  endif()
endfunction()
