# What a C program built beside this tree needs to link the library: the sanitizer flags of this
# build, which the installed library needs too. A C program's sanitizer runtime lacks what the
# library's C++ code checks with (vptr) and, for ThreadSanitizer, the C++ interceptors: clang
# links the C++ one on request, which needs the C++ library's type information.
set(ZORVANE_FFI_SANITIZER_LINK "")
if((ZORVANE_SANITIZE OR ZORVANE_FUZZ OR ZORVANE_TSAN) AND CMAKE_C_COMPILER_ID STREQUAL "Clang")
  set(ZORVANE_FFI_SANITIZER_LINK -fsanitize-link-c++-runtime -lstdc++)
endif()
set(ZORVANE_CONSUMER_FLAGS "")
if(ZORVANE_SANITIZE OR ZORVANE_FUZZ)
  set(ZORVANE_CONSUMER_FLAGS "-fsanitize=address,undefined")
elseif(ZORVANE_TSAN)
  set(ZORVANE_CONSUMER_FLAGS "-fsanitize=thread")
endif()
list(JOIN ZORVANE_FFI_SANITIZER_LINK " " ZORVANE_CONSUMER_LINK_FLAGS)
string(STRIP "${ZORVANE_CONSUMER_FLAGS} ${ZORVANE_CONSUMER_LINK_FLAGS}" ZORVANE_CONSUMER_LINK_FLAGS)
